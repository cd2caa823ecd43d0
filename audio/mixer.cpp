// The mixer: one block of the output stream from the CD music, the FM chip and the effect
// voices, in that order, with the exact 32-bit integer arithmetic of the stream; the dump of the
// mixed stream; the music mode in force and the hold of the stream while the game is held.
#include "audio/audio.h"
#include "audio/music.h"
#include "base/config.h"
#include <atomic>
#include <string.h>
#include "base/bytes.h"

std::mutex g_midics;

namespace {

// The music mode. Stored with release once the FM layer is set, loaded with acquire, so that
// the audio thread that sees FM mode also sees the chip set before it.
std::atomic<int> s_music_active{0};

// The FM layer, set and read under g_midics.
void *s_opl;
int16_t (*s_opl_calc)(void *opl);
void (*s_fm_slice)(int frames);
int32_t s_dc_x, s_dc_y; // the DC blocker of the FM layer
int s_fm_grid;          // frames of the layer's current 20 ms cell already mixed, 0..881
int s_fm_left;          // frames left of the slice under way; 0: the next frame starts one

// The dump, on the audio thread only (opened before it starts).
FILE *s_dump;
uint32_t s_dumped;     // block bytes appended so far
uint32_t s_dump_limit; // the dump closes once past this many

// Set by the shell's thread while the options menu holds the game, read by the audio thread
// once a block. Nothing is published with it, so relaxed loads and stores are enough: a change
// is seen by the next block at the latest.
std::atomic<int> s_held{0};

// Held while a block is mixed, so that a save state takes the music and the voices between two
// blocks; with it the count of blocks mixed.
std::mutex s_block;
uint64_t s_blocks;

} // namespace

int music_active(void) {
    return s_music_active.load(std::memory_order_acquire);
}

void music_set_active(int mode) {
    s_music_active.store(mode, std::memory_order_release);
}

void mixer_fm_set(int16_t (*calc)(void *chip), void *chip, void (*slice)(int frames)) {
    std::lock_guard<std::mutex> hold(g_midics);
    s_opl = chip;
    s_opl_calc = calc;
    s_fm_slice = slice;
    s_dc_x = s_dc_y = 0;
    s_fm_grid = s_fm_left = 0;
}

int cdda_dump_open(const char *path, uint32_t limit) {
    FILE *f = fopen(path, "wb");
    if (!f) return 0;
    uint8_t h[44];
    memcpy(h, "RIFF", 4);
    put_le32(h + 4, 0x7FFFFFFF);
    memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1);
    put_le16(h + 22, 2);
    put_le32(h + 24, AUDIO_RATE);
    put_le32(h + 28, AUDIO_RATE * 4);
    put_le16(h + 32, 4);
    put_le16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put_le32(h + 40, 0x7FFFFFFF); // both sizes stay open-ended: the dump may be cut at any block
    fwrite(h, 1, sizeof h, f);
    fflush(f);
    s_dump = f;
    s_dumped = 0;
    s_dump_limit = limit;
    return 1;
}

void cdda_dump_check(void) {
    if (s_dump && s_dumped > s_dump_limit) {
        fclose(s_dump);
        s_dump = NULL;
        lg("CDDA: dump chiuso");
    }
}

// Music: the CD bytes (or the 3DO piece) at the block's start, scaled unless both volumes are
// at their maximum.
static void mix_music(int16_t *block, int frames) {
    uint32_t n = cd_music_fill((uint8_t *)block, (uint32_t)frames * 4);
    if (n < 2) return;
    int32_t k = (int32_t)cd_level() * g_music_vol;
    if (k >= 25500) return;
    int32_t f = k / 100;
    for (uint32_t i = 0; i < n / 2; i++) block[i] = (int16_t)(block[i] * f / 255);
}

// The length of the FM slice that starts at the current grid position: to the next multiple of
// 32 frames of the 20 ms cell, at most to the cell's end.
static int fm_slice_frames(void) {
    int m = 32 - s_fm_grid % 32;
    return BLOCK_FRAMES - s_fm_grid < m ? BLOCK_FRAMES - s_fm_grid : m;
}

// FM: the chip in slices of 32 frames on the stream's grid, the sequencer stepped before each
// slice, each sample through a DC blocker (pole 255/256) and added to both channels.
static void mix_fm(int16_t *block, int frames) {
    if (music_active() != 2) return;
    std::lock_guard<std::mutex> hold(g_midics);
    if (!s_opl || !s_opl_calc) return;
    for (int i = 0; i < frames; i++) {
        if (!s_fm_left) {
            s_fm_left = fm_slice_frames();
            if (s_fm_slice) s_fm_slice(s_fm_left);
        }
        int32_t c = (int16_t)s_opl_calc(s_opl);
        int32_t x = 4 * c * g_music_vol / 200;
        int32_t y = 255 * s_dc_y / 256 + x - s_dc_x;
        s_dc_x = x;
        s_dc_y = y;
        block[2 * i] = audio_sat(block[2 * i] + y);
        block[2 * i + 1] = audio_sat(block[2 * i + 1] + y);
        s_fm_left--;
        if (++s_fm_grid == BLOCK_FRAMES) s_fm_grid = 0;
    }
}

void mix_block(int16_t *block, int frames) {
    std::lock_guard<std::mutex> hold(s_block);
    s_blocks++;
    mix_music(block, frames);
    mix_fm(block, frames);
    sfx_mix(block, g_sfx_gain, frames);
    if (s_dump) {
        uint32_t bytes = (uint32_t)frames * 4;
        fwrite(block, 1, bytes, s_dump);
        fflush(s_dump); // the process may end at any moment, without closing files
        s_dumped += bytes;
    }
}

void audio_set_held(int held) {
    s_held.store(held ? 1 : 0, std::memory_order_relaxed);
}

void cdda_fill(int16_t *block, int frames) {
    if (s_held.load(std::memory_order_relaxed)) return; // silence, and nothing advances
    mix_block(block, frames);
}

// The FM layer: the mixer's part of it and, under the same lock, the voices and the chip.
static void fm_layer_save(FmState *s) {
    std::lock_guard<std::mutex> hold(g_midics);
    s->dc_x = s_dc_x, s->dc_y = s_dc_y, s->grid = s_fm_grid, s->left = s_fm_left;
    fm_save(&s->voices);
    s->chip = (uint32_t)fm_chip_save(s->chip_bytes);
}

static void fm_layer_load(const FmState *s) {
    std::lock_guard<std::mutex> hold(g_midics);
    if (!s->chip || music_active() != 2) return; // no FM music in the state, or none in this run
    if (!fm_chip_load(s->chip_bytes)) {
        lg("MIDI FM: the state's chip does not fit this one, its voices released");
        return;
    }
    s_dc_x = s->dc_x, s_dc_y = s->dc_y;
    s_fm_grid = s->grid >= 0 && s->grid < BLOCK_FRAMES ? s->grid : 0;
    s_fm_left = s->left >= 0 && s->left <= BLOCK_FRAMES ? s->left : 0;
    fm_load(&s->voices);
}

uint64_t audio_save(AudioState *s, MusicState *song, FmState *fm) {
    std::lock_guard<std::mutex> hold(s_block);
    cd_save(&s->cd);
    sfx_save(&s->sfx);
    music_save(song);
    memset(fm, 0, sizeof *fm);
    fm_layer_save(fm);
    return s_blocks;
}

uint64_t audio_load(const AudioState *s, const MusicState *song, const FmState *fm) {
    std::lock_guard<std::mutex> hold(s_block);
    cd_load(&s->cd);
    sfx_load(&s->sfx);
    // The song first (its voices released; the chip's state below replaces what that wrote). A
    // song file read again is read with the block lock held: the next block waits for it.
    music_load(song);
    if (fm) fm_layer_load(fm);
    return s_blocks;
}
