// The game's video routines, taken over by code hooks: every picture lands in g_vga and the
// game is paced to the emulated 70 Hz retrace.
#pragma once
#include "loader/shared.h"

extern volatile LONG g_last_present;

void frame_hooks_install(void);
void h_clear_screen(HookRegs *r);
void h_blit_full(HookRegs *r);
void h_blit_scroll(HookRegs *r);
void h_blit_rect(HookRegs *r);
void h_vsync(HookRegs *r);
void present_limit_ex(int force);
void game_close_check(void);
