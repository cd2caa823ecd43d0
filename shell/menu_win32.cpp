// The options menu's Windows side: what its items do to the window, the settings file, the
// game and the process, and the one function through which the open menu holds the game.
#include "shell/menu_win32.h"
#include "audio/audio.h"
#include "audio/music.h"
#include "import3do/import3do.h"
#include "shell/import3do_win32.h"
#include "base/paths.h"
#include <windows.h>
#include "machine/guest.h"
#include "machine/machine_win32.h"
#include "game/profiles.h"
#include "base/log_win32.h"
#include "base/config.h"
#include "shell/menu.h"
#include "shell/close_win32.h"
#include "shell/input_win32.h"
#include "shell/window_win32.h"
#include "video/art_win32.h"
#include "video/frame_hooks_win32.h"
#include "video/hdtext.h"
#include <shellapi.h>
#include <stdio.h>
#include <string.h>

static int game_loaded(void) {
    return V && g_base;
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
// instance starts (close_restart).
static void restart(void) {
    cfg_save();
    lg("restart from the menu");
    close_restart(g_hwnd);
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
    frame_set_held(held);   // the frame hooks keep the game thread waiting
    audio_set_held(held);   // the sound output plays silence and nothing advances
    music_menu(held);       // General MIDI silences its notes while the menu is open
}

void menu_host_init(void) {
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
    g_menu_host.art_load = art_load;
    hd_menu_source(menu_hd_fill); // the high-resolution menu shows this menu
}
