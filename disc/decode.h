// Whole-file audio decoding for the setup's track conversion: WAV (libsndfile), FLAC (libFLAC),
// MP3 (libmpg123), Ogg Vorbis (stb_vorbis) and Opus (libopusfile), each into interleaved 16-bit
// frames at the file's own rate and channel count. Files are read through the portable
// file-system layer, so paths follow its conventions (the system code page on Windows).
#pragma once
#include <stdint.h>

// Decoded audio: frames x channels interleaved samples, taken with the ordinary allocator.
struct PcmAudio {
    int16_t *samples;
    uint32_t channels, rate;
    uint64_t frames;
};

// Decodes the whole file, choosing the decoder by the extension (".wav", ".flac", ".mp3", ".ogg",
// ".opus", any case); Opus is decoded at 48,000 Hz. 1 and the audio in out; 0 and out zeroed when
// the file cannot be opened, is not of its extension's kind, is damaged, holds no frames, or its
// samples do not fit in memory.
int decode_audio_file(const char *path, PcmAudio *out);

// Releases the samples and zeroes the record; a zeroed record is fine.
void pcm_free(PcmAudio *a);
