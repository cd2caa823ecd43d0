// The VGA as the game uses it: the DAC (palette write index 0x3C8, read index 0x3C7, data 0x3C9,
// three 6-bit components per entry), the input status register 0x3DA, whose retrace bit
// alternates at every read so that the game's own retrace polls end at once, the video mode set
// through INT 10h, and the 70 Hz retrace counter the timer thread steps.
#include "machine/machine_private.h"
#include <atomic>
#include <string.h>

// The DAC and the status register belong to the game's thread: its port accesses change them and
// the frame hand-over reads the palette there.
static uint8_t s_pal[256][3];
static uint8_t s_w, s_r;         // write and read entry indexes
static uint8_t s_sub_w, s_sub_r; // component of the next data access, 0 red .. 2 blue
static uint8_t s_toggle;         // retrace bit of 0x3DA, flipped at every read
static int s_mode = 3;           // the video mode (text mode at start)
// Set by every palette data write, cleared by the frame hand-over, both on the game's thread;
// atomic so that a look from another thread is never a data race. Relaxed: it publishes nothing.
static std::atomic<uint8_t> s_pal_dirty;
// The timer thread stores the time, then steps the counter; readers on any thread. Both are
// sequentially consistent, as the interlocked operations they replace were, so a reader that sees
// a new count also sees the time of that step (or a later one).
static std::atomic<int32_t> s_frames;
static std::atomic<int64_t> s_retrace_qpc;
static_assert(std::atomic<int64_t>::is_always_lock_free);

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
        s_pal[s_w][s_sub_w] = value & 0x3F;
        dac_step(&s_w, &s_sub_w);
        s_pal_dirty.store(1, std::memory_order_relaxed);
        return;
    }
}

uint32_t dac_in(uint32_t port) {
    switch (port) {
    case 0x3C9: {
        uint32_t v = s_pal[s_r][s_sub_r];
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

const uint8_t (*machine_pal(void))[3] {
    return s_pal;
}

uint8_t (*dac_palette(void))[3] {
    return s_pal;
}

int machine_pal_dirty(void) {
    return s_pal_dirty.load(std::memory_order_relaxed);
}

void machine_pal_clean(void) {
    s_pal_dirty.store(0, std::memory_order_relaxed);
}

void dac_reset(void) {
    s_w = s_r = s_sub_w = s_sub_r = 0;
    s_toggle = 0;
}

void dac_save(DacState *s) {
    s->w = s_w;
    s->r = s_r;
    s->sub_w = s_sub_w;
    s->sub_r = s_sub_r;
    memcpy(s->pal, s_pal, sizeof s_pal);
    s->pal_dirty = (uint8_t)machine_pal_dirty();
}

void dac_load(const DacState *s) {
    s_w = s->w;
    s_r = s->r;
    s_sub_w = s->sub_w % 3;
    s_sub_r = s->sub_r % 3;
    memcpy(s_pal, s->pal, sizeof s_pal);
    s_pal_dirty.store(s->pal_dirty ? 1 : 0, std::memory_order_relaxed);
}

int machine_mode(void) {
    return s_mode;
}

void vga_set_mode(int mode) {
    s_mode = mode;
}

int32_t machine_frames(void) {
    return s_frames.load();
}

int64_t machine_retrace_qpc(void) {
    return s_retrace_qpc.load();
}

void vga_retrace(int64_t now) {
    s_retrace_qpc.store(now);
    s_frames.fetch_add(1);
}

void vga_save(VgaState *s) {
    s->toggle = s_toggle;
    s->mode = s_mode;
    s->frames = machine_frames();
    s->retrace_qpc = machine_retrace_qpc();
}

void vga_load(const VgaState *s) {
    s_toggle = s->toggle & 1;
    s_mode = s->mode;
    s_frames.store(s->frames);
    s_retrace_qpc.store(s->retrace_qpc);
}
