// The game's video routines, taken over by code hooks: every picture lands in g_vga, complete
// pictures are published to the presenters (video/frame.h), and the game is paced to the
// emulated 70 Hz retrace. The same points are where a close request is honoured.
#pragma once
#include <windows.h>
#include "base/clock_win32.h"
#include "base/crc32.h"
#include "base/log_win32.h"
#include "base/text_win32.h"
#include "game/hooks.h"
#include "game/profiles.h"
#include "machine/guest.h"

extern uint8_t g_vga[64000]; // the game's working frame, 320x200 palette indices
extern volatile LONG g_ready_seq;
extern HANDLE g_ready_evt; // set after each g_ready_seq step (created by the start-up)
extern volatile LONG g_last_present;

void frame_hooks_install(void);
void h_clear_screen(HookRegs *r);
void h_blit_full(HookRegs *r);
void h_blit_scroll(HookRegs *r);
void h_blit_rect(HookRegs *r);
void h_vsync(HookRegs *r);
void present_limit_ex(int force);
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
// Lets the game save (both routines), then ends the process; returns only when a save is
// already under way (the save routines reached a frame hook themselves).
void game_close_check(void);
