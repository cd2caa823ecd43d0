// The options menu's Windows side: what its items do to the window, the settings file, the
// game and the process, the one function through which the open menu holds the game, and the
// save states asked from the open menu (the game let go for the frame that takes them).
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
#include "state/slots_win32.h"
#include "state/state_win32.h"
#include "video/frame.h"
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

// ---------------------------------------------------------------- save states from the open menu

// A state is taken and loaded only at a frame point, which the held game does not reach: the
// game goes on under the open menu until it has passed one (a save: the first new picture, the
// point right after it takes the state; a load: the first new picture after the load's line,
// the loaded game's; whole-frame pictures only, which a frame point follows), then it is held again, and the
// line that tells the outcome goes into the message line. UI thread (a thread timer, so the window's loop
// needs nothing new).
namespace {
struct StatePass {
    int load;
    unsigned said;  // state_said() when asked
    uint32_t seq;   // whole-frame pictures when asked, then when the load's line came
    int held, told; // held again; the outcome's line came
    DWORD t0;
};
StatePass s_pass;
UINT_PTR s_pass_timer;
constexpr DWORD PASS_MS = 5, PASS_GIVE_UP_MS = 5000;
} // namespace

static void pass_end(void) {
    KillTimer(NULL, s_pass_timer);
    s_pass_timer = 0;
}

static void CALLBACK pass_tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!menu_is_open()) return pass_end(); // closing let the game go anyway
    if (!s_pass.told && state_said() != s_pass.said) {
        s_pass.told = 1;
        if (s_pass.load) s_pass.seq = frame_latest_whole();
    }
    int pictured = frame_latest_whole() != s_pass.seq;
    if (!s_pass.held && pictured && (!s_pass.load || s_pass.told)) {
        hold(1);
        s_pass.held = 1;
    }
    if (s_pass.held && s_pass.told) {
        char line[200];
        state_last_message(line, sizeof line);
        menu_states_done(line);
        return pass_end();
    }
    if (GetTickCount() - s_pass.t0 > PASS_GIVE_UP_MS) { // the game drew nothing: held again, asked still
        if (!s_pass.held) hold(1);
        pass_end();
    }
}

static void state_ask(int slot, int load) {
    if (s_pass_timer || !game_loaded()) return; // one at a time
    s_pass = {load, state_said(), frame_latest_whole(), 0, 0, GetTickCount()};
    if (load)
        state_request_load(slot);
    else
        state_request_save(slot);
    s_pass_timer = SetTimer(NULL, 0, PASS_MS, pass_tick);
    hold(0);
}

static void state_save(int slot) {
    state_ask(slot, 0);
}
static void state_load(int slot) {
    state_ask(slot, 1);
}
static void state_views(StateSlotView *views) {
    state_slots_read(views, V ? V->crc32 : 0);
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
    g_menu_host.state_slot = state_slot;
    g_menu_host.state_set_slot = state_set_slot;
    g_menu_host.state_views = state_views;
    g_menu_host.state_save = state_save;
    g_menu_host.state_load = state_load;
    hd_menu_source(menu_hd_fill); // the high-resolution menu shows this menu
}
