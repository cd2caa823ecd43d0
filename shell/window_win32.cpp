// The UI thread: the main window and its message loop. The window procedure hands each message
// to the part of the shell it belongs to: presenting (present_win32), keys (input_win32), the
// close (close_win32), the 3DO import's status line, the pads' device changes.
#include "shell/window_win32.h"
#include <shellapi.h>
#include <string.h>
#include "base/config.h"
#include "base/log_win32.h"
#include "machine/machine.h"
#include "replay/replay_win32.h"
#include "shell/close_win32.h"
#include "shell/import3do_win32.h"
#include "shell/input_win32.h"
#include "shell/menu.h"
#include "shell/menu_win32.h"
#include "shell/pad.h"
#include "shell/pad_win32.h"
#include "shell/present_win32.h"
#include "shell/shortcuts_win32.h"
#include "shell/switches_win32.h"
#include "video/art_win32.h"
#include "video/frame_hooks_win32.h"
#include "video/screenshot.h"

HWND g_hwnd;

constexpr UINT_PTR PRESENT_TIMER = 78; // presents while Windows runs its modal move/size loop
constexpr UINT PRESENT_TIMER_MS = 10;

static WINDOWPLACEMENT s_place; // the window's, saved for full screen
static int s_place_saved;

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

// A file dropped onto the window: a replay (.zrp) is played from the next frame hook; anything
// else, and all but the first of several files, is left alone with a line in the log.
static void drop_files(HDROP drop) {
    char path[MAX_PATH];
    UINT n = DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0);
    for (UINT i = 0; i < n; i++) {
        if (!DragQueryFileA(drop, i, path, sizeof path)) continue;
        const char *dot = strrchr(path, '.');
        if (i == 0 && dot && _stricmp(dot, ".zrp") == 0 && !strchr(path, '?'))
            replay_request_play(path);
        else
            lg("dropped file ignored (only a .zrp replay is taken): %s", path);
    }
    DragFinish(drop);
}

LRESULT CALLBACK wndproc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        if (!IsRectEmpty(&ps.rcPaint)) present_repaint();
        EndPaint(w, &ps);
        return 0;
    }
    case WM_ERASEBKGND: // the presenter paints every pixel, bars included: no black flash
        return 1;
    case WM_CLOSE:
        close_window_message(w);
        return 0;
    case WM_TIMER:
        if (wp == CLOSE_TIMER_ID) {
            KillTimer(w, CLOSE_TIMER_ID);
            close_window_timer(w);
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
        present_resized();
        break;
    case WM_KILLFOCUS: // Alt+Tab and the like: the key releases will go elsewhere
        keys_release_all();
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        input_key(w, m, wp, lp);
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
        pad_devices_changed();
        break;
    case WM_DROPFILES:
        drop_files((HDROP)wp);
        return 0;
    case IMPORT3DO_MSG: // a new status line of the 3DO import: the open menu shows it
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
    close_install(); // before the window can ask for a close
    g_hwnd = CreateWindowExA(0, "ZNDRX", "Zandorax - loader", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                             CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, NULL, NULL, inst, NULL);
    DragAcceptFiles(g_hwnd, TRUE); // a replay dropped onto the window plays
    present_start(g_hwnd);         // Direct3D, else GDI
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
        DWORD ms = waiting ? 1 : pad_active() || menu_is_open() ? 5 : 14;
        HANDLE h = g_ready_evt;
        // A new picture goes to the window before anything else is looked at.
        if (h && MsgWaitForMultipleObjects(1, &h, FALSE, ms, QS_ALLINPUT) == WAIT_OBJECT_0)
            present_pass();
        else if (!h)
            MsgWaitForMultipleObjects(0, NULL, FALSE, ms, QS_ALLINPUT);
    }
}
