// The picture hand-over: a triple buffer of complete pictures between one writer (the game
// thread) and one reader (the UI thread), wait-free on both sides; the present rule; and the
// frame delay's margin, from the game's own time per frame.
#include "video/frame.h"
#include <algorithm>
#include <atomic>
#include <string.h>

namespace {

constexpr uint32_t FRESH = 4; // in s_mid: the published slot has not been taken yet

FrameSnap s_slot[3];
// The slot indices: the writer's (being filled), the published one (with FRESH while the
// reader has not taken it) and the reader's. Each index is in exactly one of the three.
uint32_t s_back = 0;             // writer only
std::atomic<uint32_t> s_mid{1};  // both
uint32_t s_front = 2;            // reader only
std::atomic<uint32_t> s_last{2}; // writer's last published slot (2 = the empty front)
std::atomic<uint32_t> s_seq{0}, s_whole{0};

} // namespace

uint32_t frame_publish(const uint8_t *vga, const uint8_t (*pal)[3], int32_t tick, int whole) {
    FrameSnap &s = s_slot[s_back];
    memcpy(s.vga, vga, FRAME_PIXELS);
    memcpy(s.pal, pal, sizeof s.pal);
    uint32_t seq = s_seq.load(std::memory_order_relaxed) + 1;
    uint32_t w = s_whole.load(std::memory_order_relaxed) + (whole ? 1 : 0);
    s.seq = seq;
    s.whole = w;
    s.tick = tick;
    uint32_t mine = s_back;
    // The exchange publishes the slot's contents (release) and hands back the slot the
    // reader left there, or the previous unread picture, which nobody holds (acquire).
    s_back = s_mid.exchange(mine | FRESH, std::memory_order_acq_rel) & 3;
    s_last.store(mine, std::memory_order_release);
    s_whole.store(w, std::memory_order_relaxed);
    s_seq.store(seq, std::memory_order_release);
    return seq;
}

const FrameSnap *frame_published(void) {
    return &s_slot[s_last.load(std::memory_order_acquire)];
}

const FrameSnap *frame_acquire(void) {
    if (s_mid.load(std::memory_order_acquire) & FRESH)
        s_front = s_mid.exchange(s_front, std::memory_order_acq_rel) & 3;
    return &s_slot[s_front];
}

const FrameSnap *frame_current(void) {
    return &s_slot[s_front];
}

uint32_t frame_latest_seq(void) {
    return s_seq.load(std::memory_order_acquire);
}

uint32_t frame_latest_whole(void) {
    return s_whole.load(std::memory_order_relaxed);
}

void frame_reset(void) {
    memset(s_slot, 0, sizeof s_slot);
    s_back = 0;
    s_mid.store(1);
    s_front = 2;
    s_last.store(2);
    s_seq.store(0);
    s_whole.store(0);
}

int present_due(const PresentClock *pc, const FrameSnap *snap, int32_t now, int overlay_dirty) {
    if (!pc->shown_any) return 1;
    if (snap->seq != pc->last_seq && (snap->tick != pc->last_tick || now != pc->last_shown)) return 1;
    if (overlay_dirty) return 1;
    return now - pc->last_shown > 1;
}

void present_done(PresentClock *pc, const FrameSnap *snap, int32_t now) {
    pc->last_seq = snap->seq;
    pc->last_tick = snap->tick;
    pc->last_shown = now;
    pc->shown_any = 1;
}

// ---------------------------------------------------------------- frame delay

namespace {

int s_fd_on;
int32_t s_fd_time[FDELAY_WINDOW]; // the last frames' times, a ring
int s_fd_n, s_fd_at;              // how many are in it, where the next goes
int32_t s_fd_last;                // the last frame's time
int32_t s_fd_boost;               // what the last miss asks for, coming down each frame

int32_t fd_cap(int64_t v) {
    return v < FDELAY_PERIOD_US ? (int32_t)v : FDELAY_PERIOD_US;
}

// The 95th percentile of the ring (a copy sorted: 128 values once a frame).
int32_t fd_percentile(void) {
    int32_t v[FDELAY_WINDOW];
    memcpy(v, s_fd_time, sizeof(int32_t) * s_fd_n);
    std::sort(v, v + s_fd_n);
    return v[(s_fd_n - 1) * 95 / 100];
}

} // namespace

void fdelay_reset(int on) {
    s_fd_on = on != 0;
    s_fd_n = s_fd_at = 0;
    s_fd_last = s_fd_boost = 0;
}

void fdelay_frame(int32_t us, int missed) {
    if (us < 0) us = 0;
    s_fd_time[s_fd_at] = us;
    s_fd_at = (s_fd_at + 1) % FDELAY_WINDOW;
    if (s_fd_n < FDELAY_WINDOW) s_fd_n++;
    s_fd_last = us;
    // The decay comes before the raise, so that the frame after a miss has its whole boost.
    s_fd_boost -= (s_fd_boost + 63) / 64;
    if (missed) s_fd_boost = std::max(s_fd_boost, fd_cap((int64_t)us + us / 4 + 2 * FDELAY_SAFETY_US));
}

int32_t fdelay_margin(void) {
    if (!s_fd_n) return FDELAY_PERIOD_US;
    int32_t p = fd_percentile();
    int64_t m = (int64_t)p + p / 4 + FDELAY_SAFETY_US;
    return fd_cap(std::max<int64_t>({m, s_fd_last, s_fd_boost}));
}

int64_t fdelay_release(int64_t now, int64_t retrace) {
    if (!s_fd_on) return now;
    return std::max(now, retrace - fdelay_margin());
}
