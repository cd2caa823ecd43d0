// Save states, their portable face: the file a state is kept in (a versioned header, the
// sections compressed with zlib, a CRC-32 of the whole), the reading that refuses a state of
// another build, another format version or a damaged file, and the section list inside.
// The Windows side (taking and loading a state at a frame hook, the slots, the worker thread
// that writes them) is state_win32.h.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <vector>

constexpr char STATE_MAGIC[8] = {'Z', 'N', 'D', 'R', 'X', 'S', 'T', 0x1A};
constexpr uint32_t STATE_FORMAT = 2;
constexpr int STATE_HEADER_BYTES = 72; // magic, format, loader, build, frame, time, two sizes
constexpr int STATE_SLOTS = 4;

// What the header says of a state.
struct StateInfo {
    uint32_t format;    // STATE_FORMAT when written by this loader
    char loader[32];    // the loader's version, NUL-terminated
    uint32_t build_crc; // CRC-32 of the game executable it was taken from
    uint32_t frame;     // the game's frame number when it was taken
    int64_t time;       // seconds since 1970 (UTC) when it was taken
};

// Why a file is not a state this game can load.
enum class StateError {
    ok,
    missing,     // no such file (the slot is empty)
    short_file,  // cut short: smaller than its header and the sizes it states
    not_a_state, // no state magic
    format,      // another format version
    build,       // taken from another build of the game
    loader,      // taken by another version of the loader
    damaged,     // the CRC-32 or the compressed data do not hold
};

// The whole file of a state: header, the raw sections compressed with zlib (level 1), the CRC-32
// of everything before it. 1, or 0 when zlib fails.
int state_pack(const StateInfo *info, const uint8_t *raw, size_t n, std::vector<uint8_t> *file);
// Reads a state file's header alone (for the menu's slot list): ok with *info, or why not.
StateError state_peek(const uint8_t *file, size_t n, StateInfo *info);
// Checks a whole state file against the running build (its CRC-32) and loader version: its
// header, its sizes and its CRC-32 (the compressed data are not unpacked). ok with *info, or why not.
StateError state_check(const uint8_t *file, size_t n, uint32_t build_crc, const char *loader,
                       StateInfo *info);
// Checks a whole state file as state_check does and unpacks its sections into *raw. Anything but
// ok leaves *raw empty.
StateError state_unpack(const uint8_t *file, size_t n, uint32_t build_crc, const char *loader,
                        StateInfo *info, std::vector<uint8_t> *raw);

// ---------------------------------------------------------------- sections

// The raw sections follow one another: a four-letter tag, the length, the bytes.
constexpr uint32_t state_tag(const char (&t)[5]) {
    return (uint32_t)(uint8_t)t[0] | (uint32_t)(uint8_t)t[1] << 8 | (uint32_t)(uint8_t)t[2] << 16 |
           (uint32_t)(uint8_t)t[3] << 24;
}
// Appends one section; returns where its bytes begin in *raw (the caller may fill them later).
size_t state_put(std::vector<uint8_t> *raw, uint32_t tag, const void *data, size_t n);
// The next section at *at (moved past it): its tag, bytes and length; 0 at the end or when the
// rest is not a whole section.
int state_next(const uint8_t *raw, size_t size, size_t *at, uint32_t *tag, const uint8_t **data, size_t *n);

// ---------------------------------------------------------------- the slots as the menu shows them
// (slots.cpp)

// A small picture of the frame a state holds: its first section, so that a reader unpacks only
// the first few kilobytes of the file for it. 80 x 50 pixels of red, green, blue (8 bits each),
// top row first; each the mean of a 4 x 4 block of the frame in the colours the presenters show
// (a 6-bit palette value v as v * 255 / 63). A state without one (an older file) still loads.
constexpr int STATE_THUMB_W = 80, STATE_THUMB_H = 50;
constexpr size_t STATE_THUMB_BYTES = (size_t)STATE_THUMB_W * STATE_THUMB_H * 3;
constexpr uint32_t STATE_TAG_THUMB = state_tag("THMB");

// The picture of a 320 x 200 frame (palette indices) with its 6-bit palette into rgb
// (STATE_THUMB_BYTES). Any thread.
void state_thumb(const uint8_t *vga, const uint8_t (*pal)[3], uint8_t *rgb);

// What the menu shows of one slot.
struct StateSlotView {
    StateError error; // ok: a state this run can load; missing: an empty slot; else why not
    StateInfo info;   // the header's fields when error is ok, build or loader
    int has_thumb;    // 1 when thumb holds the state's picture (ok, build and loader only)
    uint8_t thumb[STATE_THUMB_BYTES];
};
// The view of a slot's whole file (null: the slot is empty), checked as state_check does against
// the running build and loader; the picture is unpacked from the first section. Any thread.
void state_slot_view(const uint8_t *file, size_t n, uint32_t build_crc, const char *loader, StateSlotView *v);
