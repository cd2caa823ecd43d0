// General MIDI output: the song's messages to the MIDI device with the channel volumes scaled
// by the song's and the loader's music volume, and the 1 ms song clock the General MIDI thread
// runs, with the silencing of held notes while the options menu is open.
#include "audio/audio.h"
#include "audio/music.h"
#include "options/config.h"

void (*g_gm_out)(uint32_t msg);
void (*g_gm_reset)(void);
static int gm_silenced; // the notes were silenced for the open menu

static uint32_t gm_t(uint32_t c) {
    return (uint32_t)((int32_t)(c * g_song.volume / 127) * g_music_vol);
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
    g_gm_out((uint32_t)status | (uint32_t)d1 << 8 | (uint32_t)d2 << 16);
}

void gm_send(uint8_t status, uint8_t d1, uint8_t d2) {
    if (!g_gm_out) return;
    if ((status & 0xF0) == 0xB0 && d1 == 7) {
        g_cc7[status & 0x0F] = d2 & 0x7F;
        d2 = (uint8_t)gm_scale_send(d2 & 0x7F);
    }
    out(status, d1, d2);
}

void gm_volumes(void) {
    if (!g_gm_out) return;
    for (int c = 0; c < 16; c++) out((uint8_t)(0xB0 + c), 7, (uint8_t)gm_scale_volumes(g_cc7[c]));
}

void gm_notes_off(void) {
    if (!g_gm_out) return;
    for (int c = 0; c < 16; c++) {
        out((uint8_t)(0xB0 + c), 64, 0);
        out((uint8_t)(0xB0 + c), 123, 0);
    }
}

// The menu's change as the clock sees it; the caller holds g_midics.
static void menu_state(int open) {
    if (open && !gm_silenced) {
        gm_notes_off();
        gm_silenced = 1;
    } else if (!open && gm_silenced) {
        gm_volumes();
        gm_silenced = 0;
    }
}

void gm_tick(double dt, int menu_open) {
    std::lock_guard<std::mutex> hold(g_midics);
    menu_state(menu_open);
    if (menu_open || !g_song.playing) return;
    seq_fade(dt * 1000.0);
    if (g_song.playing) seq_run(g_song.position + dt * g_song.ticks_per_second);
}

void music_menu(int open) {
    if (g_music_active != 1) return;
    std::lock_guard<std::mutex> hold(g_midics);
    menu_state(open);
}
