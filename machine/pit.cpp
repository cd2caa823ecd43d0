// The programmable interval timer, channel 0: the divisor the game writes through ports 0x43 and
// 0x40 (low byte, then high byte), and the rate it gives. The timer thread reads the rate at
// every tick, so a new divisor takes effect at the next one.
#include "machine/machine_private.h"
#include "base/log.h"
#include <atomic>
#include <math.h>

static uint8_t s_byte_state; // 0: the next byte on 0x40 is the low byte, 1: the high byte
static uint8_t s_latch_lo;   // the low byte received
// In force; 0 stands for 65,536. Written on the game's thread, read by the timer thread: a value
// on its own, published with nothing else, so relaxed loads and stores suffice.
static std::atomic<uint32_t> s_divisor;

void pit_out(uint32_t port, uint32_t value) {
    if (port == 0x43) { // command byte: channel, access and mode bits are not modelled
        s_byte_state = 0;
        return;
    }
    if (s_byte_state == 0) {
        s_latch_lo = (uint8_t)(value & 0xFF);
        s_byte_state = 1;
        return;
    }
    uint32_t div = ((value * 256) & 0xFFFF) | s_latch_lo;
    s_divisor.store(div, std::memory_order_relaxed);
    s_byte_state = 0;
    lg("PIT: divisore %u -> %.2f Hz", div, pit_rate());
}

double pit_rate(void) {
    uint32_t div = s_divisor.load(std::memory_order_relaxed);
    return div ? PIT_CLOCK_HZ / div : PIT_DEFAULT_HZ;
}

int32_t timer_backlog_max(void) {
    int32_t n = (int32_t)ceil(pit_rate() / 4.0);
    return n > 0 ? n : 1;
}

uint32_t pit_divisor(void) {
    return s_divisor.load(std::memory_order_relaxed);
}

void pit_set_divisor(uint32_t div) {
    s_divisor.store(div, std::memory_order_relaxed);
}

int pit_byte_state(void) {
    return s_byte_state;
}

void pit_reset(void) {
    s_byte_state = 0;
    s_latch_lo = 0;
    pit_set_divisor(0);
}

void pit_save(PitState *s) {
    s->byte_state = s_byte_state;
    s->latch_lo = s_latch_lo;
    s->divisor = pit_divisor();
}

void pit_load(const PitState *s) {
    s_byte_state = s->byte_state;
    s_latch_lo = s->latch_lo;
    pit_set_divisor(s->divisor);
}
