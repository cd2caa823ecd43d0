// The 3DO soundtrack import: the Opera file system of the 3DO release's disc, its SDX2 AIFF-C
// music files, and the import that turns the 37 pieces into "music\3do\*.wav" for the CD
// player's 3DO mode. Everything but starting the thread from the menu and telling the window is
// portable (opera.cpp, aifc.cpp, import.cpp); the Windows side is the shell's
// (shell/import3do_win32.h).
#pragma once
#include <atomic>
#include <stddef.h>
#include <stdint.h>

#include "disc/disc.h"

constexpr int IMPORT3DO_PIECES = 37;
constexpr uint32_t IMPORT3DO_MAX_FILE = 0x4000000u; // a music file above 64 MiB is not one of ours
constexpr int IMPORT3DO_DIR_BLOCKS = 64;            // blocks visited per directory, at most

// The 16 stage pieces in the stage order of the CD player's g_alt_names: the normal piece is the
// BGM file of that number, the fast one the next number.
struct Stage3do {
    const char *stem;
    int bgm;
};
extern const Stage3do g_3do_stage[16];
// The other five: the CD track they stand for, their BGM number, whether the CD player loops
// them, their file name.
struct Extra3do {
    int track, bgm, loops;
    const char *name;
};
extern const Extra3do g_3do_extra[5];

extern char g_3do_image[260];           // the 3DO disc image to import
extern std::atomic<int32_t> g_3do_busy; // 1 while an import started from the menu runs

// Finds the file `name` in the directory "BGM" below the root (names compare without regard to
// case). 1 with its first 2,048-byte block of the first track and its size in bytes; 0 when the
// disc has no Opera volume header, no such directory or file, or a block cannot be read.
int opera_find_bgm(const DiscImage *disc, const char *name, uint32_t *first, uint32_t *size);

// Decodes an AIFF or AIFF-C file (SDX2-compressed or 16-bit big-endian PCM, mono or stereo) into
// interleaved stereo 16-bit samples (malloc; the caller frees them) and the frame count; none
// when the data is not such a file. Mono gives the same sample on both sides.
int16_t *aifc_decode(const uint8_t *data, size_t size, uint64_t *frames);

// The import itself, from `image` into "<base>\music\3do": 37 WAV files, each written under a
// temporary name and renamed into place (temporary files left by an import that was ended are
// removed first), then the mark of a whole import. Returns the number of files written (0 when the
// mark cannot be written). Progress and the
// outcome go to the status line (import3do_status) and the log ("3DO import: ..."). Clears
// g_3do_busy at the end.
int import3do_run(const char *base, const char *image);

// The status line as last written by the import (localised, UTF-8, at most 159 bytes), copied
// whole under the import's lock so a reader never sees half a text. Returns a number that
// changes with every new text (0 before the first).
uint32_t import3do_status(char *out, size_t out_size);
// Called after each new status text (from the import's thread) and once more at the end with
// done = 1. None by default.
extern void (*g_3do_notify)(int done);

// 1 when the soundtrack under base was imported whole: the mark "<base>\music\3do.done", which an
// import writes after its last piece when 32 or more were written and none failed to be written,
// exists; or (an import made
// before the mark) every one of the 37 pieces exists.
int music3do_present_at(const char *base);
// Asks a running import to stop before its next piece (it logs "3DO import: stopped after N
// files" and writes no mark); returns at once.
void import3do_request_stop(void);
// Asks a running import to stop and waits (at most 3 s) until it has: every piece it wrote is
// whole and no temporary file is left. For quitting.
void import3do_stop(void);
