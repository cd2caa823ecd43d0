// The character-select shortcuts, on a fake game image: what they write into game memory when
// a player holds the pad button, and when they leave the game alone.
#include <windows.h>
#include "machine/guest.h"
#include "game/profiles.h"
#include "base/config.h"
#include "shell/pad.h"
#include "shell/shortcuts_win32.h"
#include "shell/window_win32.h"
#include <gtest/gtest.h>
#include <string.h>

namespace {

uint8_t mem[0x1000];
GameProfile prof;

void fake_game() {
    memset(mem, 0, sizeof mem);
    g_base = mem;
    g_size = sizeof mem;
    prof.cursor_char_var = 0x100100;
    prof.code_timer_var = 0x100200;
    prof.code_step_var = 0x100210;
    prof.select_state_var = 0x100300;
    prof.super_table = 0x100400;
    prof.char_edition_var = 0x100500;
    V = &prof;
    g_hwnd = (HWND)(uintptr_t)1; // never the foreground window: only the pad flags count
    for (int p = 0; p < 2; p++) {
        g_morvath_hold[p] = 0;
        g_super_hold[p] = 0;
    }
}
template <class T> T get(uint32_t a) {
    T v;
    memcpy(&v, GA(a), sizeof v);
    return v;
}
template <class T> void put(uint32_t a, T v) {
    memcpy(GA(a), &v, sizeof v);
}

TEST(Shortcuts, HiddenCharacterCodeIsCompletedForThePlayerHoldingTheButton) {
    fake_game();
    g_morvath_easy = 1;
    put<int32_t>(prof.cursor_char_var, 0);     // player 1 on character 0
    put<int32_t>(prof.cursor_char_var + 4, 0); // player 2 too, but not holding
    put<uint16_t>(prof.code_step_var, 3);
    g_morvath_hold[0] = 1;
    shortcuts_pass();
    EXPECT_EQ(get<uint16_t>(prof.code_step_var), 9);
    EXPECT_EQ(get<uint16_t>(prof.code_timer_var), 0x500);
    EXPECT_EQ(get<uint16_t>(prof.code_step_var + 2), 0);
    EXPECT_EQ(get<uint16_t>(prof.code_timer_var + 2), 0);
    // Another character under the cursor, or the setting off: nothing.
    fake_game();
    put<int32_t>(prof.cursor_char_var, 4);
    g_morvath_hold[0] = 1;
    shortcuts_pass();
    EXPECT_EQ(get<uint16_t>(prof.code_step_var), 0);
    fake_game();
    g_morvath_easy = 0;
    g_morvath_hold[0] = 1;
    shortcuts_pass();
    EXPECT_EQ(get<uint16_t>(prof.code_step_var), 0);
}

TEST(Shortcuts, OlderEditionCharacterIsSelected) {
    fake_game();
    g_super_easy = 1;
    static const uint8_t entry[5] = {0x11, 0x22, 0x33, 0x44, 0xF5};
    memcpy(GA(prof.super_table + 5 * 6), entry, 5);
    put<int32_t>(prof.cursor_char_var + 4, 6); // player 2 on character 6
    put<uint16_t>(prof.select_state_var + 2, 2);
    g_super_hold[1] = 1;
    shortcuts_pass();
    uint32_t blk = prof.select_state_var + 12;
    const uint16_t want[5] = {0x11, 0x22, 0x33, 0x44, 0xF5}; // widened, not sign-extended
    for (int i = 0; i < 5; i++) EXPECT_EQ(get<uint16_t>(blk + 14 + 2 * i), want[i]) << i;
    EXPECT_EQ(get<uint16_t>(blk + 24), 16);
    EXPECT_EQ(get<uint16_t>(prof.select_state_var + 2), 7);
    // Already selected (state 7), no selection yet (0), or the older edition chosen: nothing.
    for (uint16_t state : {0, 7}) {
        fake_game();
        put<int32_t>(prof.cursor_char_var, 6);
        put<uint16_t>(prof.select_state_var, state);
        g_super_hold[0] = 1;
        shortcuts_pass();
        EXPECT_EQ(get<uint16_t>(prof.select_state_var + 24), 0) << state;
    }
    fake_game();
    put<int32_t>(prof.cursor_char_var, 6);
    put<uint16_t>(prof.select_state_var, 2);
    put<uint16_t>(prof.char_edition_var, 8);
    g_super_hold[0] = 1;
    shortcuts_pass();
    EXPECT_EQ(get<uint16_t>(prof.select_state_var), 2);
}

} // namespace
