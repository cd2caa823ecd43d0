// The picture hand-over: the reader never sees a mixed picture, never gets an older picture
// after a newer one, and a picture it holds stays as it was; the present rule; and the frame
// delay's margin and release.
#include "video/frame.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string.h>
#include <thread>
#include <vector>

namespace {

// Picture k of the writer: every index and every palette byte is k's mark, so a picture made
// of two is seen at once.
struct Picture {
    uint8_t vga[FRAME_PIXELS];
    uint8_t pal[256][3];
    explicit Picture(uint8_t mark) {
        memset(vga, mark, sizeof vga);
        memset(pal, mark ^ 0x3F, sizeof pal);
    }
};

// "" when snap is one whole picture whose mark matches its seq (odd: a, even: b).
std::string whole_picture(const FrameSnap *s, uint8_t a, uint8_t b) {
    uint8_t want = (s->seq & 1) ? a : b;
    for (int i = 0; i < FRAME_PIXELS; i++)
        if (s->vga[i] != want) return "seq " + std::to_string(s->seq) + ": pixel " + std::to_string(i);
    const uint8_t *p = &s->pal[0][0];
    for (int i = 0; i < 768; i++)
        if (p[i] != (want ^ 0x3F))
            return "seq " + std::to_string(s->seq) + ": palette byte " + std::to_string(i);
    return "";
}

TEST(FrameHandOver, AWriterAlternatingTwoPicturesNeverShowsAMixedOne) {
    frame_reset();
    static Picture a(0x11), b(0x22);
    std::atomic<int> stop{0};
    std::thread writer([&] {
        for (uint32_t k = 1; !stop.load(std::memory_order_relaxed); k++) {
            const Picture &p = (k & 1) ? a : b;
            frame_publish(p.vga, p.pal, (int32_t)k, 1);
        }
    });
    uint32_t last = 0;
    int fresh = 0;
    std::string fault;
    // A loaded machine may keep the writer off a core for a while: a generous bound in time.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (fresh < 10000 && fault.empty() && std::chrono::steady_clock::now() < until) {
        const FrameSnap *s = frame_acquire();
        if (s->seq == 0 || s->seq == last) {
            std::this_thread::yield();
            continue;
        }
        uint32_t seq = s->seq;
        if (seq < last) fault = "seq went back from " + std::to_string(last) + " to " + std::to_string(seq);
        if (fault.empty()) fault = whole_picture(s, 0x11, 0x22);
        // Held long enough for the writer to publish many times: it must not change meanwhile.
        if (fault.empty()) {
            for (int spin = 0; spin < 2000; spin++) std::atomic_signal_fence(std::memory_order_seq_cst);
            fault = whole_picture(s, 0x11, 0x22);
        }
        last = seq;
        fresh++;
    }
    stop = 1;
    writer.join();
    EXPECT_EQ(fault, "");
    EXPECT_EQ(fresh, 10000);
}

TEST(FrameHandOver, AHeldPictureStaysAndTheNewestIsTakenNext) {
    frame_reset();
    EXPECT_EQ(frame_acquire()->seq, 0u); // nothing yet: a black picture
    EXPECT_EQ(frame_acquire()->vga[0], 0);
    static Picture p1(1), p2(2), p3(3), p4(4);
    EXPECT_EQ(frame_publish(p1.vga, p1.pal, 10, 1), 1u);
    const FrameSnap *held = frame_acquire();
    EXPECT_EQ(held->seq, 1u);
    frame_publish(p2.vga, p2.pal, 11, 0);
    frame_publish(p3.vga, p3.pal, 11, 1);
    frame_publish(p4.vga, p4.pal, 12, 1);
    EXPECT_EQ(frame_latest_seq(), 4u);
    EXPECT_EQ(held->vga[0], 1);
    EXPECT_EQ(held->vga[FRAME_PIXELS - 1], 1);
    EXPECT_EQ(frame_current(), held);
    EXPECT_EQ(frame_published()->seq, 4u); // the writer's own view
    const FrameSnap *next = frame_acquire();
    EXPECT_EQ(next->seq, 4u); // 2 and 3 were overtaken
    EXPECT_EQ(next->vga[123], 4);
    EXPECT_EQ(next->pal[255][2], 4 ^ 0x3F);
    EXPECT_EQ(next->whole, 3u); // the retrace picture 2 was not a whole frame
    EXPECT_EQ(next->tick, 12);
    EXPECT_EQ(frame_acquire(), next); // no newer picture: the same one
}

FrameSnap snap_of(uint32_t seq, int32_t tick) {
    FrameSnap s;
    s.seq = seq;
    s.tick = tick;
    return s;
}

TEST(PresentRule, Table) {
    struct Case {
        const char *what;
        PresentClock clock;
        uint32_t seq;
        int32_t tick, now;
        int ovl, want;
    } cases[] = {
        {"first pass", {0, 0, 0, 0}, 0, 0, 5, 0, 1},
        {"new picture of a new tick", {7, 100, 100, 1}, 8, 101, 101, 0, 1},
        {"late present, next picture in the same tick: not held back", {7, 100, 101, 1}, 8, 101, 101, 0, 1},
        {"second picture of the tick just presented", {7, 100, 100, 1}, 8, 100, 100, 0, 0},
        {"that picture once the retrace moved", {7, 100, 100, 1}, 8, 100, 101, 0, 1},
        {"nothing new, one tick on", {7, 100, 100, 1}, 7, 100, 101, 0, 0},
        {"nothing new, two ticks on: frozen game, draw again", {7, 100, 100, 1}, 7, 100, 102, 0, 1},
        {"nothing new, overlay changed", {7, 100, 100, 1}, 7, 100, 100, 1, 1},
    };
    for (const Case &c : cases) {
        FrameSnap s = snap_of(c.seq, c.tick);
        EXPECT_EQ(present_due(&c.clock, &s, c.now, c.ovl), c.want) << c.what;
    }
}

TEST(PresentRule, AGameAt70FramesASecondHasEveryPictureShown) {
    // The game publishes one picture per tick a little after it; the presenter looks at
    // irregular moments, sometimes late by most of a tick, never by two.
    PresentClock pc = {};
    uint32_t shown = 0, seq = 0;
    int32_t tick = 0;
    std::vector<uint32_t> seqs;
    const int looks[] = {1, 3, 1, 2, 1, 1, 3, 1};
    FrameSnap s = snap_of(0, 0);
    for (int n = 0; n < 700; n++) {
        tick++;
        s = snap_of(++seq, tick);
        for (int l = 0; l < looks[n % 8]; l++) {
            if (present_due(&pc, &s, tick, 0)) {
                present_done(&pc, &s, tick);
                if (seqs.empty() || seqs.back() != s.seq) seqs.push_back(s.seq);
                shown++;
            }
        }
    }
    ASSERT_EQ(seqs.size(), 700u);
    EXPECT_EQ(seqs.back(), 700u);
    EXPECT_EQ(shown, 700u); // once each, never twice in place of a new one
}

// ---------------------------------------------------------------- frame delay

// n frames of us each, missed or in time.
struct FrameRun {
    int n;
    int32_t us;
    int missed;
};

void feed(const std::vector<FrameRun> &runs) {
    for (const FrameRun &r : runs)
        for (int i = 0; i < r.n; i++) fdelay_frame(r.us, r.missed);
}

TEST(FrameDelay, TheMarginAndTheReleaseFollowTheGamesTime) {
    // A game taking 2 ms a frame: margin 2000 + 500 + 1000 us, released that long before the
    // retrace due 14286 us after its picture.
    const std::vector<FrameRun> steady = {{200, 2000, 0}};
    struct Case {
        const char *what;
        int on;
        std::vector<FrameRun> runs;
        int32_t margin;
        int64_t release; // with the picture at 0 and the retrace at 14286
    };
    const Case cases[] = {
        {"nothing measured yet: released at once", 1, {}, FDELAY_PERIOD_US, 0},
        {"steady", 1, steady, 3500, 14286 - 3500},
        {"one slow frame in time: never below it", 1, {{200, 2000, 0}, {1, 9000, 0}}, 9000, 14286 - 9000},
        {"one slow frame, then a usual one: the percentile leaves it out",
         1,
         {{200, 2000, 0}, {1, 9000, 0}, {1, 2000, 0}},
         3500,
         14286 - 3500},
        {"slow frames one in ten: the percentile takes them",
         1,
         {{20, 2000, 0},
          {1, 6000, 0},
          {9, 2000, 0},
          {1, 6000, 0},
          {9, 2000, 0},
          {1, 6000, 0},
          {9, 2000, 0},
          {1, 6000, 0},
          {9, 2000, 0}},
         8500,
         14286 - 8500},
        {"a miss grows it at once", 1, {{200, 2000, 0}, {1, 4000, 1}}, 4000 + 1000 + 2000, 14286 - 7000},
        {"a game slower than a frame: released at once", 1, {{10, 20000, 1}}, FDELAY_PERIOD_US, 0},
        {"setting 0: never held", 0, steady, 3500, 0},
        {"setting 0 after misses: never held", 0, {{10, 9000, 1}}, 9000 + 2250 + 2000, 0},
    };
    for (const Case &c : cases) {
        fdelay_reset(c.on);
        feed(c.runs);
        EXPECT_EQ(fdelay_margin(), c.margin) << c.what;
        EXPECT_EQ(fdelay_release(0, 14286), c.release) << c.what;
    }
}

TEST(FrameDelay, AfterAMissTheMarginShrinksBackSlowly) {
    fdelay_reset(1);
    feed({{200, 2000, 0}, {1, 6000, 1}});
    int32_t after_miss = fdelay_margin(), prev = after_miss;
    ASSERT_EQ(after_miss, 6000 + 1500 + 2000);
    int frames = 0;
    for (; fdelay_margin() > 3500 && frames < 1000; frames++) {
        fdelay_frame(2000, 0);
        EXPECT_LT(fdelay_margin(), prev) << "frame " << frames;
        prev = fdelay_margin();
        if (frames == 20) {
            EXPECT_GT(prev, 3500 + (after_miss - 3500) / 2); // not within a few frames
        }
    }
    EXPECT_EQ(fdelay_margin(), 3500);
    EXPECT_GT(frames, 35);  // half a second at least
    EXPECT_LT(frames, 140); // back within two seconds
}

TEST(FrameDelay, TheMarginIsNeverBelowTheLastFramesTime) {
    // A game growing slower each frame, none missed: each margin covers the frame just measured.
    fdelay_reset(1);
    for (int32_t us = 500; us <= 16000; us += 250) {
        fdelay_frame(us, 0);
        EXPECT_GE(fdelay_margin(), std::min(us, FDELAY_PERIOD_US)) << us;
        EXPECT_LE(fdelay_release(0, 14286), std::max<int64_t>(0, 14286 - us)) << us;
    }
    EXPECT_EQ(fdelay_release(0, 14286), 0);
}

} // namespace
