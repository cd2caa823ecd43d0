// The UI thread: the main window and its message loop, presenting each new game picture, the
// key routing into the emulated keyboard, and the orderly close that lets the game save.
#include "shell/window_win32.h"
#include "import3do/import3do.h"
#include "shell/pad.h"
#include "shell/pad_win32.h"
#include "machine/machine_win32.h"
#include "base/config.h"
#include "shell/menu.h"
#include "shell/menu_win32.h"
#include "video/art.h"
#include "shell/close.h"
#include "video/compose.h"
#include "video/d3d_win32.h"
#include "video/d3d_model.h"
#include "video/frame.h"
#include "video/frame_hooks_win32.h"
#include "video/gdi_win32.h"
#include "video/hdtext.h"
#include "shell/keys.h"
#include "video/screenshot.h"
#include "shell/shortcuts_win32.h"
#include "shell/switches_win32.h"
#include "replay/replay_win32.h"

int g_d3d_ok;
HWND g_hwnd;
volatile LONG g_di_rescan;

#define PRESENT_TIMER 78 // presents while Windows runs its modal move/size loop
#define PRESENT_TIMER_MS 10

static WINDOWPLACEMENT s_place; // the window's, saved for full screen
static int s_place_saved;
static PresentClock s_clock;
static HeldKeys s_held;

static int game_loaded(void) {
    return V && g_base;
}

// ---------------------------------------------------------------- presenting

int present_pass(void) {
    if (!g_hwnd) return 0; // sizing messages of the window's creation
    const FrameSnap *f = frame_acquire();
    LONG now = machine_frames();
    static D3dClock d3d_clock;
    static uint32_t shown_seq;
    if (g_d3d_ok ? !d3d_present_due(&d3d_clock, f->seq, now, g_ovl_dirty != 0)
                 : !present_due(&s_clock, f, now, 0))
        return f->seq != shown_seq; // a new picture waits for the next retrace tick
    shown_seq = f->seq;
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    static LONG prev = -1; // retrace counter at the previous present
    if (!g_d3d_ok) {
        gdi_frame(g_hwnd, f);
    } else if (d3d_frame(f->vga, f->pal, now)) {
        d3d_shotfinal(now, prev);
    } else { // Direct3D was given up: GDI draws from this picture on
        g_shot_writer = NULL;
        gdi_frame(g_hwnd, f);
    }
    prev = now;
    QueryPerformanceCounter(&t1);
    present_done(&s_clock, f, now);
    d3d_present_done(&d3d_clock, f->seq, now);
    presentlist_present(f->seq, f->whole, f->tick, now,
                        (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)g_qpf);
    return 0;
}

// ---------------------------------------------------------------- window

void set_fullscreen(int on) {
    g_fullscreen = on;
    if (on) {
        // The placement keeps the normal rectangle of a maximised window and its maximised
        // state, which the window rectangle of the moment does not.
        s_place.length = sizeof s_place;
        s_place_saved = GetWindowPlacement(g_hwnd, &s_place) != 0;
        MONITORINFO mi = {};
        mi.cbSize = sizeof mi;
        GetMonitorInfoA(MonitorFromWindow(g_hwnd, MONITOR_DEFAULTTONEAREST), &mi);
        SetWindowLongA(g_hwnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        SetWindowPos(g_hwnd, HWND_TOP, mi.rcMonitor.left, mi.rcMonitor.top,
                     mi.rcMonitor.right - mi.rcMonitor.left, mi.rcMonitor.bottom - mi.rcMonitor.top,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    } else {
        SetWindowLongA(g_hwnd, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        if (s_place_saved) {
            SetWindowPlacement(g_hwnd, &s_place);
            SetWindowPos(g_hwnd, HWND_NOTOPMOST, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        } else {
            SetWindowPos(g_hwnd, NULL, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        }
    }
}

static void on_close(HWND w) {
    lg("window closed");
    switch (close_on_message(&g_close, game_loaded())) {
    case CLOSE_START:
        SetTimer(w, CLOSE_TIMER_ID, CLOSE_ANSWER_MS, NULL);
        return;
    case CLOSE_KEEP_WAITING:
        lg("closing: the game is saving, waiting for it");
        return;
    default:
        process_end(0);
    }
}

static void on_close_timer(HWND w) {
    switch (close_on_timer(&g_close, GetTickCount())) {
    case CLOSE_TIMER_WAIT: {
        static int said;
        if (!said++) lg("closing: the game is still saving, waiting up to %d s", CLOSE_SAVE_MS / 1000);
        SetTimer(w, CLOSE_TIMER_ID, 100, NULL);
        return;
    }
    case CLOSE_TIMER_SAVED: // the game thread is ending the process itself
        SetTimer(w, CLOSE_TIMER_ID, 100, NULL);
        return;
    case CLOSE_TIMER_SAVE_TOO_LONG:
        lg("closing: the game did not finish saving in %d s, quitting", CLOSE_SAVE_MS / 1000);
        break;
    default:
        lg("closing: the game did not answer, quitting without saving");
    }
    if (g_close.restart.load() && g_restart_spawn) g_restart_spawn();
    process_end(0);
}

static void queue_bytes(const uint8_t *b, int n) {
    for (int i = 0; i < n; i++) kq_put(b[i]);
}

void keys_release_all(void) {
    uint8_t b[256];
    queue_bytes(b, key_release_all(&s_held, b));
}

static void on_key(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Shift+F11 steps a replay played frame by frame (ZDRX_REPLAYSPEED=step).
    if (m == WM_KEYDOWN && wp == VK_F11 && GetKeyState(VK_SHIFT) < 0) {
        replay_step();
        return;
    }
    KeyDecision d = key_route(&s_held, m, (unsigned)wp, (uint32_t)lp, g_menu_open != 0);
    switch (d.route) {
    case KEY_WINDOW:
        if (d.action == KEY_ACT_SCREENSHOT) screenshot_take();
        if (d.action == KEY_ACT_FULLSCREEN) {
            set_fullscreen(!g_fullscreen);
            cfg_save();
        }
        if (d.action == KEY_ACT_CLOSE) PostMessageA(w, WM_CLOSE, 0, 0);
        break;
    case KEY_MENU:
        if (d.action == KEY_ACT_MENU_TOGGLE)
            menu_set_open(!g_menu_open);
        else if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN)
            menu_key((int)wp, m == WM_SYSKEYDOWN, (lp >> 30) & 1, GetKeyState(VK_SHIFT) < 0);
        break;
    case KEY_DROP:
        // The first Alt+Enter is the window's; with the menu open its auto-repeats activate.
        if (g_menu_open && m == WM_SYSKEYDOWN && wp == VK_RETURN && ((lp >> 30) & 1)) menu_key(VK_RETURN, 1, 1, 0);
        break;
    case KEY_GAME: {
        uint8_t b[2];
        int n = key_game_bytes(&s_held, m, (uint32_t)lp, b);
        queue_bytes(b, n);
        if (!(b[n - 1] & 0x80)) presentlist_key(b[n - 1]);
        break;
    }
    }
}

LRESULT CALLBACK wndproc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        if (!IsRectEmpty(&ps.rcPaint)) gdi_repaint(); // the GDI presenter draws it all next time
        EndPaint(w, &ps);
        return 0;
    }
    case WM_ERASEBKGND: // the presenter paints every pixel, bars included: no black flash
        return 1;
    case WM_CLOSE:
        on_close(w);
        return 0;
    case WM_TIMER:
        if (wp == CLOSE_TIMER_ID) {
            KillTimer(w, CLOSE_TIMER_ID);
            on_close_timer(w);
            return 0;
        }
        if (wp == PRESENT_TIMER) {
            present_pass();
            return 0;
        }
        break;
    case WM_ENTERSIZEMOVE: // our loop stops until the user lets go: present from a timer
        SetTimer(w, PRESENT_TIMER, PRESENT_TIMER_MS, NULL);
        break;
    case WM_EXITSIZEMOVE:
        KillTimer(w, PRESENT_TIMER);
        break;
    case WM_SIZE:
        s_clock.shown_any = 0; // the new size gets a picture at once
        // Direct3D resizes its back buffers on the loop's next present, never inside the message.
        if (!g_d3d_ok) present_pass();
        break;
    case WM_KILLFOCUS: // Alt+Tab and the like: the key releases will go elsewhere
        keys_release_all();
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        on_key(w, m, wp, lp);
        return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
        return 0;
    case WM_SYSCOMMAND:
        if ((wp & 0xFFF0) == SC_KEYMENU) return 0;
        break;
    case WM_MENUCHAR:
        return 0x10000;
    case WM_DEVICECHANGE:
        g_di_rescan = 1;
        break;
    case WM_APP + 3: // a new status line of the 3DO import: the open menu shows it
        import3do_menu_update();
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

DWORD WINAPI ui_thread(LPVOID) {
    thread_name(L"zndrx UI");
    g_ui_tid = GetCurrentThreadId();
    HINSTANCE inst = GetModuleHandleA(NULL);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = wndproc;
    wc.hInstance = inst;
    wc.hIcon = LoadIconA(inst, MAKEINTRESOURCEA(1));
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = "ZNDRX";
    RegisterClassA(&wc);
    art_init(); // the configuration selects its artwork from the folder's listing
    cfg_load();
    RECT r = {0, 0, 960, 720};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    switches_init();
    g_hwnd = CreateWindowExA(0, "ZNDRX", "Zandorax - loader", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                             CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, NULL, NULL, inst, NULL);
    g_d3d_ok = d3d_init(g_hwnd); // 0: GDI draws every frame
    if (g_d3d_ok) g_shot_writer = d3d_capture;
    if (g_d3d_ok) hd_fonts_check(NULL); // the high-resolution menu needs both embedded fonts
    menu_host_init();
    pad_init();
    art_start(); // the chosen artwork, now that the presenter is known
    if (g_fullscreen) set_fullscreen(1);

    for (;;) {
        switches_pass();
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        autovk_pass();
        int waiting = present_pass();
        pad_poll();
        shortcuts_pass();
        // Woken by each new picture and each message; otherwise as often as what polls needs:
        // a picture held for the next retrace tick, a gamepad, the open menu; at least once a
        // retrace, for the present rule's repeats while the game is frozen.
        DWORD ms = waiting ? 1 : pad_active() || g_menu_open ? 5 : 14;
        HANDLE h = g_ready_evt;
        // A new picture goes to the window before anything else is looked at.
        if (h && MsgWaitForMultipleObjects(1, &h, FALSE, ms, QS_ALLINPUT) == WAIT_OBJECT_0)
            present_pass();
        else if (!h)
            MsgWaitForMultipleObjects(0, NULL, FALSE, ms, QS_ALLINPUT);
    }
}
