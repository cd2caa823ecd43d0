// General MIDI output: the song's messages to the MIDI device with the channel volumes scaled
// by the song's and the loader's music volume, and the steps of the song clock the General MIDI
// thread runs, with the silencing of held notes while the options menu is open.
#include "audio/audio.h"
#include "audio/music.h"
#include "base/config.h"

namespace {
// The output, set at start-up before the General MIDI thread runs.
void (*s_out)(uint32_t msg);
void (*s_reset)(void);
int s_silenced; // under g_midics: the options menu is open, notes silenced, the song holds
} // namespace

void gm_output_set(void (*out)(uint32_t msg), void (*reset)(void)) {
    s_out = out;
    s_reset = reset;
}

int gm_reset(void) {
    if (!s_reset) return 0;
    s_reset();
    return 1;
}

static uint32_t gm_t(uint32_t c) {
    return (uint32_t)((int32_t)(c * seq_song()->volume / 127) * g_music_vol);
}

uint32_t gm_scale_send(uint32_t c) {
    uint32_t t = gm_t(c);
    return t > 12799 ? 127 : t / 100;
}

uint32_t gm_scale_volumes(uint32_t c) {
    uint32_t v = gm_t(c) / 100;
    return v > 127 ? 127 : v;
}

static void out(uint8_t status, uint8_t d1, uint8_t d2) {
    s_out((uint32_t)status | (uint32_t)d1 << 8 | (uint32_t)d2 << 16);
}

void gm_send(uint8_t status, uint8_t d1, uint8_t d2) {
    if (!s_out) return;
    if ((status & 0xF0) == 0xB0 && d1 == 7) {
        seq_channel(status & 0x0F)->volume = d2 & 0x7F;
        d2 = (uint8_t)gm_scale_send(d2 & 0x7F);
    }
    out(status, d1, d2);
}

void gm_volumes(void) {
    if (!s_out) return;
    for (int c = 0; c < 16; c++)
        out((uint8_t)(0xB0 + c), 7, (uint8_t)gm_scale_volumes(seq_channel(c)->volume));
}

void gm_notes_off(void) {
    if (!s_out) return;
    for (int c = 0; c < 16; c++) {
        out((uint8_t)(0xB0 + c), 64, 0);
        out((uint8_t)(0xB0 + c), 123, 0);
    }
}

void gm_tick(double dt) {
    std::lock_guard<std::mutex> hold(g_midics);
    Song *song = seq_song();
    if (s_silenced || !song->playing) return; // the time in the menu is dropped
    seq_fade(dt * 1000.0);
    if (song->playing) seq_run(song->position + dt * song->ticks_per_second);
}

double gm_due(void) {
    std::lock_guard<std::mutex> hold(g_midics);
    double ticks = seq_due_ticks();
    double tps = seq_song()->ticks_per_second;
    if (s_silenced || ticks < 0 || tps <= 0) return -1;
    // a microsecond past the event's time, so that the step's measured time surely reaches it
    return ticks / tps + 1e-6;
}

void music_menu(int open) {
    if (music_active() != 1) return;
    std::lock_guard<std::mutex> hold(g_midics);
    if (open && !s_silenced) {
        gm_notes_off();
        s_silenced = 1;
    } else if (!open && s_silenced) {
        gm_volumes();
        s_silenced = 0;
    }
}
