// The keyboard controller: a 256-byte ring of PC set-1 scan codes filled by the window,
// the gamepads and the test switches, drained on the game's thread one byte per keyboard
// interrupt through the data port 0x60. (Window messages become bytes in keyboard_win32.cpp.)
#include "machine/machine_private.h"
#include <atomic>

// The ring and its counts. A producer writes the slot, then adds one to the write count with a
// sequentially consistent add (a full barrier, as the interlocked increment it replaces): a
// reader that sees the count sees the slot. Slots are atomic bytes (relaxed) because an overrun
// may overwrite one while the game's thread reads it. The read count is moved by the game's
// thread alone; other threads only look at kq_pending().
static std::atomic<uint8_t> s_kq[256];
static std::atomic<uint32_t> s_kq_w, s_kq_r;
static uint8_t s_port60; // the byte the data port returns: the one taken last (the game's thread)
// Wakes a game held in a hook; set before the producers start, read on their threads.
static std::atomic<void (*)(void)> s_wake;
// Where the producers' bytes go instead while deterministic mode decides when they enter.
static std::atomic<void (*)(uint8_t)> s_inbox;

uint32_t kbd_port60(void) {
    return s_port60;
}

void kbd_set_port60(uint8_t b) {
    s_port60 = b;
}

void kq_set_wake(void (*wake)(void)) {
    s_wake.store(wake);
}

void kq_set_inbox(void (*inbox)(uint8_t b)) {
    s_inbox.store(inbox);
}

void kq_put(uint8_t b) {
    if (void (*inbox)(uint8_t) = s_inbox.load())
        inbox(b);
    else
        kq_feed(b);
}

void kq_feed(uint8_t b) {
    s_kq[s_kq_w.load(std::memory_order_relaxed) & 255].store(b, std::memory_order_relaxed);
    s_kq_w.fetch_add(1);                            // the slot is visible before the count that publishes it
    if (void (*wake)(void) = s_wake.load()) wake(); // a game held in a hook takes it at once
}

uint32_t kq_pending(void) {
    return s_kq_w.load() - s_kq_r.load();
}

uint8_t kq_take(void) {
    // Producers never wait for room: once more than 256 bytes are pending, the oldest
    // have been overwritten, so reading on from the read count would hand the game new
    // bytes out of order and repeat them. Skip to the oldest byte still in the ring.
    uint32_t pending = kq_pending();
    if (pending > 256) s_kq_r.fetch_add(pending - 256);
    s_port60 = s_kq[s_kq_r.load() & 255].load(std::memory_order_relaxed);
    s_kq_r.fetch_add(1);
    return s_port60;
}

void kq_set_counts(uint32_t w, uint32_t r) {
    s_kq_w.store(w);
    s_kq_r.store(r);
}

void kq_drop_pending(void) {
    s_kq_r.store(s_kq_w.load());
}

void kbd_save(KbdState *s) {
    for (int i = 0; i < 256; i++) s->kq[i] = s_kq[i].load(std::memory_order_relaxed);
    s->kq_w = s_kq_w.load();
    s->kq_r = s_kq_r.load();
    s->port60 = s_port60;
}

void kbd_load(const KbdState *s) {
    for (int i = 0; i < 256; i++) s_kq[i].store(s->kq[i], std::memory_order_relaxed);
    s_kq_w.store(s->kq_w);
    s_kq_r.store(s->kq_r);
    s_port60 = s->port60;
}
