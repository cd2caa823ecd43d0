// The 16 sound-effect voices: starting an effect (rate, step, volume, the voice to take), the
// question whether the latest effect still plays, stopping them all, and their share of each
// mixed block.
#include "audio/audio.h"
#include <mutex>

namespace {
// The voices and their serials, under s_lock: the game's thread starts and stops effects, the
// audio thread mixes them.
std::mutex s_lock;
SfxVoice s_vc[SFX_VOICES];
uint32_t s_serial, s_last; // last start serial; that of the latest effect
} // namespace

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
    std::lock_guard<std::mutex> hold(s_lock);
    int v = -1;
    for (int i = 0; i < SFX_VOICES && v < 0; i++)
        if (!s_vc[i].active) v = i;
    if (v < 0) { // all busy: the effect started longest ago is cut off
        v = 0;
        for (int i = 1; i < SFX_VOICES; i++)
            if (s_vc[i].serial < s_vc[v].serial) v = i;
    }
    SfxVoice *vc = &s_vc[v];
    vc->data = data;
    vc->length = length;
    vc->position = 0;
    vc->step = step;
    vc->volume = sfx_volume(volume);
    vc->serial = ++s_serial;
    vc->active = 1;
    s_last = vc->serial;
    return v;
}

int sfx_is_playing(void) {
    std::lock_guard<std::mutex> hold(s_lock);
    for (int i = 0; i < SFX_VOICES; i++)
        if (s_vc[i].active && s_vc[i].serial == s_last) return 1;
    return 0;
}

void sfx_stop_all(void) {
    std::lock_guard<std::mutex> hold(s_lock);
    for (int i = 0; i < SFX_VOICES; i++) s_vc[i].active = 0;
}

void sfx_mix(int16_t *block, int32_t gain, int frames) {
    std::lock_guard<std::mutex> hold(s_lock);
    for (int v = 0; v < SFX_VOICES; v++) {
        SfxVoice *vc = &s_vc[v];
        if (!vc->active) continue;
        int32_t g = gain * (int32_t)vc->volume / 256;
        for (int i = 0; i < frames; i++) {
            uint32_t at = (uint32_t)(vc->position >> 32);
            if (at >= vc->length) {
                vc->active = 0;
                break;
            }
            int32_t s = ((int32_t)vc->data[at] - 128) * g;
            block[2 * i] = audio_sat(block[2 * i] + s);
            block[2 * i + 1] = audio_sat(block[2 * i + 1] + s);
            vc->position += vc->step;
        }
    }
}

SfxVoice sfx_voice(int v) {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_vc[v];
}

uint32_t sfx_serial(void) {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_serial;
}

int sfx_started(uint32_t serial) {
    std::lock_guard<std::mutex> hold(s_lock);
    int found = 0;
    for (const SfxVoice &v : s_vc)
        if (v.serial == serial) found = v.position ? 2 : 1;
    return found;
}

void sfx_save(SfxState *s) {
    std::lock_guard<std::mutex> hold(s_lock);
    for (int i = 0; i < SFX_VOICES; i++) s->voice[i] = s_vc[i];
    s->serial = s_serial;
    s->last = s_last;
}

void sfx_load(const SfxState *s) {
    std::lock_guard<std::mutex> hold(s_lock);
    for (int i = 0; i < SFX_VOICES; i++) s_vc[i] = s->voice[i];
    s_serial = s->serial;
    s_last = s->last;
}
