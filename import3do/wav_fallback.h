// The setup's file operations the import uses, for builds that do not have the setup's own
// (disc/setup.h): the same contracts.
#pragma once
#include <stdint.h>

// Creates every folder of the path; errors, including folders that exist, are ignored.
void mkdirs(const char *path);
// A 44.1 kHz stereo 16-bit WAV file of `frames` frames, written under a temporary name and
// renamed over the path. 0 when the frame count does not fit the header or a write falls short.
int wav_write(const char *path, const int16_t *samples, uint64_t frames);
