// The WAV writer of the setup's audio tracks and the 3DO import: 44.1 kHz stereo 16-bit files,
// whole or streamed, each written under "<path>.part" and renamed into place (fsys/fsys.h), so a
// path holds a whole file or what it held before. The missing folders on the way are made.
#pragma once
#include <stdint.h>

// A file of `frames` frames of interleaved samples. 0 when the frame count does not fit the
// header or a write falls short.
int wav_write(const char *path, const int16_t *samples, uint64_t frames);

// Streaming form of wav_write: the header is written with a placeholder length and completed by
// wav_close, which also renames the file into place. Used to convert raw tracks without holding
// a whole track in memory.
struct WavOut;
// Creates the temporary file and writes the placeholder header; none on failure.
WavOut *wav_open(const char *path);
// Adds frames; 0 once a write failed or the header could no longer hold the length.
int wav_append(WavOut *w, const int16_t *samples, uint64_t frames);
// 1 when everything was written and the file is in place; the file is removed otherwise.
int wav_close(WavOut *w);
// Drops the file being written; the path keeps what it held before.
void wav_abort(WavOut *w);
