// The audio session's arithmetic, apart from the Windows calls so that it is tested natively:
// the mixer's block from the device's period and the "periodo_audio" setting, how much the
// session keeps queued, how many blocks a wake of the audio thread writes, when the device
// must have run dry, and the one period more kept queued while the thread wakes late. Frames are the stream's
// (44.1 kHz); durations of the device in 100 ns units.
#pragma once
#include <stdint.h>

// How the audio thread feeds the session. The device takes one of its periods (engine) at each
// of its events; the thread then writes whole blocks while the queue stays within target,
// which leaves at least one period and a half after the next take.
struct SessionPlan {
    int engine;         // frames of the device's period, at least 1
    int block;          // frames of a block the mixer builds, engine..MAX_BLOCK_FRAMES
    int target;         // the most frames queued after a wake's writes: block + 1.5 periods
    int64_t buffer_hns; // the buffer to ask for: target, the slack's period and one period more
};

// The slack kept for an audio thread that wakes late (under Wine the session's events and the
// thread's wakes run at plain priority, and a busy machine holds them up): a wake that comes
// more than half a period after the device's period from the wake before keeps one period
// more queued, until the wakes have kept time for a while: SESSION_CALM_MS after the first
// late wake, twice as long after each further one that finds the slack dropped, at most
// SESSION_CALM_MAX_MS. A machine whose thread keeps time keeps the short queue, and so the
// short way from snd_play to the device; one that wakes late again and again keeps the slack.
struct SessionSlack {
    int extra;      // frames queued beyond the plan's target: 0, or the device's period
    int raises;     // the times the slack was raised
    double calm_ms; // the time since the last late wake
    double need_ms; // the calm that drops the slack
};

constexpr double SESSION_CALM_MS = 60000.0;
constexpr double SESSION_CALM_MAX_MS = 960000.0;

// The plan for a device whose period is period_hns (above 0) and the setting setting_ms: 0 the
// device's period, else that many milliseconds, never less than the device's period nor more
// than MAX_BLOCK_FRAMES.
SessionPlan session_plan(int64_t period_hns, int setting_ms);
// Frames of a duration in 100 ns units, rounded to the nearest.
int session_frames(int64_t hns);
// Blocks a wake writes with padding frames queued in a buffer of buffer_frames: while one more
// block keeps the queue within both the target and extra frames more, and the buffer.
int session_blocks(const SessionPlan &p, uint32_t padding, uint32_t buffer_frames, int extra);
// After a wake that came interval_ms after the one before (or after the start): raises the
// slack at a late wake, drops it after the calm; 1 when it changed.
int session_wake(const SessionPlan &p, SessionSlack &s, double interval_ms);
// Milliseconds of a number of frames.
double session_ms(int frames);
// 1 when the device must have run dry since the thread last wrote: nothing is queued now, and
// more time has passed since that write (since_ms) than the queued_after frames it left could
// last, with half a period for the device's own steps.
int session_underrun(const SessionPlan &p, uint32_t padding, double since_ms, uint32_t queued_after);
