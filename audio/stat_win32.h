// ZDRX_AUDIOSTAT: the audio thread's account of itself, shared by its outputs (the audio
// session, the wave output, the clock without a device). Every 250 blocks one line of its CPU
// time a block and one of the way from the game's snd_play call to the effect's first sample
// for the effects started meanwhile, in the terms of the output in use.
#pragma once
#include <stdint.h>

// The output whose terms the lines use.
enum class StatOutput { clock, wave, session };

// What is queued ahead of a block at its handover, in milliseconds of the stream.
struct StatAhead {
    int blocks;       // the wave output: its blocks written and not yet handed back
    double queued_ms; // the stream queued ahead of it (the wave output's blocks at 20 ms each)
    double devpos_ms; // the stream ahead of it by the device's own position
};

// Turns the account on (ZDRX_AUDIOSTAT is set); before the audio thread starts.
void stat_enable(void);
int stat_enabled(void);
// The output now in use, its blocks' length and, for the wave output, its play position in
// frames (read at each snd_play); on the audio thread, before its first block.
void stat_output(StatOutput out, int block_frames, uint64_t (*played)(void));
// The thread's CPU time so far, 100 ns units.
uint64_t stat_thread_cpu(void);
// After the block starting at stream frame at was handed over (busy: the seconds the refill and
// the handover took): the effects whose first sample it carries are resolved with what was
// queued ahead of it; every 250 blocks the lines are written.
void stat_block(uint64_t at, double busy, const StatAhead &ahead);
// The session's underruns so far, told in its latency line.
void stat_underruns(uint32_t n);
// A wake of the audio thread at the session's event, late_ms after the device's period
// (period_ms) from the wake before (negative when early); counted over the whole run and told
// after the latency line.
void stat_wake(double late_ms, double period_ms);
