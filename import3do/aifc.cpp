// AIFF and AIFF-C music files of the 3DO disc: the COMM chunk (channels, frames, sample size,
// compression) and the SSND chunk, decoded into interleaved stereo 16-bit samples. SDX2 keeps
// one signed byte per sample, the square of the step times two, and on odd bytes adds the
// channel's previous sample ("squareroot-delta-exact"); uncompressed data is 16-bit big-endian.
#include "import3do/import3do.h"
#include <stdlib.h>
#include <string.h>
#include "base/bytes.h"

// The compressions read: SDX2, and the uncompressed kinds ("NONE", "twos", or a plain AIFF file).
// Any other compression (ADP4, ima4, ...) would decode as noise and is refused.
enum class Aifc { PCM, SDX2, OTHER };

int16_t *aifc_decode(const uint8_t *data, size_t size, uint64_t *frames_out) {
    if (!data || size < 20 || memcmp(data, "FORM", 4) != 0) return NULL;
    int aifc = memcmp(data + 8, "AIFC", 4) == 0;
    if (!aifc && memcmp(data + 8, "AIFF", 4) != 0) return NULL;
    uint32_t channels = 0, bits = 0;
    uint64_t frames = 0;
    int comm = 0, ssnd = 0;
    Aifc kind = Aifc::PCM;
    uint64_t start = 0, length = 0;
    uint64_t at = 12;
    while (at + 8 <= size) {
        const uint8_t *c = data + at;
        uint32_t csize = be32(c + 4);
        if (!memcmp(c, "COMM", 4) && at + 26 <= size) {
            comm = 1;
            channels = be16(c + 8);
            frames = be32(c + 10);
            bits = be16(c + 14);
            kind = Aifc::PCM;
            if (aifc && csize >= 22 && at + 30 <= size) {
                const uint8_t *type = c + 26;
                if (!memcmp(type, "SDX2", 4))
                    kind = Aifc::SDX2;
                else if (memcmp(type, "NONE", 4) != 0 && memcmp(type, "twos", 4) != 0)
                    kind = Aifc::OTHER;
            }
        } else if (!memcmp(c, "SSND", 4)) {
            ssnd = 1;
            // After the offset and block-size words; the offset skips bytes before the samples.
            uint64_t offset = at + 16 <= size ? be32(c + 8) : 0;
            start = at + 16 + offset;
            length = csize >= 8 + offset ? csize - 8 - offset : 0;
        }
        at += 8 + (uint64_t)csize + (csize & 1);
    }
    if (!comm || !ssnd || (channels != 1 && channels != 2) || kind == Aifc::OTHER) return NULL;
    if (kind == Aifc::PCM && bits != 16) return NULL; // only 16-bit PCM is read
    uint32_t bps = kind == Aifc::SDX2 ? 1 : 2;
    uint64_t usable = start < size ? size - start : 0;
    if (length < usable) usable = length;
    uint64_t per_frame = channels * bps;
    if (frames > usable / per_frame) frames = usable / per_frame;
    if (frames > (SIZE_MAX - 4) / 4) return NULL;
    int16_t *out = (int16_t *)malloc((size_t)frames * 4 + 4);
    if (!out) return NULL;
    const uint8_t *in = data + (size_t)start;
    if (kind == Aifc::SDX2) {
        int32_t pred[2] = {0, 0};
        for (uint64_t f = 0; f < frames; f++) {
            for (uint32_t ch = 0; ch < channels; ch++) {
                int32_t m = (int8_t)*in++;
                int32_t v = m * (m < 0 ? -m : m) * 2;
                if (m & 1) v += pred[ch];
                if (v > 32767) v = 32767;
                if (v < -32768) v = -32768;
                pred[ch] = v;
            }
            out[2 * f] = (int16_t)pred[0];
            out[2 * f + 1] = (int16_t)pred[channels - 1];
        }
    } else {
        for (uint64_t f = 0; f < frames; f++) {
            int16_t l = (int16_t)be16(in);
            int16_t r = channels == 2 ? (int16_t)be16(in + 2) : l;
            in += per_frame;
            out[2 * f] = l;
            out[2 * f + 1] = r;
        }
    }
    *frames_out = frames;
    return out;
}
