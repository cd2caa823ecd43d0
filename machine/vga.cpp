// The VGA ports the game uses: the DAC (palette write index 0x3C8, read index 0x3C7, data 0x3C9,
// three 6-bit components per entry) and the input status register 0x3DA, whose retrace bit
// alternates at every read so that the game's own retrace polls end at once.
#include "machine/machine_private.h"

uint8_t g_pal[256][3];
volatile LONG g_pal_dirty;

static uint8_t s_w, s_r;         // write and read entry indexes
static uint8_t s_sub_w, s_sub_r; // component of the next data access, 0 red .. 2 blue
static uint8_t s_toggle;         // retrace bit of 0x3DA, flipped at every read

// Advances an index/component pair: red, green, blue, then the next entry (255 wraps to 0).
static void dac_step(uint8_t *index, uint8_t *sub) {
    if (*sub == 2) {
        *sub = 0;
        (*index)++;
    } else {
        (*sub)++;
    }
}

void dac_out(uint32_t port, uint32_t value, int size) {
    switch (port) {
    case 0x3C7:
        s_r = (uint8_t)value;
        s_sub_r = 0;
        return;
    case 0x3C8:
        s_w = (uint8_t)value;
        s_sub_w = 0;
        if (size == 2) dac_out(0x3C9, (value >> 8) & 0xFF, 1);
        return;
    case 0x3C9:
        g_pal[s_w][s_sub_w] = value & 0x3F;
        dac_step(&s_w, &s_sub_w);
        g_pal_dirty = 1;
        return;
    }
}

uint32_t dac_in(uint32_t port) {
    switch (port) {
    case 0x3C9: {
        uint32_t v = g_pal[s_r][s_sub_r];
        dac_step(&s_r, &s_sub_r);
        return v;
    }
    case 0x3DA: {
        uint32_t v = s_toggle ? 0 : 9; // bit 3 retrace, bit 0 display disabled
        s_toggle ^= 1;
        return v;
    }
    default: // 0x3C7: the DAC state
        return 0;
    }
}

DacState dac_state(void) {
    return DacState{s_w, s_r, s_sub_w, s_sub_r, s_toggle};
}

void dac_reset(void) {
    s_w = s_r = s_sub_w = s_sub_r = 0;
    s_toggle = 0;
}
