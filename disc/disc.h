// Disc images: the track model, opening an image through its descriptor, and reading the
// 2,048-byte user data of its data tracks whatever the sector layout. Portable: everything goes
// through fsys/fsys.h; failures come back as 0 and, from disc_open, a message in `error`.
#pragma once
#include <stddef.h>
#include <stdint.h>

constexpr int DISC_MAX_TRACKS = 100;
constexpr int DISC_PATH_MAX = 260; // 259 characters and the NUL

// File kinds of a track.
constexpr int FT_RAW = 0, FT_WAV = 1, FT_MP3 = 2, FT_OGG = 3, FT_FLAC = 4;

struct DiscTrack {
    int32_t number;           // as the descriptor gives it
    int32_t audio;            // 1 audio, 0 data
    char path[DISC_PATH_MAX]; // file that holds the track
    int32_t kind;             // FT_RAW, or an encoded audio file (no sector layout)
    uint64_t offset;          // byte offset of the track's first sector in the file
    uint32_t sector_size;     // bytes per sector: 2048, 2336, 2352, 2448, ...
    uint32_t data_offset;     // user data inside a sector: 0, 8, 16 or 24
    uint32_t length;          // sectors; 0 while unknown
    int32_t big_endian;       // 16-bit samples stored most significant byte first
};

struct DiscImage {
    DiscTrack tracks[DISC_MAX_TRACKS];
    int32_t count;
    char error[512]; // empty unless disc_open failed
};

// Picks the parser by extension (and sibling descriptors) and fills the image; non-zero on
// success, else 0 with the message in img->error.
int disc_open(const char *path, DiscImage *img);
// Reads count user-data sectors of the track from sector lba on into buf (count * 2,048 bytes).
int disc_read_data(const DiscTrack *t, uint32_t lba, uint32_t count, void *buf);
// The sectors that hold `bytes` bytes from lba on, in a new buffer of that size rounded up to
// whole sectors plus one spare byte (released with free); none on failure.
uint8_t *iso_read(const DiscTrack *t, uint32_t lba, uint32_t bytes);
// 24 when the raw sector at that offset is a Mode 2 sector (sync pattern, mode byte 2), else 16.
uint32_t raw_data_off(const char *path, uint64_t offset);
// The data offset of a raw data track (sector size 2,352 or more): 16 or 24 where sector 16 of
// the track holds the ISO 9660 primary volume descriptor with it, else raw_data_off of its start.
uint32_t disc_probe_offset(const DiscTrack *t);
// Does sector 16 from offset, read with that layout, hold the ISO 9660 primary volume descriptor?
int disc_pvd_at(const char *path, uint64_t offset, uint32_t sector_size, uint32_t data_offset);
// Finds the layout under which sector 16 from offset holds an ISO 9660 primary volume descriptor:
// 2,048; 2,336 at 8; 2,352 at 16 and 24; 2,448 at 16 and 24 (tried in that order). 0 when none does.
int disc_find_layout(const char *path, uint64_t offset, uint32_t *sector_size, uint32_t *data_offset);
// File kind by extension: .wav 1, .mp3 2, .ogg and .opus 3, .flac 4, anything else 0.
int ftype_of(const char *path);

// Descriptor parsers; non-zero when at least one track was found.
int parse_cue(const char *path, DiscImage *img);
int parse_ccd(const char *path, DiscImage *img);
int parse_mds(const char *path, DiscImage *img);
int parse_nrg(const char *path, DiscImage *img);
int parse_iso(const char *path, DiscImage *img); // always 1
// Completes lengths still 0 from file sizes and the next track's offset, and probes raw data tracks.
void fix_lengths(DiscImage *img);

// The INI reader used for CloneCD descriptors: the same answers as the Windows profile functions
// GetPrivateProfileStringA and GetPrivateProfileIntA give for the same text.
// text/size: the whole file. Returns the length of the string put into out.
size_t ini_get_string(const char *text, size_t size, const char *section, const char *key, const char *def,
                      char *out, size_t out_size);
uint32_t ini_get_int(const char *text, size_t size, const char *section, const char *key, int32_t def);

// Helpers shared by the parsers (disc/paths.cpp).
// The extension: from the last "." of the path (after its last separator) on, "" without one.
const char *disc_ext(const char *path);
// The path with its last "." and everything after replaced by ext; 0 when it does not fit.
int disc_with_ext(const char *path, const char *ext, char *out, size_t out_size);
// Length of the folder part: up to and including the last "\" or "/", 0 without one.
size_t disc_dir_len(const char *path);
// Copies src into dst, cut to dst_size - 1 characters.
void disc_copy(char *dst, size_t dst_size, const char *src);
// Appends a zeroed track slot; none when the image is full.
DiscTrack *disc_add_track(DiscImage *img);
// Probes every raw data track (sector size 2,352 or more) for its data offset (disc_probe_offset).
void disc_probe_tracks(DiscImage *img);
// Sets img->error from a row of the text table and one string argument.
void disc_fail(DiscImage *img, int row, const char *arg);

// Names a descriptor gives that are never opened: why, or DISC_NAME_OK.
constexpr int DISC_NAME_OK = 0, DISC_NAME_NETWORK = 1, DISC_NAME_NAMESPACE = 2, DISC_NAME_DEVICE = 3,
              DISC_NAME_NOT_FILE = 4;
// UNC names ("\\server\share"), the "\\?\" and "\\.\" namespaces (either separator) and the
// reserved device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$; in any component,
// with or without an extension).
int disc_name_refusal(const char *name);
// Resolves a file name given by the descriptor desc at `where` ("line 3", "track 2") into out:
// refused names (above) leave out empty, set img->error to "cannot open NAME (DESC, WHERE)" and
// return 0, before anything is opened. Relative names are joined to the descriptor's folder; utf8
// names are opened by their wide form. A name that does not exist as given is tried as its last
// component in the descriptor's folder (an image moved from where it was written), logged.
int disc_resolve_name(DiscImage *img, const char *desc, const char *where, const char *name, int utf8,
                      char *out, size_t out_size);
// 1 unless something other than a file or folder (a FIFO, socket, device) exists at path; then
// the message as above and 0. Nothing is opened.
int disc_regular_or_fail(DiscImage *img, const char *desc, const char *where, const char *path);
