// Installation from a disc image: the setup job, setup_from_image and the setup's own file rules
// (the unfinished marker, the default files; names from the disc are checked by fs_name_safe). Files are
// written through fsys/fsys.h and WAV files through disc/wavout.h. Portable: the Windows side (the status
// window, the flow) reaches this code through the two hooks below and never the other way round.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "disc/disc.h"
#include "disc/wavout.h"
#include "fsys/fsys.h"

constexpr size_t SETUP_PATH_MAX = 260;

// The one setup job, shared by the start-up code and the setup thread.
struct SetupJob {
    char base[SETUP_PATH_MAX];   // the loader's folder
    char image[SETUP_PATH_MAX];  // CD image, empty when there is none
    char folder[SETUP_PATH_MAX]; // installed game folder to copy from, empty when there is none
    int32_t ok;                  // set by the setup thread on success
    int32_t audio_tracks;        // audio tracks converted
    int32_t patches;             // official patches applied
    char error[512];             // failure message (localised)
    char version[64];            // label of the installed game version
};

// Builds "cd", "audio" and, with extract set, "game" under job->base from job->image. 1 on
// success; 0 with job->error set.
int setup_from_image(SetupJob *job, int extract);

// ---- status and log

// Formats the status text (at most 511 characters), logs "setup: %s" with it and calls the
// notify hook, which the status window uses to fetch the text.
void setup_status(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Progress of the long steps (extraction, audio conversion) in thousandths; calls the notify
// hook when the shown value changes.
void setup_progress(uint64_t done, uint64_t total);
// Copies the current status text and progress (0..1000) in one piece: the writer holds the
// same lock, so a reader never sees half a text.
void setup_status_get(char *out, size_t out_size, uint32_t *permille);
// Called after every change of the status text or progress (any thread); none by default.
extern void (*g_setup_notify)(void);

// ---- files

// The marker "setup.unfinished" in the loader's folder: set before a setup first writes into its
// folders, cleared when it succeeded. While it exists the start-up runs the setup again instead of
// trusting folders a failed or killed run may have left half made.
// 1 when the marker is as asked (written, or gone); path (when given) receives its path.
int setup_mark_unfinished(const char *base, int unfinished, char *path, size_t path_size);
int setup_unfinished(const char *base);

// How the setup writes a file (fs_write_file, fs_copy_file): under "<path>.part", forced to the
// disk and renamed over the path, the missing folders on the way made first.
inline constexpr FsWriteOpts k_setup_write = {".part", 1, 1};
// HMISET.CFG when missing; RESOURCE.CFG from DEFAULT.CFG when missing. Never replaces a file. 1
// when both writes that were needed succeeded; else 0 with the path that failed in failed.
int write_defaults(const char *game_dir, char *failed, size_t failed_size);

// The name of a named object of one loader folder: "Local\zndrx-<CRC-32 of the folder in lower
// case, hexadecimal>-<what>" ("instance": held while a loader runs there; "setup": while its setup
// runs), cut to n - 1 characters.
void setup_folder_object(const char *base, const char *what, char *out, size_t n);

// ---- ISO 9660

struct IsoEntry {
    char name[64];     // without ";version" and a trailing "."
    uint32_t extent;   // first 2,048-byte sector, relative to the data track
    uint32_t size;     // bytes
    int32_t directory; // non-zero for a directory
};
constexpr int ISO_MAX_ENTRIES = 256;

// Walks the directory records of a directory of `size` bytes held in dir (whole sectors).
// Returns the number of entries put into out (at most max), or -1 when a record is malformed:
// shorter than its fixed part or its name, or running past the end of its sector.
int iso_walk_dir(const uint8_t *dir, uint32_t size, IsoEntry *out, int max);

// ---- the packed archive

// The items of the index "IMAGE.DAT": runs of CR and LF separate them. Returns the next item in
// the text and moves *at past it; none at the end.
const char *index_item(char **at);
// The most output a DCL stream gives per byte of input: a copy of at most 518 bytes costs at least
// 9 bits (its flag, the shortest length and distance codes, four low distance bits).
constexpr uint64_t DCL_MAX_RATIO = 518 * 8 / 9 + 1;
// Decodes bytes first..last (inclusive) of the archive as one DCL stream of exactly `size` bytes
// of output; a new buffer (released with free) or none. A size beyond what the bytes can hold by
// DCL_MAX_RATIO is refused before anything is allocated, and decoding stops at the first byte past
// size.
uint8_t *dcl_unpack(const uint8_t *arc, size_t first, size_t last, size_t size);

// ---- audio

// Resamples interleaved 16-bit audio of `channels` (1 or 2) channels at `rate` Hz to 44.1 kHz
// stereo by linear interpolation; a new buffer (free) of *out_frames frames, or none.
int16_t *resample_to_cd(const int16_t *in, uint64_t frames, uint32_t channels, uint32_t rate,
                        uint64_t *out_frames);
// The frame count the resampler produces for that input.
uint64_t resample_frames(uint64_t frames, uint32_t rate);
