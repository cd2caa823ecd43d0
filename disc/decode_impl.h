// Private to the decoder adapters: the growing sample buffer they all fill, and one decoder
// function per format. Not for use outside disc/decode*.cpp and their tests.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "disc/decode.h"

// Interleaved 16-bit frames collected chunk by chunk. The first failure (overflow or out of
// memory) sticks: later appends do nothing and pcm_sink_finish refuses.
struct PcmSink {
    int16_t *buf;
    uint64_t frames, cap; // in frames
    uint32_t channels;
    int failed;
};

// channels must be 1 or more; hint is the frame count the file claims (0 when unknown); a hint
// is only a first capacity, so a forged one costs no more than a bounded allocation.
void pcm_sink_init(PcmSink *s, uint32_t channels, uint64_t hint);
// Appends n frames of s->channels samples; 1, or 0 once the sink has failed.
int pcm_sink_append(PcmSink *s, const int16_t *samples, uint64_t n);
// A free slot for n more frames to be written in place (then pcm_sink_commit), none on failure.
int16_t *pcm_sink_reserve(PcmSink *s, uint64_t n);
void pcm_sink_commit(PcmSink *s, uint64_t n);
// Hands the frames to out (1) or, after a failure or with no frames, frees them (0).
int pcm_sink_finish(PcmSink *s, uint32_t rate, PcmAudio *out);
void pcm_sink_drop(PcmSink *s);

// One per format; each fills out or returns 0 with nothing held.
int decode_wav(const char *path, PcmAudio *out);
int decode_flac(const char *path, PcmAudio *out);
int decode_mp3(const char *path, PcmAudio *out);
int decode_vorbis(const char *path, PcmAudio *out);
int decode_opus(const char *path, PcmAudio *out);
