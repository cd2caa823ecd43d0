// Whole-file audio decoding: the choice of decoder by extension, and the sample buffer the
// adapters (decode_*.cpp) fill.
#include "disc/decode.h"

#include <stdlib.h>
#include <string.h>

#include "disc/decode_impl.h"

// The most frames a buffer may hold: its byte size must fit in half the address space.
static uint64_t frame_limit(const PcmSink *s) {
    return (uint64_t)SIZE_MAX / 2 / sizeof(int16_t) / s->channels;
}

// Resizes the buffer to cap frames; 0 (buffer unchanged) when that fails.
static int resize(PcmSink *s, uint64_t cap) {
    int16_t *b = (int16_t *)realloc(s->buf, (size_t)(cap * s->channels * sizeof(int16_t)));
    if (!b) return 0;
    s->buf = b;
    s->cap = cap;
    return 1;
}

// Room for need frames: the capacity grows by half (doubles while small), so that a long
// track whose length was not known costs at most 1.5 times its size while it grows.
static int grow(PcmSink *s, uint64_t need) {
    if (s->failed) return 0;
    if (need <= s->cap) return 1;
    const uint64_t limit = frame_limit(s);
    if (need > limit) {
        s->failed = 1;
        return 0;
    }
    uint64_t cap = s->cap < (1u << 20) ? s->cap * 2 : s->cap + s->cap / 2;
    if (cap < need) cap = need < 4096 ? 4096 : need;
    if (cap > limit) cap = limit;
    if (!resize(s, cap)) {
        s->failed = 1;
        return 0;
    }
    return 1;
}

void pcm_sink_init(PcmSink *s, uint32_t channels, uint64_t hint) {
    memset(s, 0, sizeof *s);
    s->channels = channels;
    if (channels == 0) {
        s->failed = 1;
        return;
    }
    // The claimed length is taken whole when the memory is there (a true one then needs no
    // growing, and no copy, however long the track); a forged one that cannot be had just
    // leaves the buffer to grow with what is really decoded.
    // Lengths past 2^32 frames (27 hours at 44,100 Hz, more than a track file can hold) are
    // not believed at all.
    if (hint && hint <= frame_limit(s) && hint <= 0xffffffffu) resize(s, hint);
}

int16_t *pcm_sink_reserve(PcmSink *s, uint64_t n) {
    if (!grow(s, s->frames + n)) return nullptr;
    return s->buf + s->frames * s->channels;
}

void pcm_sink_commit(PcmSink *s, uint64_t n) {
    if (!s->failed) s->frames += n;
}

int pcm_sink_append(PcmSink *s, const int16_t *samples, uint64_t n) {
    int16_t *at = pcm_sink_reserve(s, n);
    if (!at) return 0;
    memcpy(at, samples, (size_t)(n * s->channels * sizeof(int16_t)));
    s->frames += n;
    return 1;
}

void pcm_sink_drop(PcmSink *s) {
    free(s->buf);
    memset(s, 0, sizeof *s);
}

int pcm_sink_finish(PcmSink *s, uint32_t rate, PcmAudio *out) {
    if (s->failed || s->frames == 0 || rate == 0) {
        pcm_sink_drop(s);
        return 0;
    }
    // Give back what a longer claimed length took.
    if (s->cap > s->frames) resize(s, s->frames);
    out->samples = s->buf;
    out->channels = s->channels;
    out->rate = rate;
    out->frames = s->frames;
    s->buf = nullptr;
    return 1;
}

void pcm_free(PcmAudio *a) {
    if (!a) return;
    free(a->samples);
    memset(a, 0, sizeof *a);
}

// ASCII case-insensitive comparison of the path's extension (with its dot).
static int has_ext(const char *path, const char *ext) {
    const char *dot = strrchr(path, '.');
    if (!dot || strpbrk(dot, "/\\")) return 0;
    for (; *dot && *ext; dot++, ext++) {
        char c = *dot;
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != *ext) return 0;
    }
    return *dot == 0 && *ext == 0;
}

int decode_audio_file(const char *path, PcmAudio *out) {
    static const struct {
        const char *ext;
        int (*fn)(const char *, PcmAudio *);
    } kinds[] = {{".wav", decode_wav},
                 {".flac", decode_flac},
                 {".mp3", decode_mp3},
                 {".ogg", decode_vorbis},
                 {".opus", decode_opus}};
    if (!out) return 0;
    memset(out, 0, sizeof *out);
    if (!path) return 0;
    for (const auto &k : kinds)
        if (has_ext(path, k.ext)) return k.fn(path, out);
    return 0;
}
