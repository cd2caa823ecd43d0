// The audio session's arithmetic: the block, the queue target and the buffer from the device's
// period and the setting; the blocks of one wake; the judgement of an underrun.
#include "audio/session.h"
#include "audio/audio.h"

int session_frames(int64_t hns) {
    return (int)((hns * AUDIO_RATE + 5000000) / 10000000);
}

SessionPlan session_plan(int64_t period_hns, int setting_ms) {
    SessionPlan p;
    p.engine = session_frames(period_hns);
    if (p.engine < 1) p.engine = 1;
    if (p.engine > MAX_BLOCK_FRAMES) p.engine = MAX_BLOCK_FRAMES;
    p.block = setting_ms > 0 ? session_frames((int64_t)setting_ms * 10000) : p.engine;
    if (p.block < p.engine) p.block = p.engine;
    if (p.block > MAX_BLOCK_FRAMES) p.block = MAX_BLOCK_FRAMES;
    p.target = p.block + p.engine * 3 / 2;
    int frames = p.target + p.engine;
    p.buffer_hns = ((int64_t)frames * 10000000 + AUDIO_RATE - 1) / AUDIO_RATE;
    return p;
}

int session_blocks(const SessionPlan &p, uint32_t padding, uint32_t buffer_frames) {
    int n = 0;
    for (uint64_t q = padding + (uint64_t)p.block; q <= (uint64_t)p.target && q <= buffer_frames;
         q += p.block)
        n++;
    return n;
}

int session_underrun(const SessionPlan &p, uint32_t padding, double since_ms, uint32_t queued_after) {
    if (padding) return 0;
    double lasts = (queued_after + p.engine / 2.0) * 1000.0 / AUDIO_RATE;
    return since_ms > lasts;
}
