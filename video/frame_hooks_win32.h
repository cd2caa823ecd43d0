// The game's video routines, taken over by code hooks: every picture lands in g_vga, complete
// pictures are published to the presenters (video/frame.h), and the game is paced to the
// emulated 70 Hz retrace. The same points are where the game is held while the options menu is
// open and where a close request is honoured: both reach the hooks through the functions
// below, which the shell calls, so that video knows nothing of the menu or the window.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "game/hooks.h"

extern uint8_t g_vga[64000]; // the game's working frame, 320x200 palette indices
extern HANDLE g_ready_evt;   // set after each published picture (created by the start-up)

// Hooks the five video routines of the selected build.
void frame_hooks_install(void);
// The frame hooks' own state, for save states: the working frame, whether it changed since the
// last publish, the retrace tick of the last paced frame.
struct FrameHookState {
    uint8_t vga[64000];
    int32_t dirty;
    int32_t last_present;
};
void frame_hooks_save(FrameHookState *s);
void frame_hooks_load(const FrameHookState *s);
// Called at the end of each whole-frame hook (blit_full, blit_scroll), once the picture is
// published, with the game's registers: the point where states are taken and loaded. None
// until set; set before the game runs.
void frame_set_point(void (*point)(HookRegs *r));
// 1: the frame hooks no longer hold the game to the retrace (pictures as fast as it draws them);
// 0: paced again. Any thread.
void frame_set_unpaced(int on);

// The game is held (1: the options menu opened) or goes on (0). While it is held the game
// thread waits at its next frame hook, its picture and its pacing stand still; a close point
// is still honoured there at each pacing wait. Any thread; the game thread reads the flag.
void frame_set_held(int held);

// The close point: called by the game thread at every frame hook that paces the game (and every
// 5 ms while a held game waits at a whole-frame blit), so that a close asked for on another
// thread is honoured with the game between two frames, where it may save. It may end the
// process. None until it is set.
void frame_set_close_point(void (*point)(void));
