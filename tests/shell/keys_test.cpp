// Key routing and the held-key table: which messages reach the game, the window or the menu,
// and that every key the game saw pressed gets its break code.
#include "shell/keys.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// lParam of a key message: scan code, extended bit, previous-state bit, transition bit.
uint32_t lp(uint32_t scan, int ext, int prev, int up) {
    // The low 1 is the repeat count of a single key press. A scan code must fit in 8 bits, or it
    // would spill into the extended bit at 24. For example, lp(0x4D, 1, 0, 0) gives 0x014D0001.
    return 1u | (scan << 16) | (ext ? 1u << 24 : 0) | (prev ? 1u << 30 : 0) | (up ? 1u << 31 : 0);
}

TEST(KeyRoute, Table) {
    // All rows share this table, and the expectations need it to stay empty: "A down" comes before
    // the release with the menu open, which expects KEY_MENU because A is not held.
    HeldKeys none = {};
    struct Case {
        const char *what;
        unsigned msg, vk;
        uint32_t lparam;
        // The rows fill these by position: menu and shift are inputs, route and action are the
        // expected results. All four are int, so a swapped pair would still compile.
        int menu, route, action, shift;
    } cases[] = {
        {"A down", KEY_MSG_DOWN, 'A', lp(0x1E, 0, 0, 0), 0, KEY_GAME, 0, 0},
        {"A repeat", KEY_MSG_DOWN, 'A', lp(0x1E, 0, 1, 0), 0, KEY_DROP, 0, 0},
        {"A up", KEY_MSG_UP, 'A', lp(0x1E, 0, 1, 1), 0, KEY_GAME, 0, 0},
        {"Alt down (Alt+Tab starts here)", KEY_MSG_SYSDOWN, 0x12, lp(0x38, 0, 0, 0), 0, KEY_GAME, 0, 0},
        {"F1", KEY_MSG_DOWN, KEY_VK_F1, lp(0x3B, 0, 0, 0), 0, KEY_MENU, KEY_ACT_MENU_TOGGLE, 0},
        {"F1 with the menu open", KEY_MSG_DOWN, KEY_VK_F1, lp(0x3B, 0, 0, 0), 1, KEY_MENU,
         KEY_ACT_MENU_TOGGLE, 0},
        {"F1 repeat", KEY_MSG_DOWN, KEY_VK_F1, lp(0x3B, 0, 1, 0), 0, KEY_DROP, 0, 0},
        {"F1 up", KEY_MSG_UP, KEY_VK_F1, lp(0x3B, 0, 1, 1), 0, KEY_DROP, 0, 0},
        {"F12", KEY_MSG_DOWN, KEY_VK_F12, lp(0x58, 0, 0, 0), 0, KEY_WINDOW, KEY_ACT_SCREENSHOT, 0},
        {"F12 up", KEY_MSG_UP, KEY_VK_F12, lp(0x58, 0, 1, 1), 0, KEY_DROP, 0, 0},
        {"Alt+Enter", KEY_MSG_SYSDOWN, KEY_VK_RETURN, lp(0x1C, 0, 0, 0), 0, KEY_WINDOW, KEY_ACT_FULLSCREEN,
         0},
        {"Alt+Enter repeat", KEY_MSG_SYSDOWN, KEY_VK_RETURN, lp(0x1C, 0, 1, 0), 0, KEY_DROP, 0, 0},
        {"Alt+Enter up", KEY_MSG_SYSUP, KEY_VK_RETURN, lp(0x1C, 0, 1, 1), 0, KEY_DROP, 0, 0},
        {"Enter alone", KEY_MSG_DOWN, KEY_VK_RETURN, lp(0x1C, 0, 0, 0), 0, KEY_GAME, 0, 0},
        {"Alt+F4", KEY_MSG_SYSDOWN, KEY_VK_F4, lp(0x3E, 0, 0, 0), 0, KEY_WINDOW, KEY_ACT_CLOSE, 0},
        {"Alt+F4 repeat", KEY_MSG_SYSDOWN, KEY_VK_F4, lp(0x3E, 0, 1, 0), 0, KEY_DROP, 0, 0},
        {"Pause", KEY_MSG_DOWN, KEY_VK_PAUSE, lp(0x45, 0, 0, 0), 0, KEY_DROP, 0, 0},
        {"A with the menu open", KEY_MSG_DOWN, 'A', lp(0x1E, 0, 0, 0), 1, KEY_MENU, 0, 0},
        {"release of a key the game does not hold, menu open", KEY_MSG_UP, 'A', lp(0x1E, 0, 1, 1), 1,
         KEY_MENU, 0, 0},
        {"not a key message", 0x102, 'a', lp(0x1E, 0, 0, 0), 0, KEY_DROP, 0, 0},
        {"Shift+F5", KEY_MSG_DOWN, KEY_VK_F5, lp(0x3F, 0, 0, 0), 0, KEY_WINDOW, KEY_ACT_STATE_SAVE, 1},
        {"Shift+F8", KEY_MSG_DOWN, KEY_VK_F8, lp(0x42, 0, 0, 0), 0, KEY_WINDOW, KEY_ACT_STATE_LOAD, 1},
        {"Shift+F5 repeat", KEY_MSG_DOWN, KEY_VK_F5, lp(0x3F, 0, 1, 0), 0, KEY_DROP, 0, 1},
        {"Shift+F8 up", KEY_MSG_UP, KEY_VK_F8, lp(0x42, 0, 1, 1), 0, KEY_DROP, 0, 1},
        {"F5 alone is the game's", KEY_MSG_DOWN, KEY_VK_F5, lp(0x3F, 0, 0, 0), 0, KEY_GAME, 0, 0},
        {"Shift+F5 with the menu open", KEY_MSG_DOWN, KEY_VK_F5, lp(0x3F, 0, 0, 0), 1, KEY_MENU, 0, 1},
        {"Shift+F9", KEY_MSG_DOWN, KEY_VK_F9, lp(0x43, 0, 0, 0), 0, KEY_WINDOW, KEY_ACT_REPLAY_RECORD, 1},
        {"Shift+F9 repeat", KEY_MSG_DOWN, KEY_VK_F9, lp(0x43, 0, 1, 0), 0, KEY_DROP, 0, 1},
        {"Shift+F9 up", KEY_MSG_UP, KEY_VK_F9, lp(0x43, 0, 1, 1), 0, KEY_DROP, 0, 1},
        {"F9 alone is the game's", KEY_MSG_DOWN, KEY_VK_F9, lp(0x43, 0, 0, 0), 0, KEY_GAME, 0, 0},
        {"Shift+A is the game's", KEY_MSG_DOWN, 'A', lp(0x1E, 0, 0, 0), 0, KEY_GAME, 0, 1},
    };
    for (const Case &c : cases) {
        KeyDecision d = key_route(&none, c.msg, c.vk, c.lparam, c.menu, c.shift);
        // The loop runs every row through the same two checks, so the row's text is what tells
        // which one failed.
        EXPECT_EQ(d.route, c.route) << c.what;
        EXPECT_EQ(d.action, c.action) << c.what;
    }
}

// Gives lower-case pairs with a space between them, and an empty string when n is 0.
std::string hex(const uint8_t *b, int n) {
    std::string s;
    // Exactly enough for a space, two digits and the terminating zero.
    char t[4];
    for (int i = 0; i < n; i++) {
        snprintf(t, sizeof t, i ? " %02x" : "%02x", b[i]);
        s += t;
    }
    return s;
}

// Routes a message as the window does and returns the bytes the game got.
std::string send(HeldKeys *h, unsigned msg, unsigned vk, uint32_t lparam, int menu = 0) {
    // Shift is left to its default here; only the table above passes it.
    KeyDecision d = key_route(h, msg, vk, lparam, menu);
    // "-" stands for a message the game never gets. Returning here also keeps such a message out
    // of key_game_bytes, so it cannot change the held keys there.
    if (d.route != KEY_GAME) return "-";
    // Two bytes hold the longest code expected here, the e0 prefix and the code itself.
    uint8_t b[2];
    return hex(b, key_game_bytes(h, msg, lparam, b));
}

TEST(HeldKeys, FocusLossReleasesEveryHeldKeyInTheOrderPressed) {
    HeldKeys h = {};
    EXPECT_EQ(send(&h, KEY_MSG_DOWN, 0x27, lp(0x4D, 1, 0, 0)), "e0 4d"); // right arrow
    EXPECT_EQ(send(&h, KEY_MSG_DOWN, 'A', lp(0x1E, 0, 0, 0)), "1e");
    EXPECT_EQ(send(&h, KEY_MSG_DOWN, 'A', lp(0x1E, 0, 1, 0)), "-");      // repeat
    EXPECT_EQ(send(&h, KEY_MSG_DOWN, 0x11, lp(0x1D, 1, 0, 0)), "e0 1d"); // right Ctrl
    // A break code is the make code plus 0x80, so 1e becomes 9e. This takes A out from between the
    // arrow and Ctrl, whose order must survive.
    EXPECT_EQ(send(&h, KEY_MSG_UP, 'A', lp(0x1E, 0, 1, 1)), "9e");
    EXPECT_EQ(send(&h, KEY_MSG_SYSDOWN, 0x12, lp(0x38, 0, 0, 0)), "38"); // Alt of Alt+Tab
    EXPECT_EQ(send(&h, KEY_MSG_SYSDOWN, 0x09, lp(0x0F, 0, 0, 0)), "0f"); // Tab
    uint8_t out[256];
    // Four keys are still held, and the two extended ones keep their e0 prefix: 4d, 1d, 38 and 0f
    // become cd, 9d, b8 and 8f, six bytes in all. The call must also empty the table, as the next
    // call shows.
    int n = key_release_all(&h, out);
    EXPECT_EQ(hex(out, n), "e0 cd e0 9d b8 8f");
    EXPECT_EQ(key_release_all(&h, out), 0); // nothing twice
}

TEST(HeldKeys, AKeyReleasedWhileTheMenuIsOpenStillReachesTheGame) {
    HeldKeys h = {};
    EXPECT_EQ(send(&h, KEY_MSG_DOWN, 'S', lp(0x1F, 0, 0, 0)), "1f");
    EXPECT_EQ(send(&h, KEY_MSG_DOWN, 'D', lp(0x20, 0, 0, 1), 1), "-"); // menu key
    // The menu is open, yet the release goes to the game because S is in the held table. The same
    // kind of release with an empty table goes to the menu in KeyRoute.
    EXPECT_EQ(send(&h, KEY_MSG_UP, 'S', lp(0x1F, 0, 1, 1), 1), "9f");
    uint8_t out[256];
    // The release above already took S out, so a later focus loss must not send 9f again.
    EXPECT_EQ(key_release_all(&h, out), 0);
}

TEST(HeldKeys, AReleaseNeverSeenPressedIsPassedOnAsAKeyboardWould) {
    HeldKeys h = {};
    EXPECT_EQ(send(&h, KEY_MSG_UP, 'A', lp(0x1E, 0, 1, 1)), "9e");
    // An unmatched release must neither add an entry nor take the count below zero.
    EXPECT_EQ(h.n, 0);
}

} // namespace
