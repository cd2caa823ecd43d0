// The WAV writer: a 44-byte header for 44.1 kHz stereo 16-bit PCM, the samples in little-endian
// order whatever the host's, through an fsys stream that is renamed into place at the end.
#include "disc/wavout.h"

#include <string.h>

#include "fsys/fsys.h"
#include "base/bytes.h"

// The temporary name is "<path>.part"; folders on the way are made.
static constexpr FsWriteOpts k_wav_write = {".part", 1, 1};

// The largest frame count whose header sizes fit in 32 bits.
static constexpr uint64_t k_max_frames = (0xFFFFFFFFull - 36) / 4;

struct WavOut {
    FsStream *s;
    uint64_t frames;
    int ok;
};

static void wav_header(uint8_t h[44], uint32_t data_bytes) {
    memcpy(h, "RIFF", 4);
    put_le32(h + 4, data_bytes + 36);
    memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1);
    put_le16(h + 22, 2);
    put_le32(h + 24, 44100);
    put_le32(h + 28, 176400);
    put_le16(h + 32, 4);
    put_le16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put_le32(h + 40, data_bytes);
}

WavOut *wav_open(const char *path) {
    if (!path || !*path) return nullptr;
    FsStream *s = fs_stream_open(path, &k_wav_write);
    uint8_t h[44];
    wav_header(h, 0);
    if (!s || !fs_stream_append(s, h, 44)) {
        fs_stream_abort(s);
        return nullptr;
    }
    return new WavOut{s, 0, 1};
}

static int host_is_little(void) {
    const uint16_t one = 1;
    return *(const uint8_t *)&one == 1;
}

// The samples as little-endian bytes, a buffer at a time.
static int append_swapped(FsStream *s, const int16_t *samples, size_t n) {
    uint8_t buf[4096];
    for (size_t i = 0; i < n;) {
        size_t k = 0;
        for (; k < sizeof buf && i < n; i++, k += 2) {
            buf[k] = (uint8_t)samples[i];
            buf[k + 1] = (uint8_t)((uint16_t)samples[i] >> 8);
        }
        if (!fs_stream_append(s, buf, k)) return 0;
    }
    return 1;
}

int wav_append(WavOut *w, const int16_t *samples, uint64_t frames) {
    if (!w || !w->ok) return 0;
    if (frames > k_max_frames - w->frames) return w->ok = 0;
    size_t n = (size_t)frames * 2;
    if (host_is_little())
        w->ok = fs_stream_append(w->s, samples, n * 2);
    else
        w->ok = append_swapped(w->s, samples, n);
    w->frames += frames;
    return w->ok;
}

int wav_close(WavOut *w) {
    if (!w) return 0;
    uint8_t h[44];
    wav_header(h, (uint32_t)(w->frames * 4));
    int ok = w->ok && fs_stream_write_at(w->s, 0, h, 44);
    if (ok)
        ok = fs_stream_commit(w->s);
    else
        fs_stream_abort(w->s);
    delete w;
    return ok;
}

void wav_abort(WavOut *w) {
    if (!w) return;
    fs_stream_abort(w->s);
    delete w;
}

int wav_write(const char *path, const int16_t *samples, uint64_t frames) {
    if (frames > k_max_frames) return 0;
    WavOut *w = wav_open(path);
    if (!w) return 0;
    wav_append(w, samples, frames);
    return wav_close(w);
}
