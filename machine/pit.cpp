// The programmable interval timer, channel 0: the divisor the game writes through ports 0x43 and
// 0x40 (low byte, then high byte), and the rate it gives. The timer thread reads the rate at
// every tick, so a new divisor takes effect at the next one.
#include "machine/machine_private.h"
#include <windows.h>
#include "base/log_win32.h"

static uint32_t s_state;            // 0: the next byte on 0x40 is the low byte, 1: the high byte
static uint32_t s_latch_lo;         // the low byte received
static volatile uint32_t s_divisor; // in force; 0 stands for 65,536

void pit_out(uint32_t port, uint32_t value) {
    if (port == 0x43) { // command byte: channel, access and mode bits are not modelled
        s_state = 0;
        return;
    }
    if (s_state == 0) {
        s_latch_lo = value & 0xFF;
        s_state = 1;
        return;
    }
    uint32_t div = ((value * 256) & 0xFFFF) | s_latch_lo;
    s_divisor = div;
    s_state = 0;
    lg("PIT: divisore %u -> %.2f Hz", div, pit_rate());
}

double pit_rate(void) {
    uint32_t div = s_divisor;
    return div ? PIT_CLOCK_HZ / div : PIT_DEFAULT_HZ;
}

uint32_t pit_divisor(void) {
    return s_divisor;
}

void pit_set_divisor(uint32_t div) {
    s_divisor = div;
}

int pit_byte_state(void) {
    return (int)s_state;
}

void pit_reset(void) {
    s_state = 0;
    s_latch_lo = 0;
    s_divisor = 0;
}
