// The options menu model: the tabs as built, moving, switching tabs, changing values,
// activating items, opening and closing, and the keyboard table, with a host that records what
// the menu asked of the loader.
#include "shell/pad.h"
#include "base/config.h"
#include "base/version.h"
#include "shell/menu.h"
#include "shell/menu_private.h"
#include "tests/common/logstub.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <string>
#include <vector>

namespace {

// The host callbacks below append a line here, so a test can compare both what the menu asked for
// and in which order. The fixture installs them in g_menu_host and empties the record; a test then
// builds a tab, drives the menu through its functions or key codes, and checks the record, the
// globals and the item texts. Opening and building can record entries too, so tests clear the
// record just before the step they measure.
std::vector<std::string> calls;
// fs_arg keeps the last argument of h_fullscreen, with -1 for no call yet. midi and have3do are
// the answers that h_midi and h_3do give, so a test sets them before it builds the tab.
int fs_arg = -1, midi, have3do;

// The stored value matters to the next toggle: after a call with 1, activating the Display item
// has to arrive here with 0.
void h_fullscreen(int on) {
    fs_arg = on;
    g_fullscreen = on; // as the window's set_fullscreen stores it itself
    calls.push_back("fullscreen " + std::to_string(on));
}
int h_save() {
    calls.push_back("save");
    return 1;
}
void h_art_load() {
    calls.push_back("art_load");
}
void h_clear_keys() {
    calls.push_back("clear_keys");
}
void h_quit() {
    calls.push_back("quit");
}
void h_restart() {
    calls.push_back("restart");
}
void h_open_folder() {
    calls.push_back("open_folder");
}
void h_import() {
    calls.push_back("import3do");
}
const char *h_version() {
    return "1.6 (official patches 1.5 + 1.6)";
}
int h_midi() {
    return midi;
}
int h_3do() {
    return have3do;
}
void h_music(int open) {
    // the music learns of the change once the menu's state says it
    calls.push_back("music " + std::to_string(open) + " open " + std::to_string(menu_is_open()));
}

// Saves the settings its tests change and puts them back, since they are globals shared with other
// tests in the same program. The remaining state, such as the capture, the message and the button
// masks, is set afresh before each test instead.
struct Menu : ::testing::Test {
    int saved_vid[VID_COUNT], saved_size, saved_sfx, saved_lang, saved_mode;
    void SetUp() override {
        memcpy(saved_vid, g_vid, sizeof g_vid);
        saved_size = g_game_size;
        saved_sfx = g_sfx_vol;
        saved_lang = g_lang;
        saved_mode = g_music_mode;
        calls.clear();
        log_clear();
        fs_arg = -1;
        midi = 1;
        have3do = 0;
        // The initialiser is positional, so its order has to follow the fields of the host
        // structure. The save state and replay callbacks start out null; tests that need them
        // assign them by name afterwards.
        g_menu_host = {h_fullscreen, h_save,    h_art_load, h_clear_keys, h_quit,  h_restart, h_open_folder,
                       h_import,     h_version, h_midi,     h_3do,        h_music, nullptr,   nullptr,
                       nullptr,      nullptr,   nullptr,    nullptr,      nullptr, nullptr,   nullptr};
        menu_force_open(0);
        g_menu_capture = -1;
        menu_set_message("");
        g_fullscreen = 0;
        g_lang = 1;
        pad_reset();
        // Captures and the restore item write to these masks, so both players start each test from
        // the default buttons.
        for (int p = 0; p < 2; p++) memcpy(g_padbtn[p], g_padbtn_def, sizeof g_padbtn[p]);
    }
    void TearDown() override {
        memcpy(g_vid, saved_vid, sizeof g_vid);
        g_game_size = saved_size;
        g_sfx_vol = saved_sfx;
        g_lang = saved_lang;
        g_music_mode = saved_mode;
        menu_force_open(0);
        g_menu_host = {};
    }
    // Writes the tab and selection straight into the globals and then rebuilds, because g_items
    // holds the rows of one tab at a time. The build may move the selection: asking for row 0 of
    // the Game tab ends on row 1, as row 0 is a header.
    void on_tab(int tab, int sel) {
        g_menu_tab = tab;
        g_menu_sel = sel;
        g_menu_top = 0;
        menu_build();
    }
    // The text is made from the setting as it is now, so a test can write a variable and read the
    // new text without rebuilding the tab.
    std::string value(int i) {
        char b[96];
        menu_value(&g_items[i], b, sizeof b);
        return b;
    }
};

TEST_F(Menu, EveryTabHasItsItemsInOrder) {
    // Taken from zndrx_version() at run time, so a new version number does not break the expected
    // label.
    const std::string about = std::string("ZNDRX ") + zndrx_version(); // the System tab's About line
    // The last row passes the bare number 9 as a tab and expects the same list as for System.
    struct {
        int tab;
        std::vector<std::string> labels;
    } tabs[] = {
        {TAB_VIDEO,
         {"Display", "Aspect ratio", "Filter", "Scanline strength", "Curvature (CRT)", "Phosphor mask (CRT)",
          "Glow (CRT)", "Vignette (CRT)", "Vertical sync", "Frame limiter", "Frame delay"}},
        {TAB_ARTWORK, {"Image", "Fit", "Game size", "Move list panels", "Open the artwork folder"}},
        {TAB_AUDIO,
         {"Music (after restart)", "Music volume", "Effects volume", "Import the 3DO soundtrack..."}},
        {TAB_GAME,
         {"SAVE STATES", "Slot", "Save into slot 1", "Load from slot 1", "REPLAYS",
          "Start recording (Shift+F9)", "Play"}},
        {TAB_CHEATS, {"Morvath", "Super characters"}},
        {TAB_CONTROLS,
         {"PLAYER 1 GAMEPAD", "Light punch", "Medium punch", "Heavy punch", "Light kick", "Medium kick",
          "Heavy kick", "PLAYER 2 GAMEPAD", "Light punch", "Medium punch", "Heavy punch", "Light kick",
          "Medium kick", "Heavy kick", "Restore default buttons"}},
        {TAB_SYSTEM,
         {"Language", "Skip start logos", "Boss names", "Close (F1)", "Restart the game", "Quit game",
          about}},
        {9,
         {"Language", "Skip start logos", "Boss names", "Close (F1)", "Restart the game", "Quit game",
          about}},
    };
    for (auto &t : tabs) {
        on_tab(t.tab, 1);
        // Has to stop the test when it fails, because the loop after it runs to g_nitems and would
        // read past the end of a shorter list of labels.
        ASSERT_EQ(g_nitems, (int)t.labels.size()) << t.tab;
        for (int i = 0; i < g_nitems; i++) EXPECT_EQ(g_items[i].label, t.labels[i]) << t.tab << " " << i;
    }
    on_tab(TAB_CONTROLS, 1);
    // The extra field numbers the buttons of both players in one run, as player * 6 + button, and
    // headers are not counted. Row 4 is player 1's light kick, button 3; row 13 is player 2's
    // heavy kick, 1 * 6 + 5 = 11.
    EXPECT_EQ(g_items[4].type, MI_BUTTON);
    EXPECT_EQ(g_items[4].extra, 3);
    EXPECT_EQ(g_items[13].extra, 11);
    on_tab(TAB_VIDEO, 0);
    EXPECT_EQ(value(0), "Window");
    EXPECT_EQ(value(3), std::to_string(g_vid[VID_SCANLINE]) + "%");
}

TEST_F(Menu, MusicChoicesFollowTheBuildAndTheImport) {
    g_music_mode = 2;
    on_tab(TAB_AUDIO, 0);
    EXPECT_EQ(g_music_nopts, 4);
    EXPECT_EQ(g_music_sel, 2);
    EXPECT_EQ(value(0), "FM (OPL2)");
    EXPECT_STREQ(g_items[0].names[3], "3DO (import first)");
    // The 3DO entry can be chosen even while h_3do answers 0; only its name tells the player to
    // import first.
    menu_change(+1);
    EXPECT_EQ(g_music_mode, 3);
    midi = 0; // a build without MIDI: CD audio and the 3DO entry only
    have3do = 1;
    g_music_mode = 2; // a mode this build cannot offer: the first choice is shown
    on_tab(TAB_AUDIO, 0);
    EXPECT_EQ(g_music_nopts, 2);
    EXPECT_EQ(g_music_sel, 0);
    EXPECT_EQ(value(0), "CD audio");
    // With two choices, the position in the list and the stored mode are different numbers. Left
    // from position 0 wraps to position 1, the 3DO entry, and what is stored is its mode 3, not 1.
    menu_change(-1);
    EXPECT_EQ(value(0), "3DO");
    EXPECT_EQ(g_music_mode, 3);
}

TEST_F(Menu, DisplayLeftInAWindowGoesFullScreenAtOnce) {
    on_tab(TAB_VIDEO, 0);
    // Left from Window wraps round to Fullscreen, and the host is called during the change itself,
    // not when the menu closes.
    menu_change(-1);
    EXPECT_EQ(fs_arg, 1);
    EXPECT_EQ(value(0), "Fullscreen");
    menu_activate(); // a choice activated is changed by one
    EXPECT_EQ(fs_arg, 0);
}

TEST_F(Menu, PercentagesKeepTheirBoundsAndTheEffectsGain) {
    // The game size moves in steps of 5 between 40 and 100: from 95, two steps up give 100 and
    // stay there, and three steps down from 100 give 85. The effects volume moves in steps of 10,
    // so 5 less one step stops at 0 instead of going to -5.
    struct {
        int tab, sel, *var, start, dir, times, want;
    } cases[] = {
        {TAB_ARTWORK, 2, &g_game_size, 40, -1, 1, 40},  {TAB_ARTWORK, 2, &g_game_size, 95, +1, 2, 100},
        {TAB_ARTWORK, 2, &g_game_size, 100, -1, 3, 85}, {TAB_AUDIO, 2, &g_sfx_vol, 100, +1, 1, 100},
        {TAB_AUDIO, 2, &g_sfx_vol, 5, -1, 1, 0},        {TAB_VIDEO, 3, &g_vid[VID_SCANLINE], 60, +1, 3, 90},
    };
    for (auto &c : cases) {
        // The start value is written after the build, so menu_change has to work from the variable
        // itself and not from a copy made when the tab was built.
        on_tab(c.tab, c.sel);
        *c.var = c.start;
        for (int i = 0; i < c.times; i++) menu_change(c.dir);
        EXPECT_EQ(*c.var, c.want) << c.tab << " " << c.start;
    }
    on_tab(TAB_AUDIO, 2);
    g_sfx_vol = 100;
    // The direct write to g_sfx_vol leaves the gain alone. The volume is already at its maximum,
    // yet this change still has to bring the gain to match it.
    menu_change(+1);
    EXPECT_EQ(g_sfx_gain, 256);
    menu_change(-1);
    // The gain is in 256ths and the division drops the remainder: 90 * 256 / 100 = 23040 / 100 =
    // 230.
    EXPECT_EQ(g_sfx_gain, 90 * 256 / 100);
    menu_activate(); // nothing for a percentage
    EXPECT_EQ(g_sfx_vol, 90);
}

TEST_F(Menu, ChoicesWrapBothWaysEvenFromAValueOutOfRange) {
    on_tab(TAB_VIDEO, 2);
    g_vid[VID_FILTER] = 0;
    menu_change(-1);
    EXPECT_EQ(g_vid[VID_FILTER], 3);
    menu_change(+1);
    EXPECT_EQ(g_vid[VID_FILTER], 0);
    g_vid[VID_FILTER] = -7;
    EXPECT_EQ(value(2), "Sharp"); // shown as the first name
    // In C++ the remainder of a negative number is not positive: -7 + 1 = -6, and -6 % 4 is -2,
    // which would index before the first name. The test asks only for a result from 0 to 3, not
    // for a particular filter.
    menu_change(+1);
    EXPECT_GE(g_vid[VID_FILTER], 0);
    EXPECT_LT(g_vid[VID_FILTER], 4);
}

TEST_F(Menu, ControlsTabSkipsItsHeadersBothWays) {
    on_tab(TAB_VIDEO, 5);
    // The tab is changed without a rebuild, so menu_tab has to start from g_menu_tab and build the
    // next tab's rows itself. Row 0 there is a header, which is why the selection lands on 1.
    g_menu_tab = TAB_CHEATS;
    menu_tab(+1);
    EXPECT_EQ(g_menu_tab, TAB_CONTROLS);
    EXPECT_EQ(g_menu_sel, 1);
    EXPECT_STREQ(g_items[g_menu_sel].label, "Light punch");
    // Going up from row 1 meets the header at row 0, passes over it and wraps to the last row, 14.
    menu_move(-1);
    EXPECT_STREQ(g_items[g_menu_sel].label, "Restore default buttons");
    menu_move(+1);
    EXPECT_EQ(g_menu_sel, 1);
    g_menu_sel = 6;
    menu_move(+1); // over the player 2 header
    EXPECT_EQ(g_menu_sel, 8);
    g_menu_tab = 0;
    menu_tab(-1); // wraps to System
    EXPECT_EQ(g_menu_tab, TAB_SYSTEM);
    menu_tab(+1);
    EXPECT_EQ(g_menu_tab, TAB_VIDEO);
}

TEST_F(Menu, ButtonItemsNameTheirMasksAndCaptureWaitsForAButton) {
    on_tab(TAB_CONTROLS, 3);
    EXPECT_EQ(value(1), "X");
    EXPECT_EQ(value(3), "RB");
    EXPECT_EQ(value(6), "RT");
    // Row 2 is player 1's medium punch, index 1 in the masks, since row 0 is the header. An empty
    // mask reads as a dash, and 0x3000, which has two bits set, reads as a question mark.
    g_padbtn[0][1] = 0;
    EXPECT_EQ(value(2), "-");
    g_padbtn[0][1] = 0x3000;
    EXPECT_EQ(value(2), "?");
    menu_activate();
    // The capture holds the row number in g_items, not the button number: heavy punch is row 3 but
    // button 2. The value -1 means that no capture is waiting.
    EXPECT_EQ(g_menu_capture, 3);
    EXPECT_STREQ(menu_message(), "Press the button on player 1's gamepad (Esc cancels)");
    EXPECT_EQ(value(3), "press a button...");
    EXPECT_EQ(value(4), "A"); // only the capturing item says so
    g_menu_sel = 14;
    menu_activate(); // restore default buttons
    for (int p = 0; p < 2; p++)
        for (int b = 0; b < 6; b++) EXPECT_EQ(g_padbtn[p][b], g_padbtn_def[b]);
}

TEST_F(Menu, CapturingHeavyPunchWithTheButtonOfLightKickSwapsThem) {
    menu_force_open(1);
    on_tab(TAB_CONTROLS, 3);
    menu_activate();
    // By default heavy punch (index 2) is RB and light kick (index 3) is A. Giving A to heavy
    // punch hands RB to light kick, so no two actions share a button and none is left without one.
    pad_route(0, PAD_A);
    EXPECT_EQ(g_padbtn[0][2], PAD_A);
    EXPECT_EQ(g_padbtn[0][3], PAD_RB);
    EXPECT_EQ(g_menu_capture, -1);
}

TEST_F(Menu, LanguageRelabelsEverythingButKeepsAStatusMessage) {
    on_tab(TAB_SYSTEM, 0);
    menu_set_message("status in English");
    // menu_change has to rebuild the rows by itself here, as the new labels are read without
    // another on_tab. The message is kept as the text it was set with and is not translated.
    menu_change(+1); // English -> Portuguese
    EXPECT_EQ(g_lang, 2);
    EXPECT_STREQ(g_items[0].label, "Idioma");
    EXPECT_EQ(value(0), "Português");
    EXPECT_EQ(value(1), "Sim");
    EXPECT_STREQ(menu_message(), "status in English");
    // The languages are numbered 0 Italian, 1 English, 2 Portuguese and 3 Spanish, so two more
    // steps from 2 go to 3 and then wrap to 0.
    menu_change(+1);
    menu_change(+1); // Spanish, then Italian
    EXPECT_EQ(g_lang, 0);
    EXPECT_STREQ(g_items[5].label, "Esci dal gioco");
    on_tab(TAB_VIDEO, 0);
    EXPECT_EQ(value(0), "Finestra");
}

TEST_F(Menu, OpeningAndClosing) {
    g_menu_tab = TAB_AUDIO;
    g_menu_sel = 2;
    // A waiting capture and a held pad key are planted before opening, to show that opening drops
    // both.
    g_menu_capture = 3;
    g_pad_shadow[5] = 1;
    menu_set_open(1);
    EXPECT_EQ(menu_is_open(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"clear_keys", "music 1 open 1"}));
    EXPECT_EQ(g_menu_capture, -1);
    EXPECT_EQ(g_pad_shadow[5], 0);
    // The log lines are Italian although g_lang is 1, English: the log does not follow the menu's
    // language.
    EXPECT_EQ(log_text(), "menu aperto\n");
    menu_set_open(1); // already open: nothing
    EXPECT_EQ(calls.size(), 2u);
    menu_set_open(0);
    EXPECT_EQ(menu_is_open(), 0);
    // Closing releases the keys, saves the settings and tells the music last, when menu_is_open()
    // already gives 0. The record still holds the two entries from opening.
    EXPECT_EQ(calls, (std::vector<std::string>{"clear_keys", "music 1 open 1", "clear_keys", "save",
                                               "music 0 open 0"}));
    EXPECT_EQ(log_text(), "menu aperto\nmenu chiuso\n");
    // The tab and the selection survive.
    EXPECT_EQ(g_menu_tab, TAB_AUDIO);
    EXPECT_EQ(g_menu_sel, 2);
}

TEST_F(Menu, Actions) {
    // The order inside each list counts: the restart and the folder are asked for before the menu
    // closes. Quitting and importing leave the menu open, so nothing is saved or released by the
    // activation.
    struct {
        int tab, sel;
        std::vector<std::string> want;
        int open_after;
    } cases[] = {
        {TAB_SYSTEM, 3, {"clear_keys", "save", "music 0 open 0"}, 0},
        {TAB_SYSTEM, 4, {"restart", "clear_keys", "save", "music 0 open 0"}, 0},
        {TAB_SYSTEM, 5, {"quit"}, 1},
        {TAB_ARTWORK, 4, {"open_folder", "clear_keys", "save", "music 0 open 0"}, 0},
        {TAB_AUDIO, 3, {"import3do"}, 1},
    };
    for (auto &c : cases) {
        g_menu_tab = c.tab;
        g_menu_sel = c.sel;
        // Only the tab and row numbers were set, so opening has to build the rows that
        // menu_activate then uses.
        menu_set_open(1);
        calls.clear();
        menu_activate();
        EXPECT_EQ(calls, c.want) << c.tab << " " << c.sel;
        EXPECT_EQ(menu_is_open(), c.open_after) << c.tab << " " << c.sel;
        // Needed after the cases that stay open: opening an open menu does nothing, so the next
        // case would run on the rows of this one.
        menu_set_open(0);
    }
    // The artwork folder is opened in a window: full screen is left first.
    g_fullscreen = 1;
    g_menu_tab = TAB_ARTWORK;
    g_menu_sel = 4;
    menu_set_open(1);
    calls.clear();
    menu_activate();
    EXPECT_EQ(calls[0], "fullscreen 0");
}

TEST_F(Menu, KeyboardTable) {
    g_menu_tab = TAB_VIDEO;
    g_menu_sel = 1;
    menu_set_open(1);
    // The rows run as one sequence, each starting where the one before left off. An auto-repeated
    // Up still moves, switching tabs puts the selection back to 0, Page Up from Video wraps to
    // System, and a letter does nothing.
    struct {
        int vk, sys, repeat, shift;
        int tab, sel;
    } keys[] = {
        {MK_DOWN, 0, 0, 0, TAB_VIDEO, 2},   {MK_UP, 0, 1, 0, TAB_VIDEO, 1},
        {MK_TAB, 0, 0, 0, TAB_ARTWORK, 0},  {MK_TAB, 0, 0, 1, TAB_VIDEO, 0},
        {MK_NEXT, 0, 0, 0, TAB_ARTWORK, 0}, {MK_PRIOR, 0, 0, 0, TAB_VIDEO, 0},
        {MK_PRIOR, 0, 0, 0, TAB_SYSTEM, 0}, {'A', 0, 0, 0, TAB_SYSTEM, 0},
    };
    for (auto &k : keys) {
        menu_key(k.vk, k.sys, k.repeat, k.shift);
        EXPECT_EQ(g_menu_tab, k.tab) << k.vk;
        EXPECT_EQ(g_menu_sel, k.sel) << k.vk;
    }
    // Left / Right change, Enter and Space activate; the first Alt+Enter is the window's.
    g_menu_tab = TAB_VIDEO;
    g_menu_sel = 2;
    menu_build();
    g_vid[VID_FILTER] = 0;
    menu_key(MK_RIGHT, 0, 0, 0);
    menu_key(MK_RETURN, 0, 0, 0);
    menu_key(MK_SPACE, 0, 0, 0);
    // Three steps from 0, one for each key: Right gives 1, Enter 2 and Space 3.
    EXPECT_EQ(g_vid[VID_FILTER], 3);
    menu_key(MK_RETURN, 1, 0, 0);
    EXPECT_EQ(g_vid[VID_FILTER], 3);
    // With the repeat flag set, Alt+Enter counts as an ordinary activation, and the filter wraps
    // from 3 to 0.
    menu_key(MK_RETURN, 1, 1, 0);
    EXPECT_EQ(g_vid[VID_FILTER], 0);
    menu_key(MK_LEFT, 0, 0, 0);
    EXPECT_EQ(g_vid[VID_FILTER], 3);
}

TEST_F(Menu, EscDuringACaptureCancelsItAndASecondEscCloses) {
    g_menu_tab = TAB_CONTROLS;
    g_menu_sel = 2;
    menu_set_open(1);
    menu_key(MK_RETURN, 0, 0, 0);
    // Has to stop the test when it fails: without a waiting capture, Down would move the selection
    // and the first Esc would close the menu.
    ASSERT_EQ(g_menu_capture, 2);
    menu_key(MK_DOWN, 0, 0, 0); // navigation waits while a capture does
    EXPECT_EQ(g_menu_sel, 2);
    menu_key(MK_ESCAPE, 0, 0, 0);
    EXPECT_EQ(g_menu_capture, -1);
    EXPECT_EQ(menu_message()[0], 0);
    EXPECT_EQ(menu_is_open(), 1);
    menu_key(MK_ESCAPE, 0, 0, 0);
    EXPECT_EQ(menu_is_open(), 0);
}

// The host's save states: a chosen slot, four views (slot 2 a state, slot 3 refused), the asks.
// Local time as UTC (1) or the machine's again (0), for the dates the menu shows.
void local_time_utc(int on) {
    // The strings are static because putenv may keep the pointer it is given instead of copying
    // the text, so they have to outlive this call.
    static char utc[] = "TZ=UTC", none[] = "TZ=";
    putenv(on ? utc : none);
    // Makes the C library read TZ again, so that later conversions to local time use the new zone.
    tzset();
}

int h_slot = 1;
int h_state_slot() {
    return h_slot;
}
void h_set_slot(int slot) {
    h_slot = slot;
    calls.push_back("slot " + std::to_string(slot));
}
// The array is indexed by slot - 1, so v[1] is slot 2 and v[2] is slot 3. Slots 1 and 4 are not
// written and are expected to read as empty, so the menu has to pass in views already marked that
// way. The recorded line lets tests count how often the slots are read.
void h_views(StateSlotView *v) {
    calls.push_back("views");
    v[1].error = StateError::ok;
    v[1].info.time = 1800000000; // 2027-01-15 08:00:00 UTC
    v[1].has_thumb = 1;
    v[2].error = StateError::format;
}
void h_state_save(int slot) {
    calls.push_back("state save " + std::to_string(slot));
}
void h_state_load(int slot) {
    calls.push_back("state load " + std::to_string(slot));
}

TEST_F(Menu, GameTabPicksTheSlotShowsItAndAsksTheHostToSaveAndLoad) {
    local_time_utc(1);
    h_slot = 1;
    g_menu_host.state_slot = h_state_slot;
    g_menu_host.state_set_slot = h_set_slot;
    g_menu_host.state_views = h_views;
    g_menu_host.state_save = h_state_save;
    g_menu_host.state_load = h_state_load;
    menu_force_open(1);
    on_tab(TAB_GAME, 0);
    EXPECT_EQ(g_menu_sel, 1); // the header is passed over
    EXPECT_EQ(g_items[1].type, MI_SLOT);
    // menu_force_open adds nothing to the record, unlike menu_set_open, and one build reads the
    // slots once.
    EXPECT_EQ(calls, (std::vector<std::string>{"views"}));
    // Each step starts from the slot the one before chose, beginning at slot 1. The save and load
    // labels carry the slot number, so they have to change with every step and not only when the
    // tab is opened.
    struct {
        int key;
        std::string value, save, load;
    } steps[] = {
        {MK_RIGHT, "2: 2027-01-15 08:00:00", "Save into slot 2", "Load from slot 2"},
        {MK_RIGHT, "3: refused (another format version)", "Save into slot 3", "Load from slot 3"},
        {MK_RIGHT, "4: empty", "Save into slot 4", "Load from slot 4"},
        {MK_RIGHT, "1: empty", "Save into slot 1", "Load from slot 1"}, // wraps
        {MK_LEFT, "4: empty", "Save into slot 4", "Load from slot 4"},
        {MK_RETURN, "1: empty", "Save into slot 1", "Load from slot 1"}, // Enter steps as Right does
    };
    for (const auto &st : steps) {
        menu_key(st.key, 0, 0, 0);
        EXPECT_EQ(value(1), st.value);
        EXPECT_EQ(g_items[2].label, st.save);
        EXPECT_EQ(g_items[3].label, st.load);
    }
    EXPECT_EQ(h_slot, 1);
    menu_key(MK_LEFT, 0, 0, 0);
    menu_key(MK_LEFT, 0, 0, 0); // slot 3
    calls.clear();
    menu_key(MK_DOWN, 0, 0, 0);
    menu_key(MK_RETURN, 0, 0, 0);
    EXPECT_STREQ(menu_message(), "Saving into slot 3...");
    menu_key(MK_DOWN, 0, 0, 0);
    // Slot 3 is marked as refused, yet the menu passes the load on: whether a state can be loaded
    // is for the host to decide.
    menu_key(MK_RETURN, 0, 0, 0);
    EXPECT_STREQ(menu_message(), "Loading slot 3...");
    // No "views" entry appears, as asking for a save or load does not read the slots again. That
    // happens when menu_states_done reports the outcome.
    EXPECT_EQ(calls, (std::vector<std::string>{"state save 3", "state load 3"}));
    // The outcome: the state module's line without its detail for the log, the slots read again.
    calls.clear();
    // The shown text ends before the opening bracket and gets a capital first letter: "slot 3
    // saved, frame 812 (44012 ..." becomes "Slot 3 saved, frame 812". A line without a bracket is
    // kept whole.
    struct {
        const char *line, *shown;
    } outcomes[] = {
        {"slot 3 saved, frame 812 (44012 bytes on disk, 3.1 ms on the worker)", "Slot 3 saved, frame 812"},
        {"slot 3 refused: another format version (9, this loader reads 2)",
         "Slot 3 refused: another format version"},
        {"slot 3 is empty", "Slot 3 is empty"},
    };
    for (const auto &o : outcomes) {
        menu_states_done(o.line);
        EXPECT_STREQ(menu_message(), o.shown);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"views", "views", "views"}));
    local_time_utc(0);
}

TEST_F(Menu, GameTabWithoutAHostKeepsItsOwnSlotAndShowsEverySlotEmpty) {
    on_tab(TAB_GAME, 1);
    for (int slot = 1; slot <= 4; slot++) EXPECT_EQ(menu_slot_view(slot)->error, StateError::missing);
    // With no callbacks for the slot, the menu has to remember the choice itself, and
    // menu_state_slot() reports it.
    menu_change(+1);
    EXPECT_EQ(menu_state_slot(), 2);
    EXPECT_EQ(value(1), "2: empty");
    g_menu_sel = 2;
    menu_activate(); // nothing to ask: only the line says it
    EXPECT_STREQ(menu_message(), "Saving into slot 2...");
    // The selection is on the save line, which has no value to change, so the slot stays at 2. If
    // this call stepped it to 1, the Left on the slot row below would wrap to 4.
    menu_change(-1);
    g_menu_sel = 1;
    menu_change(-1);
    EXPECT_EQ(menu_state_slot(), 1);
}

// The host's replays: three files, whether it records, what playing one gives.
int h_recording, h_play_ok;
int h_replay_recording() {
    return h_recording;
}
void h_replay_record() {
    calls.push_back("record");
}
// Gives the names newest first, the order the menu shows them in, and returns how many it wrote,
// at most max. Each name has 64 bytes including its terminator.
int h_replay_list(char (*names)[64], int max) {
    static const char *const files[] = {"2027-01-03 18.40.00.zrp", "2027-01-03 18.30.00.zrp", "old.zrp"};
    int n = 0;
    for (const char *f : files)
        if (n < max) snprintf(names[n++], 64, "%s", f);
    return n;
}
// The reason is written only on a refusal, when the return value is 0, and the menu shows it as
// its message.
int h_replay_play(const char *name, char *why, int n) {
    calls.push_back(std::string("play ") + name);
    if (!h_play_ok) snprintf(why, n, "This replay starts from power-on: zndrx.exe --replay FILE");
    return h_play_ok;
}

TEST_F(Menu, GameTabRecordsAndPlaysTheReplaysFolderNewestFirst) {
    h_recording = 0;
    h_play_ok = 0;
    g_menu_host.replay_recording = h_replay_recording;
    g_menu_host.replay_record = h_replay_record;
    g_menu_host.replay_list = h_replay_list;
    g_menu_host.replay_play = h_replay_play;
    menu_force_open(1);
    on_tab(TAB_GAME, 5);
    ASSERT_EQ(g_nitems, 7);
    EXPECT_STREQ(g_items[4].label, "REPLAYS");
    EXPECT_STREQ(g_items[5].label, "Start recording (Shift+F9)");
    EXPECT_STREQ(g_items[6].label, "Play");
    EXPECT_EQ(value(6), "2027-01-03 18.40.00"); // the newest, without its extension
    calls.clear();
    menu_key(MK_RETURN, 0, 0, 0); // a start: the menu closes, the game records from its next frame hook
    EXPECT_EQ(calls[0], "record");
    EXPECT_FALSE(menu_is_open());
    // h_replay_record only notes the call, so the test flips the recording state itself, as a real
    // host would. The label follows at the next build.
    h_recording = 1;
    menu_force_open(1);
    on_tab(TAB_GAME, 5);
    EXPECT_STREQ(g_items[5].label, "Stop recording (Shift+F9)");
    menu_replays_done(); // a stop that found it still recording
    EXPECT_STREQ(menu_message(), "Recording: Shift+F9 or this line stops it");
    calls.clear();
    menu_key(MK_RETURN, 0, 0, 0); // the stop: the menu stays open for its outcome
    EXPECT_TRUE(menu_is_open());
    EXPECT_EQ(calls, (std::vector<std::string>{"record"}));
    h_recording = 0;
    // Has to refresh the rows as well as the message, since the Start label is checked without
    // another build. The name in the message is the first in the host's list, here with its
    // extension.
    menu_replays_done();
    EXPECT_STREQ(menu_message(), "Recording saved: 2027-01-03 18.40.00.zrp");
    EXPECT_STREQ(g_items[5].label, "Start recording (Shift+F9)");
    g_menu_sel = 5;
    // Left and Right pick among the files, both ways round.
    menu_move(+1);
    EXPECT_EQ(g_menu_sel, 6);
    // With three files the pick goes from 0 to 1, 2 and back to 0, and then Left wraps from 0 to
    // 2.
    struct {
        int d;
        const char *shown;
    } picks[] = {{+1, "2027-01-03 18.30.00"}, {+1, "old"}, {+1, "2027-01-03 18.40.00"}, {-1, "old"}};
    for (const auto &p : picks) {
        menu_change(p.d);
        EXPECT_EQ(value(6), p.shown);
    }
    calls.clear();
    menu_key(MK_RETURN, 0, 0, 0); // refused by the host: the menu stays open and says why
    EXPECT_EQ(calls, (std::vector<std::string>{"play old.zrp"}));
    EXPECT_TRUE(menu_is_open());
    EXPECT_STREQ(menu_message(), "This replay starts from power-on: zndrx.exe --replay FILE");
    h_play_ok = 1;
    menu_build(); // the pick stays on its file
    EXPECT_EQ(value(6), "old");
    menu_key(MK_RETURN, 0, 0, 0); // handed over: the menu closes, the replay plays
    EXPECT_FALSE(menu_is_open());
}

TEST_F(Menu, GameTabWithNoReplaysShowsNoneAndPlaysNothing) {
    menu_force_open(1);
    on_tab(TAB_GAME, 6);
    EXPECT_EQ(value(6), "none");
    // The list is empty because no replay callbacks are set. Wrapping by the number of files would
    // be a remainder by zero here, so the change has to do nothing.
    menu_change(+1);
    EXPECT_EQ(value(6), "none");
    menu_activate();
    EXPECT_TRUE(menu_is_open());
    EXPECT_STREQ(menu_message(), "No replays in the replays folder");
}

} // namespace
