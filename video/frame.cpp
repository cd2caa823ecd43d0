// The picture hand-over: a triple buffer of complete pictures between one writer (the game
// thread) and one reader (the UI thread), wait-free on both sides.
#include "video/frame.h"
#include <atomic>
#include <string.h>

namespace {

constexpr uint32_t FRESH = 4; // in s_mid: the published slot has not been taken yet

FrameSnap s_slot[3];
// The slot indices: the writer's (being filled), the published one (with FRESH while the
// reader has not taken it) and the reader's. Each index is in exactly one of the three.
uint32_t s_back = 0;                 // writer only
std::atomic<uint32_t> s_mid{1};      // both
uint32_t s_front = 2;                // reader only
std::atomic<uint32_t> s_last{2};     // writer's last published slot (2 = the empty front)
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
