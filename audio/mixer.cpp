// The mixer: one 20 ms block of the output stream from the CD music, the FM chip and the effect
// voices, in that order, with the exact 32-bit integer arithmetic of the stream; and the dump
// of the mixed stream.
#include "audio/audio.h"
#include "base/config.h"
#include <atomic>
#include <string.h>

std::mutex g_cdcs, g_midics, g_sfxcs;
volatile int32_t g_cd_volume = 255;
int g_music_active;
void *g_opl;
int16_t (*g_opl_calc)(void *opl);
void (*g_fm_slice)(int frames);
int32_t g_dc_x, g_dc_y;
FILE *g_cdda_dump;
uint32_t g_cdda_dumped;

namespace {
// Set by the shell's thread while the options menu holds the game, read by the audio thread
// once a block. Nothing is published with it, so relaxed loads and stores are enough: a change
// is seen by the next block at the latest.
std::atomic<int> s_held{0};
} // namespace

static inline int16_t sat(int32_t v) {
    return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

static void put_le(uint8_t *p, uint32_t v, int n) {
    for (int i = 0; i < n; i++) p[i] = (uint8_t)(v >> (8 * i));
}

int cdda_dump_open(const char *path) {
    FILE *f = fopen(path, "wb");
    if (!f) return 0;
    uint8_t h[44];
    memcpy(h, "RIFF", 4);
    put_le(h + 4, 0x7FFFFFFF, 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);
    put_le(h + 20, 1, 2);
    put_le(h + 22, 2, 2);
    put_le(h + 24, AUDIO_RATE, 4);
    put_le(h + 28, AUDIO_RATE * 4, 4);
    put_le(h + 32, 4, 2);
    put_le(h + 34, 16, 2);
    memcpy(h + 36, "data", 4);
    put_le(h + 40, 0x7FFFFFFF, 4); // both sizes stay open-ended: the dump may be cut at any block
    fwrite(h, 1, sizeof h, f);
    fflush(f);
    g_cdda_dump = f;
    g_cdda_dumped = 0;
    return 1;
}

void cdda_dump_check(void) {
    if (g_cdda_dump && g_cdda_dumped > CDDA_DUMP_LIMIT) {
        fclose(g_cdda_dump);
        g_cdda_dump = NULL;
        lg("CDDA: dump chiuso");
    }
}

// Music: the CD bytes (or the 3DO piece) at the block's start, scaled unless both volumes are
// at their maximum.
static void mix_music(int16_t *block) {
    std::lock_guard<std::mutex> hold(g_cdcs);
    uint32_t n = cd_music_fill((uint8_t *)block);
    if (n < 2) return;
    int32_t k = g_cd_volume * g_music_vol;
    if (k >= 25500) return;
    int32_t f = k / 100;
    for (uint32_t i = 0; i < n / 2; i++) block[i] = (int16_t)(block[i] * f / 255);
}

// FM: the chip in slices of 32 frames, the sequencer stepped before each slice, each sample
// through a DC blocker (pole 255/256) and added to both channels.
static void mix_fm(int16_t *block) {
    if (g_music_active != 2 || !g_opl || !g_opl_calc) return;
    std::lock_guard<std::mutex> hold(g_midics);
    for (int start = 0; start < BLOCK_FRAMES; start += 32) {
        int m = BLOCK_FRAMES - start < 32 ? BLOCK_FRAMES - start : 32;
        if (g_fm_slice) g_fm_slice(m);
        for (int i = start; i < start + m; i++) {
            int32_t c = (int16_t)g_opl_calc(g_opl);
            int32_t x = 4 * c * g_music_vol / 200;
            int32_t y = 255 * g_dc_y / 256 + x - g_dc_x;
            g_dc_x = x;
            g_dc_y = y;
            block[2 * i] = sat(block[2 * i] + y);
            block[2 * i + 1] = sat(block[2 * i + 1] + y);
        }
    }
}

// Effects: each active voice, nearest sample by its 32.32 step, at the effects gain times its
// own volume. A voice that reaches its end stops; one whose end falls on the block's end is
// found finished by the next block.
static void mix_voices(int16_t *block) {
    std::lock_guard<std::mutex> hold(g_sfxcs);
    int32_t gain = g_sfx_gain;
    for (int v = 0; v < SFX_VOICES; v++) {
        SfxVoice *vc = &g_vc[v];
        if (!vc->active) continue;
        int32_t g = gain * (int32_t)vc->volume / 256;
        for (int i = 0; i < BLOCK_FRAMES; i++) {
            uint32_t at = (uint32_t)(vc->position >> 32);
            if (at >= vc->length) {
                vc->active = 0;
                break;
            }
            int32_t s = ((int32_t)vc->data[at] - 128) * g;
            block[2 * i] = sat(block[2 * i] + s);
            block[2 * i + 1] = sat(block[2 * i + 1] + s);
            vc->position += vc->step;
        }
    }
}

void mix_block(int16_t *block) {
    mix_music(block);
    mix_fm(block);
    mix_voices(block);
    if (g_cdda_dump) {
        fwrite(block, 1, BLOCK_BYTES, g_cdda_dump);
        fflush(g_cdda_dump); // the process may end at any moment, without closing files
        g_cdda_dumped += BLOCK_BYTES;
    }
}

void audio_set_held(int held) {
    s_held.store(held ? 1 : 0, std::memory_order_relaxed);
}

void cdda_fill(int16_t *block) {
    if (s_held.load(std::memory_order_relaxed)) return; // silence, and nothing advances
    mix_block(block);
}
