// The hand-over of game pictures from the game thread to the presenters and screenshots.
//
// The game thread draws into its own working frame (g_vga) and palette (g_pal) at any time.
// At the points where a picture is complete (a whole-frame blit, a retrace wait after a
// change) it publishes a copy of both with frame_publish. The presenter's thread takes the
// newest published picture with frame_acquire and may read it for as long as it likes: the
// writer never touches a picture the reader holds, and the reader never sees a half-copied
// one. Neither side waits for the other (three slots: one being written, one published, one
// held by the reader).
//
// Rules for a presenter (GDI today, Direct3D alike):
//   - once per pass: snap = frame_acquire(); if present_due(&clock, snap, g_frames, overlay
//     dirty) draw snap->vga with snap->pal and call present_done(&clock, snap, g_frames);
//   - screenshots of the game picture (save_bmp, F12) read frame_current(), the very picture
//     that was last presented or is about to be.
// Exactly one thread is the reader (the UI thread) and one the writer (the game thread).
//
// The frame delay (at the end) decides how long the game thread is held after a whole-frame
// picture, so that the game reads its keys as late in the frame as it safely can.
#pragma once
#include <stdint.h>

constexpr int FRAME_W = 320;
constexpr int FRAME_H = 200;
constexpr int FRAME_PIXELS = FRAME_W * FRAME_H;

// One complete picture.
struct FrameSnap {
    uint8_t vga[FRAME_PIXELS]; // palette indices, top row first
    uint8_t pal[256][3];       // the 6-bit DAC palette it was drawn with
    uint32_t seq;              // publish number: 1 for the first picture, 0 = none yet
    uint32_t whole;            // whole-frame blits published so far, this one included
    int32_t tick;              // retrace counter (g_frames) when it was published
};

// ---------------------------------------------------------------- writer (game thread)

// Publishes a copy of vga (64,000 bytes) and pal as the newest picture. whole is 1 for a
// whole-frame blit, 0 for a picture completed otherwise (a retrace wait after a palette or
// rectangle change). Returns its seq.
uint32_t frame_publish(const uint8_t *vga, const uint8_t (*pal)[3], int32_t tick, int whole);
// The picture this writer published last (an empty one before the first). Safe on the writer's
// thread, and on any thread once the writer publishes no more (its exit, a crash).
const FrameSnap *frame_published(void);

// ---------------------------------------------------------------- reader (UI thread)

// The newest published picture; the one held before is given back to the writer. The pointer
// and its contents stay valid and unchanged until the reader's next frame_acquire.
const FrameSnap *frame_acquire(void);
// The picture the reader holds now (the newest as of its last frame_acquire).
const FrameSnap *frame_current(void);

// ---------------------------------------------------------------- any thread

// seq of the newest published picture (0 before the first).
uint32_t frame_latest_seq(void);
// Whole-frame blits published so far (the newest picture's whole): it moves at each frame point.
uint32_t frame_latest_whole(void);
// Back to the start: nothing published, every slot black. For tests and start-up only.
void frame_reset(void);

// ---------------------------------------------------------------- when to present

// What a presenter remembers of its last present.
struct PresentClock {
    uint32_t last_seq;  // seq presented last (0 = none)
    int32_t last_tick;  // that picture's publish tick
    int32_t last_shown; // retrace counter at that present
    int shown_any;      // 0 until the first present
};

// Whether to present snap now, with the retrace counter at now:
//   - a picture not presented yet, when it belongs to another retrace tick than the last
//     presented one, or the retrace has moved on since that present: at most one picture per
//     retrace tick of the game, and a late present never makes the next picture wait;
//   - the overlay changed (the menu redraws while the game is frozen);
//   - two retrace ticks without a present: the same picture again (the game is frozen, the
//     window still needs drawing, at 35 Hz).
int present_due(const PresentClock *pc, const FrameSnap *snap, int32_t now, int overlay_dirty);
// Records a present of snap at retrace counter now.
void present_done(PresentClock *pc, const FrameSnap *snap, int32_t now);

// ---------------------------------------------------------------- frame delay (game thread)

// After a paced whole-frame picture is published the game is held until the next retrace minus
// a margin, so that it reads its keys as late as it can and still completes its next picture
// before that retrace. The margin follows the game's own time per frame: from the moment it was
// to be released to its next whole-frame blit, its own retrace waits not counted (the lateness
// of the release is in it). The margin is
//   - the 95th percentile of the last FDELAY_WINDOW frames, a quarter of that on top and
//     FDELAY_SAFETY_US: a single slow frame among them moves it no further than the next rule;
//   - never less than the last frame's time;
//   - after a frame that missed its retrace, at once that frame's time with a quarter and twice
//     the safety on top, from where it comes back down by 1/64 of itself each frame (from a
//     whole frame to the usual margin in about a second and a half);
//   - at most FDELAY_PERIOD_US: a game that takes a whole frame is released at once, as without
//     the delay.
// Times are microseconds. Only the game's thread calls these.

constexpr int FDELAY_WINDOW = 128;          // frames the percentile looks at (1.8 s at 70 Hz)
constexpr int32_t FDELAY_SAFETY_US = 1000;  // the fixed part of the safety
constexpr int32_t FDELAY_PERIOD_US = 14286; // one retrace period at 70 Hz

// Starts again with no frame measured (the margin a whole period until the first is). on = 0:
// the game is never held after its picture, the pacing without a delay.
void fdelay_reset(int on);
// One frame of the game: us from its release to its next whole-frame blit, its retrace waits
// not counted; missed = 1 when that blit came after the retrace the frame was released for.
void fdelay_frame(int32_t us, int missed);
// How long before a retrace the game is released now, in us (FDELAY_PERIOD_US at most).
int32_t fdelay_margin(void);
// When the game held at now, with the next retrace due at retrace (us on one clock), goes on:
// retrace minus the margin, or now when that has passed or the delay is off.
int64_t fdelay_release(int64_t now, int64_t retrace);
