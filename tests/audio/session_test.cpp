// The audio session's arithmetic: the block, the queue target and the buffer from the device's
// period and the setting; the blocks a wake writes; when the device must have run dry; the
// slack after late wakes.
#include "audio/session.h"
#include "audio/audio.h"
#include <gtest/gtest.h>

namespace {

TEST(Session, PlanFollowsTheDevicePeriodAndTheSetting) {
    struct Case {
        int64_t period_hns;
        int setting_ms;
        int engine, block, target;
    } cases[] = {
        {100000, 0, 441, 441, 441 + 661},      // the usual 10 ms: blocks of the period
        {100000, 20, 441, 882, 882 + 661},     // a machine that crackles: 20 ms blocks
        {100000, 25, 441, 1103, 1103 + 661},   // 1,102.5 frames rounded
        {100000, 3, 441, 441, 441 + 661},      // never shorter than the device's period
        {100000, 1000, 441, 4410, 4410 + 661}, // never longer than 100 ms
        {100000, -5, 441, 441, 441 + 661},     // a negative setting is the device's period
        {30000, 0, 132, 132, 132 + 198},       // a 3 ms device: 132.3 frames
        {106667, 0, 470, 470, 470 + 705},      // a period that is no whole number of frames
        {30000, 10, 132, 441, 441 + 198},
        {2000000, 0, 4410, 4410, 4410 + 6615}, // a 200 ms period is cut to the longest block
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.period_hns << " hns, setting " << c.setting_ms);
        SessionPlan p = session_plan(c.period_hns, c.setting_ms);
        EXPECT_EQ(p.engine, c.engine);
        EXPECT_EQ(p.block, c.block);
        EXPECT_EQ(p.target, c.target);
        // the buffer asked for holds the target, the slack's period and one period more, to the frame
        EXPECT_EQ(session_frames(p.buffer_hns), c.target + 2 * c.engine);
        EXPECT_GE(p.buffer_hns * AUDIO_RATE, (int64_t)(c.target + 2 * c.engine) * 10000000);
    }
}

TEST(Session, BlocksOfOneWake) {
    SessionPlan p = session_plan(100000, 0); // blocks of 441, at most 1,102 queued
    struct Case {
        uint32_t padding, buffer;
        int extra, blocks;
    } cases[] = {
        {0, 1984, 0, 2},   // the start, or the device took everything: two blocks
        {220, 1984, 0, 2}, // 220 + 882 = 1,102: the target exactly
        {221, 1984, 0, 1},    {661, 1984, 0, 1},
        {662, 1984, 0, 0},                    // one more block would pass the target
        {1102, 1984, 0, 0},   {0, 500, 0, 1}, // a buffer smaller than asked for limits the writes
        {0, 440, 0, 0},       {100, 541, 0, 1},
        {0, 1984, 441, 3}, // with the slack's period: one block more
        {662, 1984, 441, 1},  {1102, 1984, 441, 1},
        {1103, 1984, 441, 0}, {0, 1000, 441, 2}, // the buffer still limits
        {0, 1984, -441, 2},                      // no slack below the target
    };
    for (const Case &c : cases)
        EXPECT_EQ(session_blocks(p, c.padding, c.buffer, c.extra), c.blocks)
            << "padding " << c.padding << " buffer " << c.buffer << " extra " << c.extra;
}

TEST(Session, SlackAfterALateWakeUntilTheWakesKeepTime) {
    SessionPlan p = session_plan(100000, 0);          // a 10 ms period: late after 15 ms
    const int minute = (int)(SESSION_CALM_MS / 10.0); // wakes on time that make a minute
    struct Step {
        double interval_ms;
        int times;      // wakes in a row after that interval
        int changed;    // the changes of the slack over them
        int extra;      // the slack after them
        double need_ms; // the calm that drops it
    } steps[] = {
        {10.0, 100, 0, 0, 0},
        {15.0, 1, 0, 0, 0},
        {0.5, 1, 0, 0, 0},                 // on time, half a period late at most, early
        {15.1, 1, 1, 441, 60000},          // late: one period more for a minute's calm
        {40.0, 1, 0, 441, 60000},          // later still: no more than one period
        {10.0, minute - 2, 0, 441, 60000}, // on time, but not yet for a minute
        {16.0, 1, 0, 441, 60000},          // late again: the calm starts anew
        {10.0, minute - 1, 0, 441, 60000},
        {10.0, 1, 1, 0, 60000}, // a minute's calm since: back to the target
        {10.0, 10, 0, 0, 60000},
        {200.0, 1, 1, 441, 120000}, // late again after the drop: two minutes
        {10.0, minute, 0, 441, 120000},
        {10.0, minute, 1, 0, 120000},
        {20.0, 1, 1, 441, 240000}, // four minutes
        {10.0, 4 * minute, 1, 0, 240000},
        {20.0, 1, 1, 441, 480000},
        {10.0, 8 * minute, 1, 0, 480000},
        {20.0, 1, 1, 441, 960000},
        {10.0, 16 * minute, 1, 0, 960000},
        {20.0, 1, 1, 441, 960000}, // never more than sixteen minutes
        {10.0, 16 * minute - 1, 0, 441, 960000},
    };
    SessionSlack s = {};
    for (const Step &st : steps) {
        SCOPED_TRACE(testing::Message() << st.times << " wakes after " << st.interval_ms << " ms");
        int changed = 0;
        for (int k = 0; k < st.times; k++) changed += session_wake(p, s, st.interval_ms);
        EXPECT_EQ(changed, st.changed);
        EXPECT_EQ(s.extra, st.extra);
        if (st.need_ms) {
            EXPECT_EQ(s.need_ms, st.need_ms);
        }
    }
    // a 25 ms block on the same device: the slack is still the device's period
    SessionPlan q = session_plan(100000, 25);
    SessionSlack t = {};
    EXPECT_EQ(session_wake(q, t, 15.2), 1);
    EXPECT_EQ(t.extra, 441);
    // 700 queued: a block of 1,103 passes the target of 1,764, not the 2,205 with the slack
    EXPECT_EQ(session_blocks(q, 700, 10000, 0), 0);
    EXPECT_EQ(session_blocks(q, 700, 10000, t.extra), 1);
}

TEST(Session, UnderrunWhenTheQueueRanOutBeforeTheThreadCameBack) {
    SessionPlan p = session_plan(100000, 0); // half a period: 220.5 frames, 5 ms
    struct Case {
        uint32_t padding;
        double since_ms;
        uint32_t queued_after;
        int underrun;
    } cases[] = {
        {0, 20.0, 882, 0},  // back when the 20 ms queued ran out: the device's next take is served
        {0, 24.9, 882, 0},  // within half a period of it
        {0, 25.1, 882, 1},  // later: the device must have played silence
        {1, 100.0, 882, 0}, // something is still queued: the device did not run dry
        {0, 0.0, 0, 0},     {0, 5.1, 0, 1}, {0, 120.0, 4410, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(session_underrun(p, c.padding, c.since_ms, c.queued_after), c.underrun)
            << "padding " << c.padding << " after " << c.since_ms << " ms, " << c.queued_after << " queued";
}

} // namespace
