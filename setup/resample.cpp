// Linear-interpolation resampler to the CD's 44.1 kHz stereo, for audio tracks kept in files of
// other rates or one channel. Positions are computed in extended precision, so the same input
// gives the same frames on every build.
#include <stdlib.h>

#include "setup/setup.h"

uint64_t resample_frames(uint64_t frames, uint32_t rate) {
    if (rate == 44100 || rate == 0) return rate ? frames : 0;
    return (uint64_t)((long double)frames * 44100.0L / (long double)rate);
}

int16_t *resample_to_cd(const int16_t *in, uint64_t frames, uint32_t channels, uint32_t rate,
                        uint64_t *out_frames) {
    *out_frames = 0;
    if (!in || frames == 0 || rate == 0 || (channels != 1 && channels != 2)) return nullptr;
    uint64_t n = resample_frames(frames, rate);
    if (n == 0 || n > SIZE_MAX / 4) return nullptr;
    int16_t *out = (int16_t *)malloc((size_t)n * 4);
    if (!out) return nullptr;
    const uint32_t c = channels;
    for (uint64_t k = 0; k < n; k++) {
        uint64_t i0, i1;
        long double f;
        if (rate == 44100) {
            i0 = k, f = 0;
        } else {
            long double p = (long double)k * (long double)rate / 44100.0L;
            i0 = (uint64_t)p;
            f = p - (long double)i0;
        }
        if (i0 + 1 < frames) {
            i1 = i0 + 1;
        } else {
            i0 = i1 = frames - 1;
            f = 0;
        }
        for (uint32_t ch = 0; ch < 2; ch++) {
            uint32_t src = c == 2 ? ch : 0;
            long double s = in[i0 * c + src] * (1.0L - f) + in[i1 * c + src] * f;
            out[k * 2 + ch] = (int16_t)s; // truncation toward zero
        }
    }
    *out_frames = n;
    return out;
}
