// The 3DO import's Windows side: the thread procedure the setup, the start-up and the options
// menu run, and the window message that tells the UI thread a new status line is there.
#include "import3do/import3do.h"
#include "loader/paths.h"
#include "loader/shared.h"
#include "video/window.h"

int music3do_present(void) {
    return music3do_present_at(g_base_dir);
}

// The status line reaches the menu on the UI thread: it fetches the text when the message comes.
static void tell_window(int) {
    if (g_hwnd) PostMessageA(g_hwnd, WM_APP + 3, 0, 0);
}

DWORD WINAPI import3do_thread(LPVOID) {
    g_3do_notify = tell_window;
    import3do_run(g_base_dir, g_3do_image);
    return 0;
}
