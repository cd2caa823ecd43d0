// The close on Windows: the window's side (its message and timer), the menu's restart and the
// game thread's close point, which lets the game save before the process ends.
#include "shell/close_win32.h"
#include "shell/close.h"
#include "base/log_win32.h"
#include "game/profiles.h"
#include "machine/guest.h"
#include "video/frame_hooks_win32.h"
#include <stdio.h>
#include <string.h>

// The one close state: the window and the menu write it on the UI thread, the game thread at
// its frame hooks (its members are atomic).
static CloseState s_close;

static int game_loaded(void) {
    return V && g_base;
}

void restart_spawn(void) {
    char exe[MAX_PATH + 1], dir[MAX_PATH + 1], cmd[2048];
    DWORD n = GetModuleFileNameA(NULL, exe, MAX_PATH);
    exe[n < MAX_PATH ? n : MAX_PATH] = 0;
    snprintf(cmd, sizeof cmd, "%s", GetCommandLineA());
    snprintf(dir, sizeof dir, "%s", exe);
    if (char *s = strrchr(dir, '\\')) *s = 0;
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(exe, cmd, NULL, NULL, FALSE, 0, NULL, dir, &si, &pi)) {
        lg("restart failed (%lu)", GetLastError());
        return;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    lg("restart");
}

// ---------------------------------------------------------------- the game thread

// Lets the game save (both routines), then ends the process; returns only when a save is
// already under way (the save routines reached a frame hook themselves).
static void game_close_check(void) {
    if (!close_begin_save(&s_close, GetTickCount())) return;
    lg("closing: saving high scores and configuration");
    ((void (*)(void))(void *)GA(V->save_scores_fn))();
    ((void (*)(void))(void *)GA(V->save_config_fn))();
    close_end_save(&s_close);
    lg("closed");
    if (s_close.restart.load()) restart_spawn();
    process_end(0);
}

static void close_point(void) {
    if (s_close.requested.load() && game_loaded()) game_close_check();
}

void close_install(void) {
    frame_set_close_point(close_point);
}

// ---------------------------------------------------------------- the window

void close_window_message(HWND w) {
    lg("window closed");
    switch (close_on_message(&s_close, game_loaded())) {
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

void close_window_timer(HWND w) {
    switch (close_on_timer(&s_close, GetTickCount())) {
    case CLOSE_TIMER_WAIT: {
        static int s_said;
        if (!s_said++) lg("closing: the game is still saving, waiting up to %d s", CLOSE_SAVE_MS / 1000);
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
    if (s_close.restart.load()) restart_spawn();
    process_end(0);
}

// The game saves at its next frame hook (the menu closes right after this), then the new
// instance starts; a game that does not get there is ended by the close timer, which starts
// the new instance as well.
void close_restart(HWND w) {
    s_close.restart = 1;
    if (!game_loaded()) {
        restart_spawn();
        process_end(0);
    }
    s_close.requested = 1;
    SetTimer(w, CLOSE_TIMER_ID, CLOSE_ANSWER_MS, NULL);
}
