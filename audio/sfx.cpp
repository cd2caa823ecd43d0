// The 16 sound-effect voices: starting an effect (rate, step, volume, the voice to take), the
// question whether the latest effect still plays, and stopping them all. The mixer plays them.
#include "audio/audio.h"

SfxVoice g_vc[SFX_VOICES];
uint32_t g_sfx_serial, g_sfx_last;
volatile long g_sfx_count;

uint64_t sfx_step(uint32_t rate) {
    if (rate < 2000 || rate > 48000) return 1ull << 30; // played at 11,025 Hz
    return ((uint64_t)rate << 32) / AUDIO_RATE;
}

uint32_t sfx_volume(uint32_t vol) {
    if (vol == 0) return 0;
    return vol <= 255 ? vol + 1 : 256;
}

int sfx_start(const uint8_t *data, uint32_t length, uint32_t rate, uint32_t volume, uint32_t *rate_used) {
    uint64_t step = sfx_step(rate);
    if (rate_used) *rate_used = (rate < 2000 || rate > 48000) ? 11025 : rate;
    std::lock_guard<std::mutex> hold(g_sfxcs);
    int v = -1;
    for (int i = 0; i < SFX_VOICES && v < 0; i++)
        if (!g_vc[i].active) v = i;
    if (v < 0) { // all busy: the effect started longest ago is cut off
        v = 0;
        for (int i = 1; i < SFX_VOICES; i++)
            if (g_vc[i].serial < g_vc[v].serial) v = i;
    }
    SfxVoice *vc = &g_vc[v];
    vc->data = data;
    vc->length = length;
    vc->position = 0;
    vc->step = step;
    vc->volume = sfx_volume(volume);
    vc->serial = ++g_sfx_serial;
    vc->active = 1;
    g_sfx_last = vc->serial;
    return v;
}

int sfx_is_playing(void) {
    std::lock_guard<std::mutex> hold(g_sfxcs);
    for (int i = 0; i < SFX_VOICES; i++)
        if (g_vc[i].active && g_vc[i].serial == g_sfx_last) return 1;
    return 0;
}

void sfx_stop_all(void) {
    std::lock_guard<std::mutex> hold(g_sfxcs);
    for (int i = 0; i < SFX_VOICES; i++) g_vc[i].active = 0;
}
