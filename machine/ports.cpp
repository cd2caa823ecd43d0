// The I/O ports the game programs directly: interval timer, interrupt controller mask,
// keyboard data port, VGA DAC and status register. Every other port reads as all ones,
// ignores writes and is logged the first time it is used in each direction.
#include "machine/machine.h"

uint32_t g_pit_state, g_pit_latch_lo;
volatile uint32_t g_pit_div;
uint8_t g_pic_mask;
uint8_t g_port60;
uint8_t g_pal[256][3];
volatile LONG g_pal_dirty;
uint8_t g_dac_w, g_dac_r, g_dac_sub_w, g_dac_sub_r;
uint8_t g_vga_toggle;
uint32_t g_seen_in[2048], g_seen_out[2048];

// Sets the port's bit; 1 when it was clear (first use).
static int first_use(uint32_t *set, uint32_t port) {
    uint32_t bit = 1u << (port & 31);
    if (set[port >> 5] & bit) return 0;
    set[port >> 5] |= bit;
    return 1;
}

// Advances a DAC index/component pair: red, green, blue, then the next entry.
static void dac_step(uint8_t *index, uint8_t *sub) {
    if (*sub == 2) {
        *sub = 0;
        (*index)++; // 8 bits: 255 wraps to 0
    } else {
        (*sub)++;
    }
}

void port_out(uint32_t port, uint32_t value, int size) {
    port &= 0xFFFF;
    switch (port) {
    case 0x20: // end of interrupt
    case 0x61:
        return;
    case 0x21:
        g_pic_mask = (uint8_t)value;
        return;
    case 0x40:
        if (g_pit_state == 0) {
            g_pit_latch_lo = value & 0xFF;
            g_pit_state = 1;
        } else {
            uint32_t div = ((value * 256) & 0xFFFF) | g_pit_latch_lo;
            g_pit_div = div;
            g_pit_state = 0;
            lg("PIT: divisore %u -> %.2f Hz", div, div ? PIT_CLOCK_HZ / div : PIT_DEFAULT_HZ);
        }
        return;
    case 0x43:
        g_pit_state = 0;
        return;
    case 0x3C7:
        g_dac_r = (uint8_t)value;
        g_dac_sub_r = 0;
        return;
    case 0x3C8:
        g_dac_w = (uint8_t)value;
        g_dac_sub_w = 0;
        if (size == 2) port_out(0x3C9, (value >> 8) & 0xFF, 1);
        return;
    case 0x3C9:
        g_pal[g_dac_w][g_dac_sub_w] = value & 0x3F;
        dac_step(&g_dac_w, &g_dac_sub_w);
        g_pal_dirty = 1;
        return;
    default:
        if (first_use(g_seen_out, port))
            lg("OUT porta 0x%03x <- 0x%x (size %d)  [prima volta, da 0x%06x]", port, value, size, g_cur_eip);
        return;
    }
}

uint32_t port_in(uint32_t port, int size) {
    port &= 0xFFFF;
    uint32_t v;
    switch (port) {
    case 0x21:
        v = g_pic_mask;
        break;
    case 0x60:
        v = g_port60;
        break;
    case 0x61:
        v = 0;
        break;
    case 0x201:
        v = 0xF0;
        break;
    case 0x3C7:
        v = 0;
        break;
    case 0x3C9:
        v = g_pal[g_dac_r][g_dac_sub_r];
        dac_step(&g_dac_r, &g_dac_sub_r);
        break;
    case 0x3DA:
        v = g_vga_toggle ? 0 : 9; // bit 3 retrace, bit 0 display disabled
        g_vga_toggle ^= 1;
        break;
    default:
        v = 0xFFFFFFFFu;
        break;
    }
    if (first_use(g_seen_in, port))
        lg("IN  porta 0x%03x (size %d) -> 0x%x  [prima volta, da 0x%06x]", port, size, v, g_cur_eip);
    if (size == 1) return v & 0xFF;
    if (size == 2) return v & 0xFFFF;
    return v;
}
