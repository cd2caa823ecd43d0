// The options menu's Windows side: what its items do to the window, the settings file, the
// game and the process, the one function through which the open menu holds the game, and the
// save states and the recording's start and stop asked from the open menu (the game let go for
// the frame that takes them), and the replays folder's files played from it.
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
#include "base/texts.h"
#include "fsys/fsys.h"
#include "replay/replay.h"
#include "replay/replay_win32.h"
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
enum class Pass { save, load, record };
struct StatePass {
    Pass kind;
    unsigned said;  // state_said() when asked
    uint32_t seq;   // whole-frame pictures when asked, then when the load's line came
    int held, told; // held again; the outcome's line came
    DWORD t0, held_at;
    int was_recording; // a recording's start or stop: replay_recording() when asked
    char newest[64];   // and the newest replay then: a stop has written its file when it changes
};
StatePass s_pass;
UINT_PTR s_pass_timer;
constexpr DWORD PASS_MS = 5, PASS_GIVE_UP_MS = 5000;
} // namespace

static void pass_end(void) {
    KillTimer(NULL, s_pass_timer);
    s_pass_timer = 0;
}

static int replay_list(char (*names)[64], int max);

static void CALLBACK pass_tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!menu_is_open()) return pass_end(); // closing let the game go anyway
    int load = s_pass.kind == Pass::load;
    if (s_pass.kind == Pass::record) {
        // Taken at the frame point after the picture that let the held game go; a refusal (a
        // replay playing, no start state) changes nothing, so a few ticks after the hold it is told.
        // A stop's file is written on a thread of its own: told once it is in the folder.
        int now = replay_recording();
        char newest[1][64] = {""};
        if (now != s_pass.was_recording)
            s_pass.told = now || (replay_list(newest, 1) == 1 && strcmp(newest[0], s_pass.newest) != 0);
        else
            s_pass.told = s_pass.held && GetTickCount() - s_pass.held_at > 10 * PASS_MS;
    } else if (!s_pass.told && state_said() != s_pass.said) {
        s_pass.told = 1;
        if (load) s_pass.seq = frame_latest_whole();
    }
    int pictured = frame_latest_whole() != s_pass.seq;
    if (!s_pass.held && pictured && (!load || s_pass.told)) {
        hold(1);
        s_pass.held = 1;
        s_pass.held_at = GetTickCount();
    }
    if (s_pass.held && s_pass.told) {
        char line[200];
        state_last_message(line, sizeof line);
        if (s_pass.kind == Pass::record)
            menu_replays_done();
        else
            menu_states_done(line);
        return pass_end();
    }
    if (GetTickCount() - s_pass.t0 > PASS_GIVE_UP_MS) { // the game drew nothing: held again, asked still
        if (!s_pass.held) hold(1);
        if (s_pass.kind == Pass::record) menu_replays_done();
        pass_end();
    }
}

static void pass_start(Pass kind, int slot) {
    if (s_pass_timer || !game_loaded()) return; // one at a time
    s_pass = {kind, state_said(), frame_latest_whole(), 0, 0, GetTickCount(), 0, replay_recording(), ""};
    char newest[1][64];
    if (kind == Pass::record && replay_list(newest, 1) == 1)
        snprintf(s_pass.newest, sizeof s_pass.newest, "%s", newest[0]);
    if (kind == Pass::load)
        state_request_load(slot);
    else if (kind == Pass::save)
        state_request_save(slot);
    else
        replay_request_record();
    s_pass_timer = SetTimer(NULL, 0, PASS_MS, pass_tick);
    hold(0);
}

static void state_save(int slot) {
    pass_start(Pass::save, slot);
}
static void state_load(int slot) {
    pass_start(Pass::load, slot);
}
// A start is taken at the next frame hook with the menu closed, so that no recorded frame holds
// the game; a stop lets the held game go to its next frame point.
static void replay_record(void) {
    if (replay_recording())
        pass_start(Pass::record, 0);
    else
        replay_request_record();
}

// ---------------------------------------------------------------- replays from the menu

namespace {
struct ReplayNames {
    char (*names)[64];
    int max, n;
};
} // namespace

// The ".zrp" files of the replays folder, newest first (their names begin with the local date
// and time of the recording, so the newest sorts last).
static int replay_list(char (*names)[64], int max) {
    char dir[300];
    snprintf(dir, sizeof dir, "%s\\replays", g_base_dir);
    static char s_all[256][64];
    ReplayNames all = {s_all, 256, 0};
    static const char *const exts[] = {".zrp", nullptr};
    fs_list_ext(
        dir, exts,
        [](const char *name, void *ctx) {
            ReplayNames *r = (ReplayNames *)ctx;
            if (r->n < r->max && strlen(name) < 64) snprintf(r->names[r->n++], 64, "%s", name);
        },
        &all);
    qsort(s_all, all.n, 64,
          [](const void *a, const void *b) { return strcmp((const char *)b, (const char *)a); });
    int n = all.n < max ? all.n : max;
    for (int i = 0; i < n; i++) snprintf(names[i], 64, "%s", s_all[i]);
    return n;
}

// Why a replay does not hold: a row of the text table (the log takes its English cell).
static int replay_why(ReplayError e) {
    switch (e) {
    case ReplayError::short_file:
        return S_WHY_CUT_SHORT;
    case ReplayError::not_a_replay:
        return S_WHY_NOT_A_REPLAY;
    case ReplayError::format:
        return S_WHY_FORMAT;
    case ReplayError::build:
        return S_WHY_BUILD;
    default:
        return S_WHY_DAMAGED;
    }
}

// A replay from a state is handed to the replays (played from the next frame hook); one from
// power-on plays only from the start, and one that does not hold is refused: both stay here.
static int replay_play(const char *name, char *why, int n) {
    char path[400];
    snprintf(path, sizeof path, "%s\\replays\\%s", g_base_dir, name);
    size_t size = 0;
    uint8_t *f = fs_read_all(path, (size_t)1 << 30, &size);
    ReplayInfo info;
    size_t at;
    ReplayError e = f ? replay_open(f, size, V ? V->crc32 : 0, &info, &at) : ReplayError::short_file;
    free(f);
    if (e != ReplayError::ok) {
        snprintf(why, n, tr(S_REPLAY_REFUSED), tr(replay_why(e)));
        lg("replay: %s not played from the menu: %s", path, tr_cell(g_str[replay_why(e)], 1));
        return 0;
    }
    if (info.start == ReplayStart::power_on) {
        snprintf(why, n, "%s", tr(S_REPLAY_FROM_POWER_ON));
        lg("replay: %s not played from the menu: it starts from power-on", path);
        return 0;
    }
    replay_request_play(path);
    return 1;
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
    g_menu_host.replay_recording = replay_recording;
    g_menu_host.replay_record = replay_record;
    g_menu_host.replay_list = replay_list;
    g_menu_host.replay_play = replay_play;
    hd_menu_source(menu_hd_fill); // the high-resolution menu shows this menu
}
