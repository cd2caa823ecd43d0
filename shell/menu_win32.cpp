// The options menu's Windows side: what its items do to the window, the settings file, the
// game and the process, and restart_spawn, which starts a fresh loader for the restart item.
#include "shell/menu_win32.h"
#include "audio/audio.h"
#include "audio/music.h"
#include "import3do/import3do.h"
#include "base/paths.h"
#include <windows.h>
#include "machine/guest.h"
#include "machine/machine_win32.h"
#include "game/profiles.h"
#include "base/log_win32.h"
#include "base/config.h"
#include "shell/menu.h"
#include "shell/close.h"
#include "shell/window_win32.h"
#include <shellapi.h>
#include <stdio.h>
#include <string.h>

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

// Opening and closing: the keyboard keys the game holds get their break codes, and its key
// table is cleared, so that no key stays down in the game.
static void clear_game_keys(void) {
    keys_release_all();
    if (game_loaded() && V->key_down_table) memset(GA(V->key_down_table), 0, 128);
}

static void quit(void) {
    cfg_save();
    import3do_stop(); // a running import ends between two pieces, every file whole
    lg("uscita dal menu");
    process_end(0);
}

// The game saves at its next frame hook (the menu closes right after this), then the new
// instance starts; a game that does not get there is ended by the window's close timer,
// which starts the new instance as well.
static void restart(void) {
    cfg_save();
    lg("restart from the menu");
    g_close.restart = 1;
    if (!game_loaded()) {
        restart_spawn();
        process_end(0);
    }
    g_close.requested = 1;
    SetTimer(g_hwnd, CLOSE_TIMER_ID, CLOSE_ANSWER_MS, NULL);
}

static void open_art_folder(void) {
    char dir[300];
    snprintf(dir, sizeof dir, "%s\\artwork", g_base_dir);
    CreateDirectoryA(dir, NULL);
    ShellExecuteA(NULL, "open", dir, NULL, NULL, SW_SHOWNORMAL);
}

static const char *version_name(void) {
    return V ? V->version_name : NULL;
}
static int has_midi(void) {
    return V && V->midi_play;
}
// The import goes on by itself; its status lines reach the menu through the window.
static void import_3do(void) {
    uintptr_t h = import3do_start();
    if (h > 1) CloseHandle((HANDLE)h); // 1 is the busy flag, never a handle
}
static int save(void) {
    return cfg_save();
}

// The open menu holds the game: each part below the shell is told through its own function and
// keeps its own flag. The order matters only for the music, which silences held notes.
static void hold(int held) {
    machine_set_held(held); // the timer owes the game no interrupts
    audio_set_held(held);   // the sound output plays silence and nothing advances
    music_menu(held);       // General MIDI silences its notes while the menu is open
}

void menu_host_init(void) {
    g_restart_spawn = restart_spawn;
    g_menu_host.set_fullscreen = set_fullscreen;
    g_menu_host.cfg_save = save;
    g_menu_host.clear_game_keys = clear_game_keys;
    g_menu_host.quit = quit;
    g_menu_host.restart = restart;
    g_menu_host.open_art_folder = open_art_folder;
    g_menu_host.version_name = version_name;
    g_menu_host.has_midi = has_midi;
    g_menu_host.import3do = import_3do;
    g_menu_host.music3do_present = music3do_present;
    g_menu_host.hold = hold;
}
