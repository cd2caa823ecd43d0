// Window key messages into the keyboard controller's queue: a WM_KEYDOWN, WM_KEYUP,
// WM_SYSKEYDOWN or WM_SYSKEYUP becomes the PC set-1 bytes the key sends (E0 first for an extended
// key, bit 7 set on release); auto-repeats and other messages queue nothing.
#include "machine/machine_win32.h"

int kq_key_message(UINT msg, LPARAM lparam) {
    uint32_t lp = (uint32_t)lparam;
    int release;
    if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
        if (lp & (1u << 30)) return 0; // auto-repeat: one make code per press
        release = 0;
    } else if (msg == WM_KEYUP || msg == WM_SYSKEYUP) {
        release = 1;
    } else {
        return 0;
    }
    uint8_t scan = (uint8_t)((lp >> 16) & 0x7F);
    int n = 0;
    if (lp & (1u << 24)) {
        kq_put(0xE0);
        n++;
    }
    kq_put((uint8_t)(scan | (release ? 0x80 : 0)));
    return n + 1;
}
