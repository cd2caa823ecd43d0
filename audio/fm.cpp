// The FM synthesiser: MIDI channel messages to register writes of an OPL2 chip's nine
// two-operator voices, with the game's melodic and drum instruments. A note takes a free voice
// (the one free longest) or steals the one started longest ago; its loudness is the sum of the
// velocity's, the channel volume's and the song volume's attenuation; its frequency follows
// the channel's pitch bend (two semitones either way).
#include "audio/audio.h"
#include "audio/music.h"
#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {
// Everything here under g_midics: the voices, their start counter, the instruments, where the
// register writes go.
FmVoice s_fv[9];
// Goes up by one with each note and is copied into the voice that takes it, so a lower age means
// an earlier start. Releasing a voice leaves its age alone.
uint32_t s_fv_age;
FmBanks s_banks;
// Never null, because fm_writer_set puts fm_chip_write back when it is given null; wr can
// therefore call it unchecked.
void (*s_write)(uint32_t reg, uint8_t value) = fm_chip_write;

// The first operator's register offset of each voice (the second is 3 further).
constexpr uint8_t OP_OFFSET[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

void wr(uint32_t reg, uint32_t value) {
    s_write(reg, (uint8_t)value);
}
} // namespace

FmBanks *fm_banks(void) {
    return &s_banks;
}

FmVoice fm_voice(int v) {
    return s_fv[v];
}

// Instruments are saved as byte offsets into s_banks, not as pointers, so a state still fits when
// the banks lie at another address. ~0u marks a voice that has had no instrument.
void fm_save(FmVoicesState *s) {
    const uint8_t *banks = (const uint8_t *)&s_banks;
    for (int v = 0; v < 9; v++) {
        const FmVoice &f = s_fv[v];
        uint32_t inst = f.instrument ? (uint32_t)(f.instrument - banks) : ~0u;
        s->voice[v] = {f.keyon, f.channel, f.note, f.held, f.age, inst, f.pitch};
    }
    s->age = s_fv_age;
}

void fm_load(const FmVoicesState *s) {
    const uint8_t *banks = (const uint8_t *)&s_banks;
    for (int v = 0; v < 9; v++) {
        const auto &f = s->voice[v];
        // The offset counts only if a whole record fits behind it inside the banks; anything
        // larger, the ~0u of fm_save included, becomes null.
        const uint8_t *inst = f.instrument <= sizeof s_banks - BNK_RECORD ? banks + f.instrument : nullptr;
        s_fv[v] = {f.keyon, f.channel, f.note, f.held, f.age, inst, f.pitch};
    }
    s_fv_age = s->age;
}

void fm_writer_set(void (*write)(uint32_t reg, uint8_t value)) {
    s_write = write ? write : fm_chip_write;
}

// Clears the bookkeeping only and writes no register, so a note sounding on the chip is not keyed
// off here; fm_all_off does that and needs the voices still marked.
void fm_reset(void) {
    memset(s_fv, 0, sizeof s_fv);
    s_fv_age = 0;
}

static uint32_t round_half_up(double x) {
    return (uint32_t)floor(x + 0.5);
}

uint32_t fm_att(uint32_t v) {
    if (v == 0) return 63;
    // Attenuation in steps of 0.75 dB: 64 gives 40 * 0.298 / 0.75 = 15.9, so 16. Values above 127
    // would turn negative, which is why callers handle the top of the range themselves.
    double a = -40.0 * log10(v / 127.0) / 0.75;
    uint32_t r = round_half_up(a);
    return r > 63 ? 63 : r;
}

static uint32_t level_att(uint32_t v) {
    return v >= 127 ? 0 : v == 0 ? 63 : fm_att(v);
}

void fm_freq(int v) {
    FmVoice *fv = &s_fv[v];
    double x = ((double)seq_channel(fv->channel & 15)->bend - 8192.0) / 4096.0 + ((double)fv->pitch - 69.0);
    double f = 440.0 * pow(2.0, x / 12.0);
    uint32_t block = 7, fnum = 1023;
    // The lowest block whose number fits ten bits gives the finest pitch. Note 69 with the bend
    // centred is 440 Hz: blocks 0 to 3 give 9280 down to 1160, block 4 gives 580. If no block
    // fits, the highest pitch stands.
    for (uint32_t b = 0; b < 8; b++) {
        double F = f * (double)(1u << (20 - b)) / 49716.0;
        if (F < 1024.0) {
            block = b;
            fnum = round_half_up(F);
            // An F from 1023.5 up rounds to 1024, which would spill into the block bits.
            if (fnum > 1023) fnum = 1023;
            break;
        }
    }
    wr(0xA0 + v, fnum & 0xFF);
    // Key-on shares this register with the block and the top two bits of the number, so releases
    // and bends both come through here. Rewriting the same pitch at release keeps the fading tail
    // in tune.
    wr(0xB0 + v, (fv->keyon ? 0x20 : 0) | block << 2 | fnum >> 8);
}

static void release(int v) {
    s_fv[v].keyon = 0;
    s_fv[v].held = 0;
    fm_freq(v);
}

void fm_all_off(void) {
    for (int v = 0; v < 9; v++)
        if (s_fv[v].keyon) release(v);
}

// Ties go to the lower voice number, so after a reset the voices fill from 0 upwards. A stolen
// voice is released before it is handed over.
static int pick_voice(void) {
    int best = -1;
    for (int v = 0; v < 9; v++)
        if (!s_fv[v].keyon && (best < 0 || s_fv[v].age < s_fv[best].age)) best = v;
    if (best >= 0) return best;
    best = 0;
    for (int v = 1; v < 9; v++)
        if (s_fv[v].age < s_fv[best].age) best = v;
    release(best);
    return best;
}

static void note_on(uint32_t ch, uint8_t note, uint8_t vel) {
    const uint8_t *r;
    uint32_t pitch;
    if (ch == 9) {
        // On channel 9 the note picks the instrument and drm_note gives the pitch. A drum without
        // an instrument returns before a voice is taken or stolen.
        if (!s_banks.drm_ok[note & 0x7F]) return;
        r = s_banks.drm[note & 0x7F];
        pitch = s_banks.drm_note[note & 0x7F];
    } else {
        r = s_banks.mel[seq_channel(ch)->program & 0x7F];
        pitch = note;
    }
    int v = pick_voice();
    FmVoice *fv = &s_fv[v];
    fv->note = note;
    fv->channel = ch;
    fv->instrument = r;
    fv->age = ++s_fv_age;
    fv->pitch = pitch;
    fv->held = 0;
    // Key off before the new instrument is written, so that the key-on at the end is a fresh edge
    // and restarts the envelopes.
    wr(0xB0 + v, 0);
    uint32_t op = OP_OFFSET[v];
    wr(0x20 + op, r[11] * 128 | r[12] * 64 | r[7] * 32 | r[13] * 16 | (r[3] & 15));
    wr(0x23 + op, r[24] * 128 | r[25] * 64 | r[20] * 32 | r[26] * 16 | (r[16] & 15));
    wr(0x60 + op, r[5] * 16 | (r[8] & 15));
    wr(0x63 + op, r[18] * 16 | (r[21] & 15));
    wr(0x80 + op, r[6] * 16 | (r[9] & 15));
    wr(0x83 + op, r[19] * 16 | (r[22] & 15));
    wr(0xE0 + op, r[28] & 3);
    wr(0xE3 + op, r[29] & 3);
    wr(0xC0 + v, (r[4] * 2 & 0x0E) | (r[14] & 1));
    uint32_t a =
        (vel <= 126 ? fm_att(vel) : 0) + level_att(seq_channel(ch)->volume) + level_att(seq_song()->volume);
    // The carrier always takes the attenuation. The modulator takes it only when r[14] is set, as
    // both operators are then heard; otherwise its level shapes the timbre and must stay.
    uint32_t car = r[23] + a, mod = r[10] + (r[14] ? a : 0);
    wr(0x43 + op, r[15] * 64 | (car > 63 ? 63 : car));
    wr(0x40 + op, r[2] * 64 | (mod > 63 ? 63 : mod));
    fv->keyon = 1;
    fm_freq(v);
}

// With the pedal down the voice is only marked held and stays keyed on, so pick_voice still counts
// it as busy.
static void note_off(uint32_t ch, uint8_t note) {
    for (int v = 0; v < 9; v++) {
        FmVoice *fv = &s_fv[v];
        if (!fv->keyon || fv->channel != ch || fv->note != note) continue;
        if (seq_channel(ch)->sustain)
            fv->held = 1;
        else
            release(v);
    }
}

void fm_event(uint8_t status, uint8_t d1, uint8_t d2) {
    uint32_t ch = status & 0x0F;
    switch (status & 0xF0) {
    case 0x90:
        if (d2) {
            note_on(ch, d1, d2);
            break;
        }
        [[fallthrough]];
    case 0x80:
        note_off(ch, d1);
        break;
    case 0xB0:
        if (d1 == 7) {
            seq_channel(ch)->volume = d2;
        } else if (d1 == 64) {
            seq_channel(ch)->sustain = d2 > 63;
            if (!seq_channel(ch)->sustain)
                for (int v = 0; v < 9; v++)
                    if (s_fv[v].held && s_fv[v].channel == ch) release(v);
        } else if (d1 == 120 || d1 == 123) {
            for (int v = 0; v < 9; v++)
                if (s_fv[v].keyon && s_fv[v].channel == ch) release(v);
        }
        break;
    case 0xC0:
        seq_channel(ch)->program = d1;
        break;
    case 0xE0:
        // Fourteen bits, d2 the upper seven: 64 and 0 give 8192, the centre. Voices already
        // sounding are retuned at once.
        seq_channel(ch)->bend = (uint32_t)(d2 & 0x7F) * 128 + (d1 & 0x7F);
        for (int v = 0; v < 9; v++)
            if (s_fv[v].keyon && s_fv[v].channel == ch) fm_freq(v);
        break;
    default:
        break;
    }
}
