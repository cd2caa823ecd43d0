// The keyboard on Windows: the window's own keys (F12, Alt+Enter, Alt+F4), the options menu's
// keys, and the set-1 scan codes of the game's keys into the emulated keyboard's queue, with
// the table of keys the game holds.
#include "shell/input_win32.h"
#include "base/config.h"
#include "machine/machine.h"
#include "replay/replay_win32.h"
#include "shell/keys.h"
#include "shell/menu.h"
#include "shell/switches_win32.h"
#include "shell/window_win32.h"
#include "state/state_win32.h"
#include "video/screenshot.h"

static HeldKeys s_held;

static void queue_bytes(const uint8_t *b, int n) {
    for (int i = 0; i < n; i++) kq_put(b[i]);
}

void keys_release_all(void) {
    uint8_t b[256];
    queue_bytes(b, key_release_all(&s_held, b));
}

void input_key(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Shift+F11 steps a replay played frame by frame (ZDRX_REPLAYSPEED=step).
    if (m == WM_KEYDOWN && wp == VK_F11 && GetKeyState(VK_SHIFT) < 0) {
        replay_step();
        return;
    }
    KeyDecision d =
        key_route(&s_held, m, (unsigned)wp, (uint32_t)lp, menu_is_open(), GetKeyState(VK_SHIFT) < 0);
    switch (d.route) {
    case KEY_WINDOW:
        if (d.action == KEY_ACT_SCREENSHOT) screenshot_take();
        if (d.action == KEY_ACT_FULLSCREEN) {
            set_fullscreen(!g_fullscreen);
            cfg_save();
        }
        if (d.action == KEY_ACT_CLOSE) PostMessageA(w, WM_CLOSE, 0, 0);
        if (d.action == KEY_ACT_STATE_SAVE) state_request_save(state_slot());
        if (d.action == KEY_ACT_STATE_LOAD) state_request_load(state_slot());
        if (d.action == KEY_ACT_REPLAY_RECORD) replay_request_record();
        break;
    case KEY_MENU:
        if (d.action == KEY_ACT_MENU_TOGGLE)
            menu_set_open(!menu_is_open());
        else if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN)
            menu_key((int)wp, m == WM_SYSKEYDOWN, (lp >> 30) & 1, GetKeyState(VK_SHIFT) < 0);
        break;
    case KEY_DROP:
        // The first Alt+Enter is the window's; with the menu open its auto-repeats activate.
        if (menu_is_open() && m == WM_SYSKEYDOWN && wp == VK_RETURN && ((lp >> 30) & 1))
            menu_key(VK_RETURN, 1, 1, 0);
        break;
    case KEY_GAME: {
        uint8_t b[2];
        int n = key_game_bytes(&s_held, m, (uint32_t)lp, b);
        queue_bytes(b, n);
        if (!(b[n - 1] & 0x80)) presentlist_key(b[n - 1]);
        break;
    }
    }
}
