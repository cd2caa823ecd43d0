// The emulated FM chip with emu8950's interface (OPL_new, OPL_setChipType, OPL_reset,
// OPL_writeReg, OPL_calc) over Nuked OPL3, which runs an OPL2 song unchanged in its OPL2
// compatibility mode (the OPL3 "new" bit stays clear, both outputs carry every voice). Nuked
// runs at the chip's own 49,716 Hz and resamples to the rate asked for.
#include "audio/audio.h"
#include "audio/music.h"
#include <new>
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

void fm_chip_free(void) {
    mixer_fm_set(NULL, NULL, NULL);
    std::lock_guard<std::mutex> hold(g_midics);
    OPL_delete(s_chip);
    s_chip = NULL;
}
