// Gamepads on Windows: XInput loaded at run time, DirectInput 8 for every other game
// controller (XInput pads, recognised through the raw-input device list, left out), the device
// seam filled with both, the binding to the game's key tables and the keyboard queue, and the
// game's menu_key routine.
#define DIRECTINPUT_VERSION 0x0800
#include "shell/pad_win32.h"
#include "shell/pad.h"
#include "machine/machine_win32.h"
#include "shell/window_win32.h"
#include <atomic>
#include <dbt.h>
#include <dinput.h>
#include <stdio.h>
#include <string.h>
#include <xinput.h>

typedef DWORD(WINAPI *XInputGetState_t)(DWORD, XINPUT_STATE *);
static XInputGetState_t s_xinput_get_state;
static IDirectInput8A *s_di;
static IDirectInputDevice8A *s_did[4];
static GUID s_did_id[4];
static int s_ndi;
static uint32_t s_xi_ids[16];
static int s_nxi_ids;

// ---------------------------------------------------------------- XInput

static void xinput_load(void) {
    static const char *const dlls[] = {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"};
    for (const char *d : dlls) {
        HMODULE m = LoadLibraryA(d);
        if (!m) continue;
        s_xinput_get_state = (XInputGetState_t)(void *)GetProcAddress(m, "XInputGetState");
        if (s_xinput_get_state) {
            lg("gamepad: %s", d);
            return;
        }
        FreeLibrary(m);
    }
    lg("gamepad: XInput non disponibile");
}

// Asking an empty slot costs far more than reading a connected one, so an empty slot is asked
// again only once a second: a pad plugged in is still found within that second.
static int xi_read(int slot, XiRaw *out) {
    static DWORD empty_until[4];
    static int empty[4];
    if (!s_xinput_get_state) return 0;
    DWORD now = GetTickCount();
    if (empty[slot] && (LONG)(now - empty_until[slot]) < 0) return 0;
    XINPUT_STATE st;
    memset(&st, 0, sizeof st);
    if (s_xinput_get_state((DWORD)slot, &st) != ERROR_SUCCESS) {
        empty[slot] = 1;
        empty_until[slot] = now + 1000;
        return 0;
    }
    empty[slot] = 0;
    out->buttons = st.Gamepad.wButtons;
    out->lt = st.Gamepad.bLeftTrigger;
    out->rt = st.Gamepad.bRightTrigger;
    out->lx = st.Gamepad.sThumbLX;
    out->ly = st.Gamepad.sThumbLY;
    return 1;
}

// ---------------------------------------------------------------- DirectInput

void di_xinput_ids(void) {
    s_nxi_ids = 0;
    UINT n = 0;
    if (GetRawInputDeviceList(NULL, &n, sizeof(RAWINPUTDEVICELIST)) != 0 || n == 0) return;
    if (n > 256) n = 256;
    RAWINPUTDEVICELIST list[256];
    UINT got = GetRawInputDeviceList(list, &n, sizeof(RAWINPUTDEVICELIST));
    if (got == (UINT)-1) return;
    for (UINT i = 0; i < got && s_nxi_ids < 16; i++) {
        if (list[i].dwType != RIM_TYPEHID) continue;
        char name[512];
        UINT len = sizeof name;
        if ((int)GetRawInputDeviceInfoA(list[i].hDevice, RIDI_DEVICENAME, name, &len) <= 0) continue;
        name[sizeof name - 1] = 0;
        if (uint32_t id = xinput_id_from_name(name)) s_xi_ids[s_nxi_ids++] = id;
    }
}

// Devices enumerated by the scan in progress, before they are put in their players' order.
static IDirectInputDevice8A *s_new[4];
static GUID s_new_id[4];
static int s_nnew;

static BOOL CALLBACK di_enum_cb(LPCDIDEVICEINSTANCEA inst, LPVOID) {
    uint32_t prod = inst->guidProduct.Data1;
    int what = di_enum_decision(s_nnew, prod, s_xi_ids, s_nxi_ids);
    if (what == DI_STOP) return DIENUM_STOP;
    if (what == DI_SKIP) return DIENUM_CONTINUE;
    IDirectInputDevice8A *d = NULL;
    if (FAILED(s_di->CreateDevice(inst->guidInstance, &d, NULL)) || !d) return DIENUM_CONTINUE;
    if (FAILED(d->SetDataFormat(&c_dfDIJoystick))) {
        d->Release();
        return DIENUM_CONTINUE;
    }
    d->SetCooperativeLevel(g_hwnd, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    static const DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
    for (DWORD a : axes) {
        DIPROPRANGE r;
        r.diph.dwSize = sizeof r;
        r.diph.dwHeaderSize = sizeof r.diph;
        r.diph.dwObj = a;
        r.diph.dwHow = DIPH_BYOFFSET;
        r.lMin = -32768;
        r.lMax = 32767;
        d->SetProperty(DIPROP_RANGE, &r.diph);
    }
    d->Acquire();
    s_new[s_nnew] = d;
    s_new_id[s_nnew++] = inst->guidInstance;
    uint32_t vid = prod & 0xFFFF, pid = prod >> 16;
    lg("gamepad DirectInput: %s (VID %04lx PID %04lx)%s", inst->tszProductName, (unsigned long)vid,
       (unsigned long)pid, vid == 0x054C ? ", PlayStation layout" : "");
    return DIENUM_CONTINUE;
}

void di_scan(void) {
    GUID old[4];
    int nold = s_ndi;
    memcpy(old, s_did_id, sizeof old);
    for (int i = 0; i < s_ndi; i++) {
        s_did[i]->Unacquire();
        s_did[i]->Release();
        s_did[i] = NULL;
    }
    s_ndi = 0;
    if (!s_di || !g_hwnd) return;
    di_xinput_ids();
    s_nnew = 0;
    s_di->EnumDevices(DI8DEVCLASS_GAMECTRL, di_enum_cb, NULL, DIEDFL_ATTACHEDONLY);
    // Two pads of one model must not swap players because Windows listed them the other way.
    int order[4];
    di_keep_order((const uint8_t(*)[16])old, nold, (const uint8_t(*)[16])s_new_id, s_nnew, order);
    for (int i = 0; i < s_nnew; i++) {
        s_did[i] = s_new[order[i]];
        s_did_id[i] = s_new_id[order[i]];
    }
    s_ndi = s_nnew;
}

static int di_read(int i, DiRaw *out) {
    if (i < 0 || i >= s_ndi) return 0;
    IDirectInputDevice8A *d = s_did[i];
    if (FAILED(d->Poll())) {
        d->Acquire();
        d->Poll();
    }
    DIJOYSTATE js;
    HRESULT h = d->GetDeviceState(sizeof js, &js);
    if (h == DIERR_INPUTLOST || h == DIERR_NOTACQUIRED) {
        d->Acquire();
        h = d->GetDeviceState(sizeof js, &js);
    }
    if (FAILED(h)) return 0;
    memcpy(out->buttons, js.rgbButtons, 10);
    out->pov = js.rgdwPOV[0];
    out->x = js.lX;
    out->y = js.lY;
    return 1;
}

static int di_present(void) {
    return s_di != NULL;
}
static int di_count(void) {
    return s_ndi;
}
// Set by the window's device-change messages, taken by the next poll.
static std::atomic<int> s_di_rescan{0};

void pad_devices_changed(void) {
    s_di_rescan.store(1, std::memory_order_relaxed);
}

static int di_rescan(void) {
    if (!s_di_rescan.exchange(0, std::memory_order_relaxed)) return 0;
    di_scan();
    return 1;
}

// ---------------------------------------------------------------- the loader's side

static uint32_t host_ticks(void) {
    return GetTickCount();
}
static long host_frames(void) {
    return machine_frames();
}

void pad_init(void) {
    g_pad_host.kq_put = kq_put;
    g_pad_host.ticks = host_ticks;
    g_pad_host.frames = host_frames;
    if (V && g_base) {
        g_pad_host.p_keys[0] = GA(V->p1_keys);
        g_pad_host.p_keys[1] = GA(V->p2_keys);
        g_pad_host.scan_table = GA(V->scan_keycode_table);
        g_pad_host.ext_table = GA(V->ext_scan_keycode_table);
    }
    if (SUCCEEDED(
            DirectInput8Create(GetModuleHandleA(NULL), 0x0800, IID_IDirectInput8A, (void **)&s_di, NULL)))
        di_scan();
    else
        s_di = NULL;
    xinput_load();
    g_pad_src.xi_read = xi_read;
    g_pad_src.di_present = di_present;
    g_pad_src.di_rescan = di_rescan;
    g_pad_src.di_count = di_count;
    g_pad_src.di_read = di_read;
    // Arrivals of HID devices reach the window as device-change messages (besides the general
    // "devices changed" broadcast), so a pad plugged in is enumerated at once.
    DEV_BROADCAST_DEVICEINTERFACE_A f;
    memset(&f, 0, sizeof f);
    f.dbcc_size = sizeof f;
    f.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    static const GUID hid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    f.dbcc_classguid = hid;
    if (g_hwnd) RegisterDeviceNotificationA(g_hwnd, &f, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void h_menu_key(HookRegs *r) {
    if (machine_vif() == 1 && !machine_in_irq()) deliver_pending_sync();
    int k = menu_key_pick(GA(V->key_down_table), g_pad_shadow);
    r->eax = (r->eax & 0xFFFF0000u) | (uint32_t)(k & 0xFFFF);
}
