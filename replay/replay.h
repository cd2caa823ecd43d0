// Replays, their portable face: the file a deterministic run is kept in (a versioned header with
// the start and the game's command line, then per frame the points the game passed, what reached
// it at which point and the CRC-32s of the picture and palette shown, and a CRC-32 of the whole),
// its writing and its reading, which refuses a replay of another build, another format version or
// a damaged file. The Windows side (recording, playing, comparing) is replay_win32.h.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <vector>

constexpr char REPLAY_MAGIC[8] = {'Z', 'N', 'D', 'R', 'X', 'R', 'P', 0x1A};
constexpr uint32_t REPLAY_FORMAT = 1;
constexpr int REPLAY_HEADER_BYTES = 128;
constexpr int REPLAY_ARGS_MAX = 511;

// How a replay starts: with the game from power-on, or from a save state taken at a frame hook
// of a running game (the whole state file is in the replay, so a replay is one file).
enum class ReplayStart : uint32_t { power_on = 0, state = 1 };

// What the header says of a replay.
struct ReplayInfo {
    uint32_t format;                // REPLAY_FORMAT when written by this loader
    char loader[32];                // the loader's version, NUL-terminated
    uint32_t build_crc;             // CRC-32 of the game executable it was recorded with
    ReplayStart start;              // power-on: the game started with the loader; state: *state
    uint32_t frames;                // frames recorded
    uint32_t clock_ms;              // what the game's clocks read at the start: tick count (ms),
    uint64_t clock_ft;              // system time (100 ns units since 1601),
    int64_t clock_qpc;              // performance counter
    int64_t clock_qpf;              // and its frequency
    int64_t time;                   // seconds since 1970 (UTC) when the recording began
    char args[REPLAY_ARGS_MAX + 1]; // the game's own words on the loader's command line
    // A start from a state: the state file (state/state.h), pointing into the replay file when
    // read; n 0 for a start from power-on.
    const uint8_t *state;
    size_t state_n;
    // What reached the game after its last whole frame, until the recording ended (the game's
    // own end): events as a frame holds them, pointing into the file; n 0 when none.
    const uint8_t *tail;
    size_t tail_n;
};

// One recorded frame.
struct ReplayFrame {
    uint32_t points;       // points the game passed in it, its frame hook included
    const uint8_t *events; // what reached the game at which point (machine/determ.h)
    size_t n;
    uint32_t picture_crc; // CRC-32 of the 320x200 picture shown at its frame hook
    uint32_t palette_crc; // CRC-32 of the palette shown with it (768 bytes)
};

// Why a file is not a replay this game can play.
enum class ReplayError {
    ok,
    short_file, // cut short: smaller than its header and what it states
    not_a_replay,
    format,  // another format version
    build,   // recorded with another build of the game
    damaged, // the CRC-32 or a frame does not hold
};

// Starts *out with the header, the command line and the start state (the frame count is filled
// in at the end).
void replay_begin(std::vector<uint8_t> *out, const ReplayInfo *info);
// Appends one frame.
void replay_add_frame(std::vector<uint8_t> *out, const ReplayFrame *f);
// The whole file of what *out holds after replay_begin and frames frames, with the n bytes of
// events of the unfinished frame after them: the count put into the header, the CRC-32 of
// everything appended. *out itself is left as it is, so recording goes on.
std::vector<uint8_t> replay_file(const std::vector<uint8_t> &out, uint32_t frames, const uint8_t *tail,
                                 size_t n);
// Checks a whole replay file against the running build (its CRC-32): ok with *info and, in *at,
// where its first frame begins.
ReplayError replay_open(const uint8_t *file, size_t n, uint32_t build_crc, ReplayInfo *info, size_t *at);
// The next frame of a checked file from *at (moved past it): 1 with *f (pointing into file), 0 at
// the end of the frames or when the rest is not a whole frame.
int replay_next(const uint8_t *file, size_t n, size_t *at, ReplayFrame *f);
