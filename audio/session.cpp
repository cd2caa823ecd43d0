// The audio session's arithmetic: the block, the queue target and the buffer from the device's
// period and the setting; the blocks of one wake; the judgement of an underrun; the slack
// after late wakes.
#include "audio/session.h"
#include "audio/audio.h"

// The added 5000000 is half the divisor, so the quotient rounds to nearest: 100000 units give 441
// frames.
int session_frames(int64_t hns) {
    return (int)((hns * AUDIO_RATE + 5000000) / 10000000);
}

SessionPlan session_plan(int64_t period_hns, int setting_ms) {
    SessionPlan p;
    p.engine = session_frames(period_hns);
    // A block of 0 frames would keep the loop in session_blocks from ending.
    if (p.engine < 1) p.engine = 1;
    if (p.engine > MAX_BLOCK_FRAMES) p.engine = MAX_BLOCK_FRAMES;
    p.block = setting_ms > 0 ? session_frames((int64_t)setting_ms * 10000) : p.engine;
    if (p.block < p.engine) p.block = p.engine;
    if (p.block > MAX_BLOCK_FRAMES) p.block = MAX_BLOCK_FRAMES;
    p.target = p.block + p.engine * 3 / 2;
    int frames = p.target + 2 * p.engine;
    // Rounded up so the request covers all the frames: a 10 ms period gives target 1102, 1984
    // frames, 449887 units.
    p.buffer_hns = ((int64_t)frames * 10000000 + AUDIO_RATE - 1) / AUDIO_RATE;
    return p;
}

int session_blocks(const SessionPlan &p, uint32_t padding, uint32_t buffer_frames, int extra) {
    int n = 0;
    uint64_t most = (uint64_t)p.target + (uint64_t)(extra > 0 ? extra : 0);
    // With block 441 and target 1102, 441 queued frames leave room for one block (882); extra 441
    // makes it two (1323).
    for (uint64_t q = padding + (uint64_t)p.block; q <= most && q <= buffer_frames; q += p.block) n++;
    return n;
}

int session_underrun(const SessionPlan &p, uint32_t padding, double since_ms, uint32_t queued_after) {
    if (padding) return 0;
    // With 882 frames left and a period of 441, this is 25 ms.
    double lasts = (queued_after + p.engine / 2.0) * 1000.0 / AUDIO_RATE;
    return since_ms > lasts;
}

double session_ms(int frames) {
    return frames * 1000.0 / AUDIO_RATE;
}

int session_wake(const SessionPlan &p, SessionSlack &s, double interval_ms) {
    double period = session_ms(p.engine);
    if (interval_ms - period > period / 2) {
        s.calm_ms = 0;
        // Slack already held: the calm restarts, but need_ms does not grow.
        if (s.extra) return 0;
        s.extra = p.engine;
        s.need_ms = SESSION_CALM_MS;
        // raises outlives each drop, so successive raises need 60, 120, 240, 480, then 960 s.
        for (int k = 0; k < s.raises && s.need_ms < SESSION_CALM_MAX_MS; k++) s.need_ms *= 2;
        if (s.need_ms > SESSION_CALM_MAX_MS) s.need_ms = SESSION_CALM_MAX_MS;
        s.raises++;
        return 1;
    }
    s.calm_ms += interval_ms;
    if (!s.extra || s.calm_ms < s.need_ms) return 0;
    s.extra = 0;
    return 1;
}
