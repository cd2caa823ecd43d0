// The keyboard controller: a 256-byte ring of PC set-1 scan codes filled by the window,
// the gamepads and the test switches, drained on the game's thread one byte per keyboard
// interrupt through the data port 0x60.
#include "machine/machine_private.h"

uint8_t g_kq[256];
volatile LONG g_kq_w, g_kq_r;
static uint8_t s_port60; // the byte the data port returns: the one taken last

uint32_t kbd_port60(void) {
    return s_port60;
}

void kbd_set_port60(uint8_t b) {
    s_port60 = b;
}

void kq_put(uint8_t b) {
    g_kq[(uint32_t)g_kq_w & 255] = b;
    MemoryBarrier(); // the slot is visible before the count that publishes it
    InterlockedIncrement(&g_kq_w);
    machine_wake(); // a game held in a hook takes it at once
}

uint32_t kq_pending(void) {
    return (uint32_t)g_kq_w - (uint32_t)g_kq_r;
}

uint8_t kq_take(void) {
    // Producers never wait for room: once more than 256 bytes are pending, the oldest
    // have been overwritten, so reading on from the read count would hand the game new
    // bytes out of order and repeat them. Skip to the oldest byte still in the ring.
    uint32_t pending = kq_pending();
    if (pending > 256) InterlockedExchangeAdd(&g_kq_r, (LONG)(pending - 256));
    s_port60 = g_kq[(uint32_t)g_kq_r & 255];
    InterlockedIncrement(&g_kq_r);
    return s_port60;
}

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
