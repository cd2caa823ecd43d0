// Where a key message goes, and which keys the game holds. Portable: the window procedure
// hands every key message to key_route and acts on the answer; the held-key table lets the
// window give the game a break code for every key it saw pressed when the keys stop coming to
// it (focus loss, the options menu opening).
#pragma once
#include <stdint.h>

// The Windows key messages and the virtual keys the routing looks at.
constexpr unsigned KEY_MSG_DOWN = 0x100;    // WM_KEYDOWN
constexpr unsigned KEY_MSG_UP = 0x101;      // WM_KEYUP
constexpr unsigned KEY_MSG_SYSDOWN = 0x104; // WM_SYSKEYDOWN
constexpr unsigned KEY_MSG_SYSUP = 0x105;   // WM_SYSKEYUP
constexpr unsigned KEY_VK_RETURN = 0x0D;
constexpr unsigned KEY_VK_PAUSE = 0x13;
constexpr unsigned KEY_VK_F1 = 0x70;
constexpr unsigned KEY_VK_F4 = 0x73;
constexpr unsigned KEY_VK_F5 = 0x74;
constexpr unsigned KEY_VK_F8 = 0x77;
constexpr unsigned KEY_VK_F9 = 0x78;
constexpr unsigned KEY_VK_F12 = 0x7B;

// The outcome of one key message.
enum KeyRoute {
    KEY_DROP,   // nobody: auto-repeats, Pause, releases of the window's own keys
    KEY_WINDOW, // the window acts (see KeyAction)
    KEY_MENU,   // the options menu: F1 toggles it, every other key goes to it while it is open
    KEY_GAME,   // set-1 scan codes into the keyboard queue
};
enum KeyAction {
    KEY_ACT_NONE,
    KEY_ACT_SCREENSHOT,
    KEY_ACT_FULLSCREEN,
    KEY_ACT_CLOSE,
    KEY_ACT_MENU_TOGGLE,
    KEY_ACT_STATE_SAVE,    // Shift+F5: a save state into the chosen slot
    KEY_ACT_STATE_LOAD,    // Shift+F8: the chosen slot's state loaded
    KEY_ACT_REPLAY_RECORD, // Shift+F9: a recording from this moment starts, or stops
};

struct KeyDecision {
    int route;  // KeyRoute
    int action; // KeyAction, for KEY_WINDOW and for F1's KEY_MENU
};

// Keys the game has been given a make code for and no break code yet, in the order pressed.
// A key is its scan code, plus 0x100 for an extended (E0) key.
struct HeldKeys {
    uint16_t key[128];
    int n;
};

// The key of a key message's lParam: bits 16-22 and the extended bit 24.
inline uint16_t key_of(uint32_t lparam) {
    return (uint16_t)(((lparam >> 16) & 0x7F) | ((lparam >> 24) & 1 ? 0x100 : 0));
}

// Routes one key message (msg, virtual key vk, its lParam; shift: a Shift key is down). A release
// of a key the game holds always goes to the game, menu or not, so that no key stays down in it.
// Shift+F5 and Shift+F8 (presses, menu closed) are the window's save-state keys, Shift+F9 its
// replay recording key; their releases and auto-repeats with Shift down go nowhere.
KeyDecision key_route(const HeldKeys *held, unsigned msg, unsigned vk, uint32_t lparam, int menu_open,
                      int shift = 0);

// The bytes for a message routed to the game (E0 prefix, make or break code), into out (room
// for 2); updates the table. Returns the count (1 or 2). A release of a key the table does
// not hold is still sent, as a keyboard would.
int key_game_bytes(HeldKeys *held, unsigned msg, uint32_t lparam, uint8_t out[2]);

// Break codes (with their E0 prefixes) for every held key, in the order the keys were
// pressed, into out (room for 2 * 128); empties the table. Returns the byte count.
int key_release_all(HeldKeys *held, uint8_t *out);
