// Deterministic delivery, its portable part: what reached the game at one point of a frame (timer
// interrupts made owed, key bytes put into the keyboard queue, a step of the clock the game
// reads), and the compact bytes a frame's events are kept in. A point is a place in the game's
// own course (a faulting instruction, a read of the tick page, a clock read, the frame hook),
// numbered from 1 in each frame, so the same start and the same events give the same run. The
// Windows side (the points themselves, the modes, the clock) is in machine_win32.h.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <vector>

constexpr int DET_KEYS_MAX = 256;          // key bytes one point can carry (the queue's size)
constexpr int64_t DET_CLOCK_HZ = 10000000; // the clock steps are kept in 100 ns units

// What reached the game at one point.
struct DetEvent {
    uint32_t point; // its number in the frame, 1 for the first
    uint32_t ticks; // timer interrupts made owed there
    uint32_t nkeys; // key bytes put into the queue there, in order
    uint8_t keys[DET_KEYS_MAX];
    int64_t clock; // the step of the game's clock there (100 ns units), 0 none
};

// The little-endian base-128 varints the events (and the replay file around them) are written
// in: put appends v; get reads one from *at (moved past it), 0 when it runs past n or 64 bits.
void det_put_var(std::vector<uint8_t> *out, uint64_t v);
int det_get_var(const uint8_t *bytes, size_t n, size_t *at, uint64_t *v);

// Appends ev to a frame's events; the events of a frame go in rising point order, and *last is
// the point of the one before (0 at the frame's start), moved to ev's. An event with nothing in
// it is not written.
void det_put(std::vector<uint8_t> *out, uint32_t *last, const DetEvent *ev);
// The next event of a frame's n bytes from *at (moved past it), *last as for det_put: 1 with
// *ev, 0 at the end or when the rest is not a whole event.
int det_next(const uint8_t *bytes, size_t n, size_t *at, uint32_t *last, DetEvent *ev);
