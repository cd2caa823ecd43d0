// The emulated FM chip with emu8950's interface (OPL_new, OPL_setChipType, OPL_reset,
// OPL_writeReg, OPL_calc) over Nuked OPL3, which runs an OPL2 song unchanged in its OPL2
// compatibility mode (the OPL3 "new" bit stays clear, both outputs carry every voice). Nuked
// runs at the chip's own 49,716 Hz and resamples to the rate asked for. A save state takes the
// whole emulation as bytes that hold no address (OPL_save, fm_chip_save).
#include "audio/audio.h"
#include "audio/music.h"
#include <new>
#include <stddef.h>
#include <string.h>
extern "C" {
#include <nukedopl.h>
}

struct OPL {
    opl3_chip chip;
    uint32_t clk, rate;
    uint8_t type;
};

OPL *OPL_new(uint32_t clk, uint32_t rate) {
    if (!clk || !rate) return NULL;
    OPL *o = new (std::nothrow) OPL;
    if (!o) return NULL;
    memset(o, 0, sizeof *o);
    o->clk = clk;
    o->rate = rate;
    o->type = 2;
    OPL3_Reset(&o->chip, rate);
    return o;
}

void OPL_delete(OPL *opl) {
    delete opl;
}

void OPL_setChipType(OPL *opl, uint8_t type) {
    opl->type = type;
}

void OPL_reset(OPL *opl) {
    OPL3_Reset(&opl->chip, opl->rate);
}

void OPL_writeReg(OPL *opl, uint32_t reg, uint8_t value) {
    // An OPL2 has one register bank: the second bank's addresses are not decoded.
    OPL3_WriteReg(&opl->chip, (Bit16u)(reg & 0xFF), value);
}

int16_t OPL_calc(OPL *opl) {
    Bit16s s[2];
    OPL3_GenerateResampled(&opl->chip, s);
    return s[0];
}

static_assert(sizeof(OPL) <= FM_CHIP_STATE_BYTES, "the chip's state does not fit its place in a state");

namespace {
// The chip's pointers: each slot's channel, chip, modulation input and tremolo source, each
// channel's two slots, pair, chip and four outputs. All point into the chip itself (a pair may be
// none), which is what lets its bytes move to another chip.
constexpr int OPL_POINTERS = 36 * 4 + 18 * 8;
constexpr uintptr_t NO_POINTER = ~(uintptr_t)0;

void pointer_places(size_t *at) {
    int n = 0;
    for (size_t i = 0; i < 36; i++) {
        size_t s = offsetof(OPL, chip) + offsetof(opl3_chip, slot) + i * sizeof(opl3_slot);
        for (size_t f : {offsetof(opl3_slot, channel), offsetof(opl3_slot, chip), offsetof(opl3_slot, mod),
                         offsetof(opl3_slot, trem)})
            at[n++] = s + f;
    }
    for (size_t i = 0; i < 18; i++) {
        size_t c = offsetof(OPL, chip) + offsetof(opl3_chip, channel) + i * sizeof(opl3_channel);
        for (int k = 0; k < 2; k++) at[n++] = c + offsetof(opl3_channel, slots) + k * sizeof(void *);
        at[n++] = c + offsetof(opl3_channel, pair);
        at[n++] = c + offsetof(opl3_channel, chip);
        for (int k = 0; k < 4; k++) at[n++] = c + offsetof(opl3_channel, out) + k * sizeof(void *);
    }
}
} // namespace

void OPL_save(const OPL *opl, uint8_t *out) {
    size_t at[OPL_POINTERS];
    pointer_places(at);
    memcpy(out, opl, sizeof *opl);
    memset(out + sizeof *opl, 0, FM_CHIP_STATE_BYTES - sizeof *opl);
    for (size_t a : at) {
        uintptr_t p;
        memcpy(&p, out + a, sizeof p);
        p = p ? p - (uintptr_t)opl : NO_POINTER;
        memcpy(out + a, &p, sizeof p);
    }
}

int OPL_load(OPL *opl, const uint8_t *in) {
    size_t at[OPL_POINTERS];
    pointer_places(at);
    uint32_t clk, rate;
    memcpy(&clk, in + offsetof(OPL, clk), 4);
    memcpy(&rate, in + offsetof(OPL, rate), 4);
    if (clk != opl->clk || rate != opl->rate) return 0;
    for (size_t a : at) {
        uintptr_t p;
        memcpy(&p, in + a, sizeof p);
        if (p != NO_POINTER && p > sizeof(OPL) - sizeof(Bit16s)) return 0;
    }
    memcpy(opl, in, sizeof *opl);
    uint8_t *b = (uint8_t *)opl;
    for (size_t a : at) {
        uintptr_t p;
        memcpy(&p, b + a, sizeof p);
        p = p == NO_POINTER ? 0 : p + (uintptr_t)opl;
        memcpy(b + a, &p, sizeof p);
    }
    return 1;
}

namespace {
// The chip of FM mode, created at start-up before the mode is in force; its writes and samples
// run under g_midics.
OPL *s_chip;

int16_t chip_calc(void *opl) {
    return OPL_calc((OPL *)opl);
}
} // namespace

int fm_chip_init(void) {
    OPL *o = OPL_new(3579545, AUDIO_RATE);
    if (!o) return 0;
    OPL_setChipType(o, 2);
    OPL_reset(o);
    OPL_writeReg(o, 0x01, 0x20); // waveform select enable
    OPL_writeReg(o, 0x08, 0);
    OPL_writeReg(o, 0xBD, 0); // melodic mode, no rhythm section
    {
        std::lock_guard<std::mutex> hold(g_midics);
        s_chip = o;
    }
    mixer_fm_set(chip_calc, o, fm_slice);
    return 1;
}

void fm_chip_write(uint32_t reg, uint8_t value) {
    if (s_chip) OPL_writeReg(s_chip, reg, value);
}

int fm_chip_save(uint8_t *out) {
    if (!s_chip) return 0;
    OPL_save(s_chip, out);
    return 1;
}

int fm_chip_load(const uint8_t *in) {
    return s_chip && OPL_load(s_chip, in);
}

void fm_chip_free(void) {
    mixer_fm_set(NULL, NULL, NULL);
    std::lock_guard<std::mutex> hold(g_midics);
    OPL_delete(s_chip);
    s_chip = NULL;
}
