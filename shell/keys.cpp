// Key routing and the held-key table.
#include "shell/keys.h"

// Decides who gets a key message and keeps the table of keys whose make code went to the game.
// Routing only reads that table: key_game_bytes adds a key on its press and takes it out on its
// release, and key_release_all empties it. A message routed to the game must therefore go on to
// key_game_bytes, or the table stops matching what the game believes is held.
static int held_find(const HeldKeys *h, uint16_t k) {
    for (int i = 0; i < h->n; i++)
        if (h->key[i] == k) return i;
    return -1;
}

KeyDecision key_route(const HeldKeys *held, unsigned msg, unsigned vk, uint32_t lparam, int menu_open,
                      int shift) {
    int down = msg == KEY_MSG_DOWN || msg == KEY_MSG_SYSDOWN;
    int up = msg == KEY_MSG_UP || msg == KEY_MSG_SYSUP;
    if (!down && !up) return {KEY_DROP, KEY_ACT_NONE};
    int repeat = (lparam >> 30) & 1;
    if (vk == KEY_VK_F1)
        return down && !repeat ? KeyDecision{KEY_MENU, KEY_ACT_MENU_TOGGLE} : KeyDecision{KEY_DROP, 0};
    if (vk == KEY_VK_F12)
        return down && !repeat ? KeyDecision{KEY_WINDOW, KEY_ACT_SCREENSHOT} : KeyDecision{KEY_DROP, 0};
    if (msg == KEY_MSG_SYSDOWN && vk == KEY_VK_RETURN)
        return repeat ? KeyDecision{KEY_DROP, 0} : KeyDecision{KEY_WINDOW, KEY_ACT_FULLSCREEN};
    // Only the press closes: an auto-repeat would be a second close.
    if (msg == KEY_MSG_SYSDOWN && vk == KEY_VK_F4)
        return repeat ? KeyDecision{KEY_DROP, 0} : KeyDecision{KEY_WINDOW, KEY_ACT_CLOSE};
    // The releases of Alt+Enter and Alt+F4 belong to the window as their presses do.
    if (msg == KEY_MSG_SYSUP && (vk == KEY_VK_RETURN || vk == KEY_VK_F4)) return {KEY_DROP, 0};
    // Tested before the menu and Shift rules, so a key pressed before the menu opened or Shift
    // went down still gets its break code.
    if (up && held_find(held, key_of(lparam)) >= 0) return {KEY_GAME, 0};
    if (menu_open) return {KEY_MENU, 0};
    if (vk == KEY_VK_F5 || vk == KEY_VK_F8 || vk == KEY_VK_F9) {
        if (shift && msg == KEY_MSG_DOWN && !repeat)
            return {KEY_WINDOW, vk == KEY_VK_F5   ? KEY_ACT_STATE_SAVE
                                : vk == KEY_VK_F8 ? KEY_ACT_STATE_LOAD
                                                  : KEY_ACT_REPLAY_RECORD};
        if (shift) return {KEY_DROP, 0}; // a repeat, or the release of the window's press
    }
    if (vk == KEY_VK_PAUSE) return {KEY_DROP, 0};
    if (down && repeat) return {KEY_DROP, 0}; // one make code per press
    return {KEY_GAME, 0};
}

static int key_bytes(uint16_t k, int release, uint8_t *out) {
    int n = 0;
    if (k & 0x100) out[n++] = 0xE0;
    // Releasing the extended key 0x148 gives E0 C8: the 0x100 flag becomes the prefix, and 0x48 |
    // 0x80 the break code.
    out[n++] = (uint8_t)((k & 0x7F) | (release ? 0x80 : 0));
    return n;
}

int key_game_bytes(HeldKeys *held, unsigned msg, uint32_t lparam, uint8_t out[2]) {
    uint16_t k = key_of(lparam);
    int release = msg == KEY_MSG_UP || msg == KEY_MSG_SYSUP;
    int i = held_find(held, k);
    // The later entries move up by one, which keeps the table in the order pressed that
    // key_release_all follows.
    if (release && i >= 0) {
        for (int j = i; j + 1 < held->n; j++) held->key[j] = held->key[j + 1];
        held->n--;
    } else if (!release && i < 0 && held->n < 128) {
        held->key[held->n++] = k;
    }
    return key_bytes(k, release, out);
}

int key_release_all(HeldKeys *held, uint8_t *out) {
    int n = 0;
    for (int i = 0; i < held->n; i++) n += key_bytes(held->key[i], 1, out + n);
    held->n = 0;
    return n;
}
