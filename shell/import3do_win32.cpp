// The 3DO import's Windows side: the options menu's start (the busy rule, the image from
// "disc\3DO" or the open-file dialog, the thread), the thread procedure the setup, the start-up
// and the menu run, and the window message that carries each new status line into the menu.
#include "shell/import3do_win32.h"
#include "import3do/import3do.h"
#include "setup/setup.h"
#include "shell/setup_win32.h"
#include "base/paths.h"
#include <windows.h>
#include "base/log_win32.h"
#include "base/config.h"
#include "shell/menu.h"
#include "base/texts.h"
#include "shell/window_win32.h"

int music3do_present(void) {
    return music3do_present_at(g_base_dir);
}

// The status line reaches the menu on the UI thread: it fetches the text when the message comes.
static void tell_window(int) {
    if (g_hwnd) PostMessageA(g_hwnd, IMPORT3DO_MSG, 0, 0);
}

DWORD WINAPI import3do_thread(LPVOID) {
    g_3do_notify = tell_window;
    import3do_run(g_base_dir, g_3do_image);
    return 0;
}

// The status text that stood before this start: a message of the previous import still on its
// way must not put that import's outcome over the new "0 of 37".
static uint32_t s_seq_before;

uintptr_t import3do_start(void) {
    // Taken before the dialog: a second start while the first one's dialog is open, or while its
    // thread runs, finds the flag set and does nothing.
    int32_t idle = 0;
    if (!g_3do_busy.compare_exchange_strong(idle, 1)) return (uintptr_t)idle;
    char dir[300];
    snprintf(dir, sizeof dir, "%s\\disc\\3DO", g_base_dir);
    if (!find_image_in(dir, g_3do_image)) {
        if (g_fullscreen) set_fullscreen(0); // the dialog must be seen
        if (!pick_image(g_3do_image)) {
            g_3do_busy.exchange(0);
            return 0;
        }
    }
    s_seq_before = import3do_status(NULL, 0);
    char first[160];
    snprintf(first, sizeof first, tr(S_3DO_IMPORT_PROGRESS), 0, IMPORT3DO_PIECES);
    menu_set_message(first);
    HANDLE h = CreateThread(NULL, 0, import3do_thread, NULL, 0, NULL);
    if (!h) {
        lg("3DO import: the import thread cannot be started (%lu)", GetLastError());
        g_3do_busy.exchange(0);
        return 0;
    }
    return (uintptr_t)h;
}

void import3do_menu_update(void) {
    if (!menu_is_open()) return; // opening the menu starts from an empty line anyway
    char line[160];
    if (import3do_status(line, sizeof line) != s_seq_before) menu_set_message(line);
    menu_build(); // the music choice offers "3DO" once the first piece is there
    menu_redraw();
}
