// The UI thread: the main window and its procedure, presenting each new game picture, the
// keyboard path into the emulated keyboard, the character-select shortcuts, the automation
// and diagnostic switches, and the orderly close that lets the game save.
#include "video/window.h"
#include "machine/machine.h"
#include "options/config.h"
#include "video/bmp.h"
#include "video/gdi.h"
#include "video/frame.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int g_d3d_ok;
RECT g_win_rect;
volatile LONG g_di_rescan;
volatile LONG g_super_hold[2], g_morvath_hold[2];
typedef DWORD(WINAPI *XInputGetState_t)(DWORD, void *);
XInputGetState_t g_xinput_get_state;

#define CLOSE_TIMER 77

static int game_loaded(void) {
    return V && g_base;
}

// ---------------------------------------------------------------- switches

// One entry of a "frame:value" list.
struct FrameVal {
    long f;
    uint32_t a, v;
};

// Parses "f:x,f:x,..." (decimal frame, hexadecimal value) into at most max entries.
static int parse_fx(const char *s, FrameVal *out, int max) {
    int n = 0;
    while (s && *s && n < max) {
        char *e;
        long f = strtol(s, &e, 10);
        if (e == s || *e != ':') break;
        const char *q = e + 1;
        uint32_t x = (uint32_t)strtoul(q, &e, 16);
        if (e == q) break;
        out[n].f = f;
        out[n].a = 0;
        out[n].v = x;
        n++;
        s = *e == ',' ? e + 1 : e;
        if (*e != ',') break;
    }
    return n;
}

// The switches, parsed once when the thread starts. (ZDRX_SHOTFINAL belongs to the Direct3D
// presenter, which this build does not have.)
static struct {
    long shot, exit_frame, exit_s, closeat;
    int closeat_done;
    long memdump[64];
    int n_memdump;
    uint32_t watch[16];
    int watch_last[16], n_watch;
    FrameVal poke[32], rawsc[64], autokey[64], autovk[64];
    int n_poke, n_rawsc, n_autokey, n_autovk, i_poke, i_rawsc, i_autokey, i_autovk;
} sw;

static void switches_init(void) {
    const char *s;
    sw.shot = (s = getenv("ZDRX_SHOT")) ? atol(s) : 0;
    sw.exit_s = (s = getenv("ZDRX_EXIT")) ? atol(s) : 0;
    sw.exit_frame = sw.exit_s * 70;
    sw.closeat = (s = getenv("ZDRX_CLOSEAT")) ? atol(s) : 0;
    if ((s = getenv("ZDRX_MEMDUMP")) != NULL) {
        while (*s && sw.n_memdump < 64) {
            char *e;
            long f = strtol(s, &e, 10);
            if (e == s || f == 0) break;
            sw.memdump[sw.n_memdump++] = f;
            if (*e != ',') break;
            s = e + 1;
        }
    }
    if ((s = getenv("ZDRX_WATCH")) != NULL) {
        while (*s && sw.n_watch < 16) {
            char *e;
            uint32_t a = (uint32_t)strtoul(s, &e, 16);
            if (e == s) break;
            sw.watch_last[sw.n_watch] = -1;
            sw.watch[sw.n_watch++] = a;
            if (*e != ',') break;
            s = e + 1;
        }
    }
    if ((s = getenv("ZDRX_POKE")) != NULL) {
        while (*s && sw.n_poke < 32) {
            char *e, *e2, *e3;
            long f = strtol(s, &e, 10);
            if (e == s || *e != ':') break;
            uint32_t a = (uint32_t)strtoul(e + 1, &e2, 16);
            if (e2 == e + 1 || *e2 != ':') break;
            uint32_t v = (uint32_t)strtoul(e2 + 1, &e3, 16);
            if (e3 == e2 + 1) break;
            sw.poke[sw.n_poke++] = {f, a, v};
            if (*e3 != ',') break;
            s = e3 + 1;
        }
    }
    sw.n_rawsc = parse_fx(getenv("ZDRX_RAWSC"), sw.rawsc, 64);
    sw.n_autokey = parse_fx(getenv("ZDRX_AUTOKEY"), sw.autokey, 64);
    sw.n_autovk = parse_fx(getenv("ZDRX_AUTOVK"), sw.autovk, 64);
}

// Game memory named by a switch must lie inside the mapped image.
static int game_range_ok(uint32_t a, uint32_t n, const char *what) {
    if (game_loaded() && a >= GAME_BASE && in_image(GA(a), n)) return 1;
    lg("%s: indirizzo 0x%06x fuori dall'immagine, ignorato", what, a);
    return 0;
}

// The picture and dump switches compare the frame with the one seen at their previous check
// (none at the first pass), so that no boundary is lost when the retrace advances between
// this check and the present step of the same pass.
// The dump goes through a copy: the range holds the page the timer thread guards, and a write
// straight from a guarded page fails as a whole instead of faulting (our copy's fault is simply
// absorbed by the fault handler).
static void memdump_write(const char *name) {
    enum { START = 0x210000, SIZE = 983040 };
    uint8_t *copy = (uint8_t *)malloc(SIZE);
    FILE *o = copy ? fopen(name, "wb") : NULL;
    int ok = 0;
    if (o) {
        memcpy(copy, GA(START), SIZE);
        ok = fwrite(copy, 1, SIZE, o) == SIZE;
        ok &= fclose(o) == 0;
    }
    free(copy);
    if (!ok) lg("ZDRX_MEMDUMP: impossibile scrivere %s", name);
}

static void switches_pass(void) {
    static long seen = -1;
    LONG fr = g_frames;
    long prev = seen;
    seen = fr;
    char name[64];
    if (prev >= 0) {
        for (int i = 0; i < sw.n_memdump; i++) {
            long f = sw.memdump[i];
            if (prev < f && f <= fr && game_range_ok(0x210000, 983040, "ZDRX_MEMDUMP")) {
                snprintf(name, sizeof name, "memdump_%05ld.bin", f);
                memdump_write(name);
            }
        }
    }
    if (sw.shot > 0 && prev >= 0 && fr / sw.shot != prev / sw.shot) {
        snprintf(name, sizeof name, "shot_%05ld.bmp", (long)fr);
        save_bmp(name);
    }
    if (sw.closeat > 0 && !sw.closeat_done && fr >= sw.closeat) {
        sw.closeat_done = 1;
        PostMessageA(g_hwnd, WM_CLOSE, 0, 0);
    }
    if (game_loaded()) {
        for (int i = 0; i < sw.n_watch; i++) {
            if (sw.watch_last[i] == -2) continue;
            if (!game_range_ok(sw.watch[i], 1, "ZDRX_WATCH")) {
                sw.watch_last[i] = -2;
                continue;
            }
            int b = *GA(sw.watch[i]);
            if (b != sw.watch_last[i]) {
                sw.watch_last[i] = b;
                lg("WATCH f%ld %06x=%02x", (long)fr, sw.watch[i], b);
            }
        }
        while (sw.i_poke < sw.n_poke && sw.poke[sw.i_poke].f <= fr) {
            FrameVal &p = sw.poke[sw.i_poke++];
            if (!game_range_ok(p.a, 2, "ZDRX_POKE")) continue;
            uint16_t v = (uint16_t)p.v;
            memcpy(GA(p.a), &v, 2);
            lg("POKE f%ld %06x=%04x", p.f, p.a, v);
        }
    }
    while (sw.i_rawsc < sw.n_rawsc && sw.rawsc[sw.i_rawsc].f <= fr) kq_put((uint8_t)sw.rawsc[sw.i_rawsc++].v);
    while (sw.i_autokey < sw.n_autokey && sw.autokey[sw.i_autokey].f <= fr) {
        FrameVal &k = sw.autokey[sw.i_autokey++];
        kq_put((uint8_t)k.v);
        kq_put((uint8_t)(k.v | 0x80));
        lg("AUTOKEY frame %ld: scancode 0x%02x", (long)fr, k.v);
    }
    if (sw.exit_frame > 0 && fr > sw.exit_frame) {
        lg("ZDRX_EXIT: uscita dopo %d s (frame %ld, eccezioni %ld)", (int)sw.exit_s, (long)fr,
           (long)g_exc_count);
        save_bmp("ultimo_frame.bmp");
        process_end(0);
    }
}

static void autovk_pass(void) {
    LONG fr = g_frames;
    while (sw.i_autovk < sw.n_autovk && sw.autovk[sw.i_autovk].f <= fr) {
        FrameVal &k = sw.autovk[sw.i_autovk++];
        // The messages carry the key's scan code, as a real key press would, so that keys meant
        // for the game arrive as their own scan codes rather than as code 0.
        UINT sc = MapVirtualKeyA(k.v, 4 /* MAPVK_VK_TO_VSC_EX */);
        if (!sc) sc = MapVirtualKeyA(k.v, MAPVK_VK_TO_VSC);
        LPARAM bits = (LPARAM)((sc & 0x7F) << 16) | ((sc & 0xFF00) == 0xE000 ? (1 << 24) : 0);
        PostMessageA(g_hwnd, WM_KEYDOWN, k.v, 1 | bits);
        PostMessageA(g_hwnd, WM_KEYUP, k.v, (LPARAM)0xC0000001 | bits);
        lg("AUTOVK frame %ld: vk 0x%02x", (long)fr, k.v);
    }
}

// ---------------------------------------------------------------- character-select shortcuts

void shortcuts_pass(void) {
    if (!game_loaded()) return;
    int fg = GetForegroundWindow() == g_hwnd;
    static int super_logged;
    for (int p = 0; p < 2; p++) {
        if (g_morvath_easy && ((fg && (GetAsyncKeyState(VK_TAB) & 0x8000)) || g_morvath_hold[p])) {
            int32_t c;
            memcpy(&c, GA(V->cursor_char_var + 4 * p), 4);
            uint16_t step;
            memcpy(&step, GA(V->code_step_var + 2 * p), 2);
            if (c == 0 && step <= 9) {
                uint16_t nine = 9, timer = 0x500;
                memcpy(GA(V->code_step_var + 2 * p), &nine, 2);
                memcpy(GA(V->code_timer_var + 2 * p), &timer, 2);
            }
        }
        if (g_super_easy && ((fg && (GetAsyncKeyState(VK_BACK) & 0x8000)) || g_super_hold[p])) {
            uint32_t c;
            memcpy(&c, GA(V->cursor_char_var + 4 * p), 4);
            uint16_t s, ed;
            memcpy(&s, GA(V->select_state_var + 2 * p), 2);
            memcpy(&ed, GA(V->char_edition_var + 2 * p), 2);
            if (c <= 15 && s != 0 && s != 7 && ed <= 7) {
                uint8_t *blk = GA(V->select_state_var + 12 * p);
                const uint8_t *st = GA(V->super_table + 5 * c);
                for (int i = 0; i < 5; i++) {
                    uint16_t w = st[i];
                    memcpy(blk + 14 + 2 * i, &w, 2);
                }
                uint16_t sixteen = 16, seven = 7;
                memcpy(blk + 24, &sixteen, 2);
                memcpy(GA(V->select_state_var + 2 * p), &seven, 2);
                if (super_logged < 8) {
                    super_logged++;
                    lg("Super shortcut: player %d, character %u", p + 1, c);
                }
            }
        }
    }
}

// ---------------------------------------------------------------- window

void set_fullscreen(int on) {
    g_fullscreen = on;
    if (on) {
        GetWindowRect(g_hwnd, &g_win_rect);
        MONITORINFO mi = {};
        mi.cbSize = sizeof mi;
        GetMonitorInfoA(MonitorFromWindow(g_hwnd, MONITOR_DEFAULTTONEAREST), &mi);
        SetWindowLongA(g_hwnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        SetWindowPos(g_hwnd, HWND_TOP, mi.rcMonitor.left, mi.rcMonitor.top,
                     mi.rcMonitor.right - mi.rcMonitor.left, mi.rcMonitor.bottom - mi.rcMonitor.top,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    } else {
        SetWindowLongA(g_hwnd, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        if (g_win_rect.right > g_win_rect.left)
            SetWindowPos(g_hwnd, HWND_NOTOPMOST, g_win_rect.left, g_win_rect.top,
                         g_win_rect.right - g_win_rect.left, g_win_rect.bottom - g_win_rect.top,
                         SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        else
            SetWindowPos(g_hwnd, NULL, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
}

static void on_close(HWND w) {
    lg("window closed");
    if (game_loaded() && !g_close_req) {
        g_close_req = 1;
        SetTimer(w, CLOSE_TIMER, 2000, NULL);
        return;
    }
    process_end(0);
}

LRESULT CALLBACK wndproc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_CLOSE:
        on_close(w);
        return 0;
    case WM_TIMER:
        if (wp == CLOSE_TIMER) {
            lg("closing: the game did not answer, quitting without saving");
            process_end(0);
        }
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
        int down = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
        int repeat = (lp >> 30) & 1;
        if (wp == VK_F1) return 0; // the options menu key; the menu itself is not part of this build
        if (wp == VK_F12) {
            if (down && !repeat) screenshot_take();
            return 0;
        }
        if (m == WM_SYSKEYDOWN && wp == VK_RETURN) {
            if (!repeat) {
                set_fullscreen(!g_fullscreen);
                cfg_save();
            }
            return 0;
        }
        if (m == WM_SYSKEYDOWN && wp == VK_F4) {
            // Only the press closes: an auto-repeat would be a second close, which ends the
            // process at once, possibly while the game is saving.
            if (!repeat) PostMessageA(w, WM_CLOSE, 0, 0);
            return 0;
        }
        // The releases of Alt+Enter and Alt+F4 belong to the window as their presses do; the
        // game never saw the press, so it gets no break code either.
        if (m == WM_SYSKEYUP && (wp == VK_RETURN || wp == VK_F4)) return 0;
        if (g_menu_open) return 0;
        if (wp == VK_PAUSE) return 0;
        kq_key_message(m, lp);
        return 0;
    }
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
    case WM_APP + 3: // the end of a 3DO import; only the options menu redraws for it
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

static void xinput_load(void) {
    static const char *const dlls[] = {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"};
    for (const char *d : dlls) {
        HMODULE m = LoadLibraryA(d);
        if (!m) continue;
        g_xinput_get_state = (XInputGetState_t)(void *)GetProcAddress(m, "XInputGetState");
        if (g_xinput_get_state) {
            lg("gamepad: %s", d);
            return;
        }
    }
    lg("gamepad: XInput non disponibile");
}

DWORD WINAPI ui_thread(LPVOID) {
    HINSTANCE inst = GetModuleHandleA(NULL);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = wndproc;
    wc.hInstance = inst;
    wc.hIcon = LoadIconA(inst, MAKEINTRESOURCEA(1));
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = "ZNDRX";
    RegisterClassA(&wc);
    cfg_load();
    RECT r = {0, 0, 960, 720};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    g_hwnd = CreateWindowExA(0, "ZNDRX", "Zandorax - loader", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                             CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, NULL, NULL, inst, NULL);
    xinput_load();
    g_d3d_ok = 0; // the Direct3D presenter is not part of this build: GDI draws every frame
    if (g_fullscreen) set_fullscreen(1);
    switches_init();

    long prev = -1;
    for (;;) {
        switches_pass();
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        autovk_pass();
        LONG now = g_frames;
        if (now != prev) {
            gdi_frame(g_hwnd);
            prev = now;
        }
        shortcuts_pass();
        HANDLE h = g_ready_evt;
        MsgWaitForMultipleObjects(h ? 1 : 0, h ? &h : NULL, FALSE, 5, QS_ALLINPUT);
    }
}
