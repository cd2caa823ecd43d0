// Interrupt requests on their way to the game: the timer interrupts owed (the timer thread adds
// one per tick, the game's thread takes them as it delivers), whether a handler delivered
// synchronously is running, and the protected-mode vectors the game installed through DPMI
// 0205h, which the interrupt-call trampolines call through.
#include "machine/machine_private.h"
#include <atomic>

// Counts moved by two threads with sequentially consistent operations (the interlocked ones they
// replace were full barriers): the timer thread's look at "nothing pending" and the game's
// delivery must not be reordered around the guard page's arming.
static std::atomic<int32_t> s_pend_irq0;
static std::atomic<int32_t> s_in_irq; // 32 bits, so that tests' code can read it
// Written on the game's thread (DPMI 0205h), read by the timer thread (is a timer handler
// installed) and by trampolines, whose `call [slot]` reads the slot as a plain 32-bit word.
static std::atomic<uint32_t> s_irq_vec[256];
static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof s_in_irq == 4 && std::atomic<int32_t>::is_always_lock_free);

int32_t irq_pend0(void) {
    return s_pend_irq0.load();
}

void irq_owe0(void) {
    s_pend_irq0.fetch_add(1);
}

void irq_take0(void) {
    s_pend_irq0.fetch_sub(1);
}

int32_t irq_set_pend0(int32_t n) {
    return s_pend_irq0.exchange(n);
}

int machine_in_irq(void) {
    return s_in_irq.load();
}

void irq_set_in_irq(int on) {
    s_in_irq.exchange(on ? 1 : 0);
}

const void *irq_in_irq_addr(void) {
    return &s_in_irq;
}

uint32_t irq_vec(int n) {
    return s_irq_vec[n & 255].load(std::memory_order_relaxed);
}

void irq_set_vec(int n, uint32_t handler) {
    s_irq_vec[n & 255].store(handler, std::memory_order_relaxed);
}

const void *irq_vec_slot(int n) {
    return &s_irq_vec[n & 255];
}

void irq_save(IrqState *s) {
    s->in_irq = machine_in_irq();
    s->pend_irq0 = irq_pend0();
    for (int i = 0; i < 256; i++) s->irq_vec[i] = irq_vec(i);
}

void irq_load(const IrqState *s) {
    irq_set_in_irq(s->in_irq);
    irq_set_pend0(s->pend_irq0);
    for (int i = 0; i < 256; i++) irq_set_vec(i, s->irq_vec[i]);
}
