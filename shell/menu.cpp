// The options menu model: the items of each tab, built from the settings in the current
// language, and the operations on them; the keyboard table of the open menu.
#include "shell/menu.h"
#include "shell/menu_private.h"
#include "shell/pad.h"
#include "base/log.h"
#include "base/config.h"
#include "base/version.h"
#include "video/compose.h"
#include <atomic>
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

// Keeps the options menu as a list of rows rebuilt from the settings, and carries out what the
// keys do to them. menu_build fills g_items for the current tab; a value row points straight at
// the variable it edits, so menu_change and menu_value work through that pointer without knowing
// the setting. menu_key turns a key into a move, a tab change, a value change or an activation of
// the selected row. What belongs to the host, such as saves, replays or full screen, goes through
// g_menu_host, whose callbacks may each be null.
MenuItem g_items[MENU_MAX_ITEMS];
int g_nitems;
int g_menu_tab;
int g_menu_sel = 1;
int g_menu_top;
// The row waiting for a gamepad button, or -1 for none. It is an index into g_items, so it holds
// only as long as the rows stay as they were built.
int g_menu_capture = -1;
int g_music_sel, g_music_nopts;
static int s_music_map[4]; // music mode of each music choice
MenuHost g_menu_host;
static char s_msg[160]; // the status line, UI thread

// Opened and closed on the UI thread, where it is read; atomic, so that a reader on any other
// thread would still see a whole value.
static std::atomic<int> s_open{0};

int menu_is_open(void) {
    return s_open.load(std::memory_order_relaxed);
}

// Sets the flag alone: unlike menu_set_open it builds no rows, does not hold the game and redraws
// nothing.
void menu_force_open(int open) {
    s_open.store(open != 0, std::memory_order_relaxed);
}

const char *menu_message(void) {
    return s_msg;
}

// Null clears the line, and a text over 159 characters is cut. The text must not be the pointer
// menu_message returns, because snprintf may not copy a buffer onto itself.
void menu_set_message(const char *text) {
    snprintf(s_msg, sizeof s_msg, "%s", text ? text : "");
}

// Value-name arrays, refilled from the text table by every build.
static const char *s_display[2], *s_aspect[3], *s_filter[4], *s_noyes[2], *s_fit[2], *s_panels[3],
    *s_music[4], *s_morvath[2], *s_super[2], *s_boss[2];

static void fill_names(void) {
    s_display[0] = tr(S_WINDOW);
    s_display[1] = tr(S_FULLSCREEN);
    s_aspect[0] = tr(S_ASPECT_4_3);
    s_aspect[1] = tr(S_ASPECT_4_3_INTEGER);
    s_aspect[2] = tr(S_STRETCH_TO_SCREEN);
    s_filter[0] = tr(S_SHARP);
    s_filter[1] = tr(S_SMOOTH);
    s_filter[2] = tr(S_SCANLINES);
    s_filter[3] = tr(S_CRT);
    s_noyes[0] = tr(S_NO);
    s_noyes[1] = tr(S_YES);
    s_fit[0] = tr(S_FILL_THE_SCREEN);
    s_fit[1] = tr(S_WHOLE_BLACK_BARS);
    s_panels[0] = tr(S_NO);
    s_panels[1] = tr(S_PLAYER_1);
    s_panels[2] = tr(S_PLAYER_2);
    s_morvath[0] = tr(S_ORIGINAL_CODE);
    s_morvath[1] = tr(S_BACK_TAB_JAB);
    s_super[0] = tr(S_ORIGINAL_CODE);
    s_super[1] = tr(S_HOLD_START_BACKSPACE);
    s_boss[0] = tr(S_WORLD);
    s_boss[1] = tr(S_ORIGINAL_JAPANESE);
    g_art_opts[0] = tr(S_NONE);
}

// The two MIDI entries are there only when the host reports MIDI, so a choice's position is not
// its mode. Without them the list holds modes 0 and 3, and mode 3 stands at position 1;
// s_music_map leads from the position back to the mode.
static void music_choices(void) {
    int n = 0;
    s_music_map[n] = 0;
    s_music[n++] = tr(S_CD_AUDIO);
    if (g_menu_host.has_midi && g_menu_host.has_midi()) {
        s_music_map[n] = 1;
        s_music[n++] = "General MIDI";
        s_music_map[n] = 2;
        s_music[n++] = "FM (OPL2)";
    }
    s_music_map[n] = 3;
    int have3do = g_menu_host.music3do_present && g_menu_host.music3do_present();
    s_music[n++] = have3do ? "3DO" : tr(S_3DO_IMPORT_FIRST);
    g_music_nopts = n;
    // A mode that is not on offer, such as 1 without MIDI, shows as the first choice; g_music_mode
    // keeps its value until the user changes the row.
    g_music_sel = 0;
    for (int i = 0; i < n; i++)
        if (s_music_map[i] == g_music_mode) g_music_sel = i;
}

// The meaning of extra depends on the type: the effect of a choice, the step of a percentage, the
// code of an action or the number of a gamepad button. A row beyond MENU_MAX_ITEMS is dropped
// without notice.
static void add(int type, int label, int *value, const char *const *names, int count, int extra) {
    if (g_nitems >= MENU_MAX_ITEMS) return;
    g_items[g_nitems++] = {type, tr(label), value, names, count, extra};
}
static void choice(int label, int *value, const char *const *names, int count, int effect = EFF_NONE) {
    add(MI_CHOICE, label, value, names, count, effect);
}
static void percent(int label, int *value, int step = 0) {
    add(MI_PERCENT, label, value, nullptr, 0, step);
}
static void action(int label, int code) {
    add(MI_ACTION, label, nullptr, nullptr, 0, code);
}

// The About line at the foot of the System tab: the program and its version.
static void about(void) {
    // Static because the row keeps only a pointer to its label, which is read long after this call
    // has returned.
    static char s_about[64];
    snprintf(s_about, sizeof s_about, "ZNDRX %s", zndrx_version());
    if (g_nitems < MENU_MAX_ITEMS) g_items[g_nitems++] = {MI_HEADER, s_about, nullptr, nullptr, 0, 0};
}

// ---------------------------------------------------------------- the Game tab's save states

static int s_state_slot = 1;                    // the slot without a host
static StateSlotView s_views[STATE_SLOTS];      // as last read; all empty (zero) until then
static char s_save_label[64], s_load_label[64]; // "Save into slot 2", "Load from slot 2"

// A number outside 1 to STATE_SLOTS, from the host or not, counts as slot 1, so callers can use
// the result without a check.
int menu_state_slot(void) {
    int slot = g_menu_host.state_slot ? g_menu_host.state_slot() : s_state_slot;
    return slot >= 1 && slot <= STATE_SLOTS ? slot : 1;
}

const StateSlotView *menu_slot_view(int slot) {
    return &s_views[(slot >= 1 && slot <= STATE_SLOTS ? slot : 1) - 1];
}

// Resetting these two members is enough for a slot to read as empty, since the texts built here
// use the stored time only for states whose error is ok, build or loader.
static void read_views(void) {
    for (auto &v : s_views) v.error = StateError::missing, v.has_thumb = 0;
    if (g_menu_host.state_views) g_menu_host.state_views(s_views);
}

// The save and load rows point at these two buffers, so rewriting them changes the rows already on
// show without a rebuild.
static void slot_labels(int slot) {
    snprintf(s_save_label, sizeof s_save_label, tr(S_SAVE_INTO_SLOT), slot);
    snprintf(s_load_label, sizeof s_load_label, tr(S_LOAD_FROM_SLOT), slot);
}

static void state_items(void) {
    slot_labels(menu_state_slot());
    add(MI_HEADER, S_SAVE_STATES, nullptr, nullptr, 0, 0);
    add(MI_SLOT, S_STATE_SLOT, nullptr, nullptr, 0, 0);
    // Both rows go in or neither does. They bypass add, which looks its label up by text number,
    // while these labels are already formatted.
    if (g_nitems + 2 > MENU_MAX_ITEMS) return;
    g_items[g_nitems++] = {MI_ACTION, s_save_label, nullptr, nullptr, 0, ACT_STATE_SAVE};
    g_items[g_nitems++] = {MI_ACTION, s_load_label, nullptr, nullptr, 0, ACT_STATE_LOAD};
}

// Why a slot is refused, in the menu's language.
static const char *why_refused(StateError e) {
    switch (e) {
    case StateError::short_file:
        return tr(S_WHY_CUT_SHORT);
    case StateError::not_a_state:
        return tr(S_WHY_NOT_A_STATE);
    case StateError::format:
        return tr(S_WHY_FORMAT);
    case StateError::build:
        return tr(S_WHY_BUILD);
    case StateError::loader:
        return tr(S_WHY_LOADER);
    // Also catches error values that have no case of their own, so a refused slot has a reason to
    // show in every case.
    default:
        return tr(S_WHY_DAMAGED);
    }
}

// "2: 2027-01-03 14:05:09" (local time), "2: empty", "2: refused (damaged file)".
static void slot_value(char *buf, int n) {
    int slot = menu_state_slot();
    const StateSlotView *v = menu_slot_view(slot);
    if (v->error == StateError::missing)
        snprintf(buf, n, "%d: %s", slot, tr(S_SLOT_EMPTY));
    else if (v->error != StateError::ok)
        snprintf(buf, n, "%d: %s (%s)", slot, tr(S_SLOT_REFUSED), why_refused(v->error));
    else {
        time_t t = (time_t)v->info.time;
        const struct tm *tm = localtime(&t);
        char when[32] = "?";
        // localtime gives null for a time it cannot convert; the "?" then stays as the date.
        if (tm) strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", tm);
        snprintf(buf, n, "%d: %s", slot, when);
    }
}

// Puts the slot number and date into top and the time of day into bottom; both buffers need room
// for n bytes. *none becomes null when the slot has a picture, otherwise the words to show in the
// picture's place.
void menu_card_texts(int slot, char *top, char *bottom, int n, const char **none) {
    const StateSlotView *v = menu_slot_view(slot);
    snprintf(top, n, "%d", slot);
    bottom[0] = 0;
    // A state refused for its build or loader still has its date shown; for the other refusals the
    // stored time is not used.
    int whole = v->error == StateError::ok || v->error == StateError::build || v->error == StateError::loader;
    time_t t = (time_t)v->info.time;
    const struct tm *tm = whole ? localtime(&t) : nullptr;
    if (tm) {
        size_t k = strlen(top);
        strftime(top + k, n - k, " %Y-%m-%d", tm);
        strftime(bottom, n, "%H:%M:%S", tm);
    }
    // Comes after the time was written, so the refusal replaces the time of day while the date
    // stays in top.
    if (v->error == StateError::build || v->error == StateError::loader)
        snprintf(bottom, n, "%s", tr(S_SLOT_REFUSED));
    *none = v->has_thumb                      ? nullptr
            : v->error == StateError::missing ? tr(S_SLOT_EMPTY)
            : whole                           ? tr(S_SLOT_NO_PICTURE)
                                              : tr(S_SLOT_REFUSED);
}

static void change_slot(int d) {
    // Slots count from 1 and the remainder from 0, hence the - 1 and + 1. Adding STATE_SLOTS keeps
    // a step down from going negative: slot 1 with d = -1 becomes STATE_SLOTS - 1, then slot
    // STATE_SLOTS, the last one.
    int slot = ((menu_state_slot() - 1 + d) % STATE_SLOTS + STATE_SLOTS) % STATE_SLOTS + 1;
    if (g_menu_host.state_set_slot)
        g_menu_host.state_set_slot(slot);
    else
        s_state_slot = slot;
    // The slot is asked for again, so the labels name the one the host now reports, not the one it
    // was sent.
    slot_labels(menu_state_slot());
}

void menu_states_done(const char *line) {
    char msg[160];
    snprintf(msg, sizeof msg, "%s", line ? line : "");
    // The detail in parentheses at the end (sizes, milliseconds, CRC-32s) is the log's.
    size_t len = strlen(msg);
    // Only a parenthesis that closes the line is cut, together with the spaces before it: "state
    // saved (12 ms)" ends up as "State saved".
    if (len && msg[len - 1] == ')')
        if (char *p = strrchr(msg, '(')) {
            while (p > msg && p[-1] == ' ') p--;
            *p = 0;
        }
    msg[0] = (char)toupper((unsigned char)msg[0]);
    menu_set_message(msg);
    if (!menu_is_open()) return;
    // Building the Game tab reads the slots again, so a new state shows at once; the other tabs
    // have no row that depends on it.
    if (g_menu_tab == TAB_GAME) menu_build();
    menu_redraw();
}

// ---------------------------------------------------------------- the Game tab's replays

static char s_replay_files[16][64];    // the replays folder's files, newest first
static const char *s_replay_names[16]; // the choice's names: the files without ".zrp"
static char s_replay_shown[16][64];
static int s_nreplays, s_replay_sel;
static int s_was_recording; // replay_recording() when the recording's start or stop was asked

static int recording(void) {
    return g_menu_host.replay_recording ? g_menu_host.replay_recording() : 0;
}

static void replay_items(void) {
    char keep[64];
    // The picked file's name is copied before the host refills s_replay_files, because a new
    // recording shifts the positions. If the file is gone, the pick falls to entry 0.
    snprintf(keep, sizeof keep, "%s", s_replay_sel < s_nreplays ? s_replay_files[s_replay_sel] : "");
    s_nreplays = g_menu_host.replay_list ? g_menu_host.replay_list(s_replay_files, 16) : 0;
    if (s_nreplays < 0) s_nreplays = 0;
    if (s_nreplays > 16) s_nreplays = 16;
    s_replay_sel = 0;
    for (int i = 0; i < s_nreplays; i++) {
        snprintf(s_replay_shown[i], sizeof s_replay_shown[i], "%s", s_replay_files[i]);
        size_t n = strlen(s_replay_shown[i]);
        // A file called just ".zrp" keeps its full name, as cutting it would leave an empty
        // choice.
        if (n > 4 && strcmp(s_replay_shown[i] + n - 4, ".zrp") == 0) s_replay_shown[i][n - 4] = 0;
        s_replay_names[i] = s_replay_shown[i];
        if (strcmp(s_replay_files[i], keep) == 0) s_replay_sel = i; // the pick stays on its file
    }
    add(MI_HEADER, S_REPLAYS, nullptr, nullptr, 0, 0);
    action(recording() ? S_STOP_RECORDING : S_START_RECORDING, ACT_RECORD);
    add(MI_REPLAY, S_PLAY_REPLAY, &s_replay_sel, s_replay_names, s_nreplays, 0);
}

static void play_replay(void) {
    if (s_nreplays == 0) {
        snprintf(s_msg, sizeof s_msg, "%s", tr(S_NO_REPLAYS_FOUND));
        return;
    }
    char why[160] = "";
    if (g_menu_host.replay_play && g_menu_host.replay_play(s_replay_files[s_replay_sel], why, sizeof why)) {
        menu_set_open(0); // the replay plays from the game's next frame hook
        return;
    }
    // The menu stays open to show the host's reason. Since why starts out empty, a host without
    // replay_play leaves a blank line.
    snprintf(s_msg, sizeof s_msg, "%s", why);
}

// Works out the result from the state before the request and the state now. Running now means it
// started; stopped after running means it was saved, and entry 0 of the fresh list is named as the
// new file; everything else is reported as not started.
void menu_replays_done(void) {
    int now = recording();
    char line[160];
    if (now)
        snprintf(line, sizeof line, "%s", tr(S_RECORDING));
    else if (s_was_recording && g_menu_host.replay_list && g_menu_host.replay_list(s_replay_files, 16) > 0)
        snprintf(line, sizeof line, tr(S_RECORDING_SAVED), s_replay_files[0]);
    else
        snprintf(line, sizeof line, "%s", tr(S_RECORDING_NOT_STARTED));
    menu_set_message(line);
    if (!menu_is_open()) return;
    if (g_menu_tab == TAB_GAME) menu_build();
    menu_redraw();
}

static void build_items(void) {
    g_nitems = 0;
    switch (g_menu_tab) {
    case TAB_VIDEO:
        choice(S_DISPLAY, &g_fullscreen, s_display, 2, EFF_FULLSCREEN);
        choice(S_ASPECT_RATIO, &g_vid[VID_ASPECT], s_aspect, 3);
        choice(S_FILTER, &g_vid[VID_FILTER], s_filter, 4);
        percent(S_SCANLINE_STRENGTH, &g_vid[VID_SCANLINE]);
        percent(S_CURVATURE_CRT, &g_vid[VID_CURVATURE]);
        choice(S_PHOSPHOR_MASK_CRT, &g_vid[VID_MASK], s_noyes, 2);
        choice(S_GLOW_CRT, &g_vid[VID_GLOW], s_noyes, 2);
        choice(S_VIGNETTE_CRT, &g_vid[VID_VIGNETTE], s_noyes, 2);
        choice(S_VERTICAL_SYNC, &g_vsync_on, s_noyes, 2);
        choice(S_FRAME_LIMITER, &g_framelimit, s_noyes, 2);
        choice(S_FRAME_DELAY, &g_framedelay, s_noyes, 2);
        break;
    case TAB_ARTWORK:
        choice(S_IMAGE, &g_art_sel, g_art_opts, g_art_n, EFF_ARTWORK);
        choice(S_FIT, &g_art_fit, s_fit, 2);
        percent(S_GAME_SIZE, &g_game_size, 5);
        choice(S_MOVE_LIST_PANELS, &g_panels, s_panels, 3);
        action(S_OPEN_ARTWORK_FOLDER, ACT_OPEN_ART_FOLDER);
        break;
    case TAB_AUDIO:
        choice(S_MUSIC_AFTER_RESTART, &g_music_sel, s_music, g_music_nopts, EFF_MUSIC);
        percent(S_MUSIC_VOLUME, &g_music_vol);
        percent(S_EFFECTS_VOLUME, &g_sfx_vol);
        action(S_IMPORT_3DO_SOUNDTRACK, ACT_IMPORT_3DO);
        break;
    case TAB_GAME:
        // The views are read once per build of this tab. Stepping through the slots afterwards
        // uses the stored views and does not ask the host again.
        read_views();
        state_items();
        replay_items();
        break;
    case TAB_CHEATS:
        choice(S_MORVATH, &g_morvath_easy, s_morvath, 2);
        choice(S_SUPER_CHARACTERS, &g_super_easy, s_super, 2);
        break;
    case TAB_CONTROLS: {
        static const int labels[6] = {S_LIGHT_PUNCH, S_MEDIUM_PUNCH, S_HEAVY_PUNCH,
                                      S_LIGHT_KICK,  S_MEDIUM_KICK,  S_HEAVY_KICK};
        for (int p = 0; p < 2; p++) {
            add(MI_HEADER, p ? S_PLAYER2_GAMEPAD : S_PLAYER1_GAMEPAD, nullptr, nullptr, 0, 0);
            // Numbers the buttons of both players from 0 to 11: the third button of player 2 is 1
            // * 6 + 2 = 8. Dividing by 6 gives the player back, and the remainder the button.
            for (int b = 0; b < 6; b++) add(MI_BUTTON, labels[b], nullptr, nullptr, 0, p * 6 + b);
        }
        action(S_RESTORE_DEFAULT_BUTTONS, ACT_RESTORE_BUTTONS);
        break;
    }
    default:
        choice(S_LANGUAGE, &g_lang, g_lang_names, 4, EFF_LANGUAGE);
        choice(S_SKIP_START_LOGOS, &g_skip_logos, s_noyes, 2);
        choice(S_BOSS_NAMES, &g_jp_names, s_boss, 2);
        action(S_CLOSE_F1, ACT_CLOSE);
        action(S_RESTART_THE_GAME, ACT_RESTART);
        action(S_QUIT_GAME, ACT_QUIT);
        about();
        break;
    }
}

void menu_build(void) {
    // The names and music choices come first, because the rows take g_music_nopts by value and
    // show the names these two calls put in place.
    fill_names();
    music_choices();
    build_items();
    if (g_nitems == 0) return;
    // A rebuild can leave the selection past the end or on a header. It then goes to the first row
    // that is not a header, or to the last row if there are only headers.
    if (g_menu_sel < 0 || g_menu_sel >= g_nitems || g_items[g_menu_sel].type == MI_HEADER) {
        g_menu_sel = g_nitems - 1;
        for (int i = 0; i < g_nitems; i++)
            if (g_items[i].type != MI_HEADER) {
                g_menu_sel = i;
                break;
            }
    }
}

void menu_redraw(void) {
    // Clears the whole overlay at 4 bytes a pixel, so nothing of the previous picture shows
    // through where the new one draws nothing. With the menu closed the cleared overlay is the
    // result.
    memset(ovl_pixels(), 0, OVL_W * OVL_H * 4);
    if (menu_is_open())
        menu_draw();
    else
        ovl_changed();
}

void menu_move(int d) {
    if (g_nitems > 0) {
        // Headers are stepped over. The count of steps is limited so that a list of headers alone
        // ends the loop; going up from row 0 of 5 gives (-1 + 5) % 5 = 4, the last row.
        for (int steps = 0; steps < g_nitems; steps++) {
            g_menu_sel = ((g_menu_sel + d) % g_nitems + g_nitems) % g_nitems;
            if (g_items[g_menu_sel].type != MI_HEADER) break;
        }
    }
    menu_redraw();
}

void menu_tab(int d) {
    // Row 0 may be a header, as on the Game tab; the menu_build below then moves the selection to
    // the first row that can be chosen.
    g_menu_sel = 0;
    g_menu_top = 0;
    s_msg[0] = 0;
    g_menu_tab = ((g_menu_tab + d) % TAB_COUNT + TAB_COUNT) % TAB_COUNT;
    menu_build();
    menu_redraw();
}

static MenuItem *selected(void) {
    return (g_menu_sel >= 0 && g_menu_sel < g_nitems) ? &g_items[g_menu_sel] : nullptr;
}

void menu_change(int d) {
    MenuItem *it = selected();
    if (it && it->type == MI_CHOICE && it->count > 0) {
        int n = it->count;
        // Kept in range even for a hand-edited value far outside it.
        int v = ((d + *it->value) % n + n) % n;
        // The host is handed the wanted value and the variable is not written here; only without
        // that callback is it stored directly.
        if (it->extra == EFF_FULLSCREEN && g_menu_host.set_fullscreen)
            g_menu_host.set_fullscreen(v);
        else {
            *it->value = v;
            if (it->extra == EFF_ARTWORK && g_menu_host.art_load) g_menu_host.art_load();
            // The labels and names on show are still in the old language. The rebuild refills
            // g_items in place with the same rows, so the pointer to this row stays good for the
            // test that follows.
            if (it->extra == EFF_LANGUAGE) menu_build();
            if (it->extra == EFF_MUSIC) g_music_mode = s_music_map[v < g_music_nopts ? v : 0];
        }
    } else if (it && it->type == MI_SLOT) {
        change_slot(d);
    } else if (it && it->type == MI_REPLAY && it->count > 0) {
        *it->value = ((*it->value + d) % it->count + it->count) % it->count;
    } else if (it && it->type == MI_PERCENT) {
        // A row without a step of its own moves by 10 between 0 and 100; one with a step also gets
        // a floor of 40. Game size at 42 less 5 would be 37 and stops at 40, and a volume of 95
        // plus 10 stops at 100.
        int step = it->extra ? it->extra : 10, lo = it->extra ? 40 : 0;
        int v = *it->value + d * step;
        *it->value = v < lo ? lo : v > 100 ? 100 : v;
        sfx_gain_update();
    }
    menu_redraw();
}

void menu_set_open(int open) {
    open = open != 0;
    // A repeated request ends here, so holding the game and saving the settings happen once per
    // real change. The line before makes the argument 0 or 1 to match what menu_is_open returns.
    if (open == menu_is_open()) return;
    if (g_menu_host.clear_game_keys) g_menu_host.clear_game_keys();
    pad_shadow_clear();
    // A capture names a row by its index, which could mean another row after the next build, so it
    // does not outlive opening or closing.
    g_menu_capture = -1;
    s_msg[0] = 0;
    if (open) {
        // The artwork folder may have changed while the menu was closed: list it again and
        // keep the chosen file by name.
        char name[260] = "";
        // Entry 0 is the "none" choice, which the empty name stands for. The text is copied
        // because the scan below lists the files anew.
        if (g_art_sel > 0 && g_art_sel < g_art_n && g_art_opts[g_art_sel])
            snprintf(name, sizeof name, "%s", g_art_opts[g_art_sel]);
        if (g_art_scan) {
            g_art_scan();
            art_select(name);
        }
        menu_build();
        // The rows exist before the menu counts as open, and the flag is set before menu_redraw,
        // which draws the rows only when the menu is open.
        s_open.store(1, std::memory_order_relaxed);
        ovl_set_shown(1); // the presenters show the menu over the game
        if (g_menu_host.hold) g_menu_host.hold(1);
        lg("menu %s", "aperto");
    } else {
        // The rows write straight into the settings in memory; closing the menu is the point where
        // they are passed on to be saved.
        if (g_menu_host.cfg_save) g_menu_host.cfg_save();
        s_open.store(0, std::memory_order_relaxed);
        ovl_set_shown(0);
        if (g_menu_host.hold) g_menu_host.hold(0);
        lg("menu %s", "chiuso");
    }
    menu_redraw();
}

void menu_activate(void) {
    MenuItem *it = selected();
    if (!it) return;
    // A case that breaks gets the redraw at the end. Those that return have had theirs from
    // menu_change or menu_set_open, or have changed nothing.
    switch (it->type) {
    case MI_CHOICE:
    case MI_SLOT:
        menu_change(+1);
        return;
    case MI_BUTTON:
        // From here menu_value shows the prompt on this row and menu_key accepts only Escape. The
        // message counts players from 1: button 8 gives 8 / 6 + 1 = 2.
        g_menu_capture = g_menu_sel;
        snprintf(s_msg, sizeof s_msg, tr(S_PRESS_PAD_BUTTON), it->extra / 6 + 1);
        break;
    case MI_ACTION:
        switch (it->extra) {
        case ACT_RESTORE_BUTTONS:
            for (int p = 0; p < 2; p++) memcpy(g_padbtn[p], g_padbtn_def, sizeof g_padbtn[p]);
            break;
        case ACT_CLOSE:
            menu_set_open(0);
            return; // closing redraws
        case ACT_QUIT:
            if (g_menu_host.quit) g_menu_host.quit();
            break;
        case ACT_OPEN_ART_FOLDER:
            if (g_menu_host.set_fullscreen && g_fullscreen) g_menu_host.set_fullscreen(0);
            if (g_menu_host.open_art_folder) g_menu_host.open_art_folder();
            menu_set_open(0);
            return;
        case ACT_RESTART:
            // The request goes out before the menu closes; closing then ends the hold, so that the
            // game can run on.
            if (g_menu_host.restart) g_menu_host.restart();
            menu_set_open(0);
            return;
        case ACT_IMPORT_3DO:
            if (g_menu_host.import3do) g_menu_host.import3do();
            break;
        case ACT_RECORD:
            // Taken before the request, which may change the answer; menu_replays_done needs the
            // earlier state to tell a saved recording from one that never started.
            s_was_recording = recording();
            if (g_menu_host.replay_record) g_menu_host.replay_record();
            if (!s_was_recording) { // it starts at the next frame hook, the game running, the menu closed
                menu_set_open(0);
                return;
            }
            break;
        case ACT_STATE_SAVE:
        case ACT_STATE_LOAD: {
            int save = it->extra == ACT_STATE_SAVE, slot = menu_state_slot();
            // The message is set before the host is asked, so a result reported during the call
            // replaces it and is not overwritten by it.
            snprintf(s_msg, sizeof s_msg, tr(save ? S_SAVING_INTO_SLOT : S_LOADING_FROM_SLOT), slot);
            if (void (*ask)(int) = save ? g_menu_host.state_save : g_menu_host.state_load) ask(slot);
            break;
        }
        }
        break;
    case MI_REPLAY:
        play_replay();
        break;
    default:
        return; // headers and percentages: nothing, not even a redraw
    }
    menu_redraw();
}

// Only an exact mask has a name: 0 gives "-", 0x1000 gives "A", and two buttons together, such as
// 0x1100, give "?".
const char *pad_button_name(uint32_t mask) {
    static const struct {
        uint32_t mask;
        const char *name;
    } k[] = {{0, "-"},      {0x40, "L3"},  {0x80, "R3"},  {0x100, "LB"},   {0x200, "RB"},  {0x1000, "A"},
             {0x2000, "B"}, {0x4000, "X"}, {0x8000, "Y"}, {0x10000, "LT"}, {0x20000, "RT"}};
    for (const auto &e : k)
        if (e.mask == mask) return e.name;
    return "?";
}

void menu_value(const MenuItem *it, char *buf, int n) {
    // With no room at all, not even the terminating zero may be written. Rows that have no value
    // leave the text empty.
    if (n <= 0) return;
    buf[0] = 0;
    switch (it->type) {
    case MI_CHOICE: {
        int v = *it->value;
        // A setting out of range shows the first name but is not corrected. A filter value of 9
        // among 4 reads as entry 0, and the next step up makes it (1 + 9) % 4 = 2.
        const char *s = (it->count > 0) ? it->names[(v >= 0 && v < it->count) ? v : 0] : nullptr;
        snprintf(buf, n, "%s", s ? s : "");
        break;
    }
    case MI_PERCENT:
        snprintf(buf, n, "%d%%", *it->value);
        break;
    case MI_SLOT:
        slot_value(buf, n);
        break;
    case MI_REPLAY: {
        int v = *it->value;
        snprintf(buf, n, "%s", it->count > 0 ? it->names[v >= 0 && v < it->count ? v : 0] : tr(S_NO_REPLAYS));
        break;
    }
    case MI_BUTTON: {
        int slot = it->extra;
        // Compares addresses, so the prompt appears only when the caller passes the row inside
        // g_items, not a copy of it.
        if (g_menu_capture >= 0 && g_menu_capture == g_menu_sel && it == &g_items[g_menu_sel])
            snprintf(buf, n, "%s", tr(S_PRESS_A_BUTTON));
        else if (slot >= 0 && slot < 12)
            snprintf(buf, n, "%s", pad_button_name(g_padbtn[slot / 6][slot % 6]));
        break;
    }
    default:
        break;
    }
}

void menu_key(int vk, int sys, int repeat, int shift) {
    // While a button is awaited, Escape ends the wait and leaves the menu open; every other key is
    // swallowed, so the selection cannot move off the waiting row.
    if (g_menu_capture >= 0) {
        if (vk == MK_ESCAPE) {
            g_menu_capture = -1;
            s_msg[0] = 0;
            menu_redraw();
        }
        return;
    }
    switch (vk) {
    case MK_ESCAPE:
        menu_set_open(0);
        break;
    case MK_TAB:
        menu_tab(shift ? -1 : +1);
        break;
    case MK_PRIOR:
        menu_tab(-1);
        break;
    case MK_NEXT:
        menu_tab(+1);
        break;
    case MK_UP:
        menu_move(-1);
        break;
    case MK_DOWN:
        menu_move(+1);
        break;
    case MK_LEFT:
        menu_change(-1);
        break;
    case MK_RIGHT:
        menu_change(+1);
        break;
    case MK_RETURN:
        // The first Alt+Enter belongs to the window (full screen); only its repeats reach here.
        if (!sys || repeat) menu_activate();
        break;
    case MK_SPACE:
        menu_activate();
        break;
    }
}
