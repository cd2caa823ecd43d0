// The UI thread and the main window: the window procedure, presenting each new game picture,
// the keyboard path into the emulated keyboard, and the orderly close that lets the game save.
#pragma once
#include <windows.h>
#include "base/clock_win32.h"
#include "base/crc32.h"
#include "base/log_win32.h"
#include "base/text_win32.h"
#include "game/hooks.h"
#include "game/profiles.h"
#include "machine/guest.h"

extern HWND g_hwnd; // the main window, none until it exists
extern int g_d3d_ok;
extern volatile LONG g_di_rescan;
extern volatile LONG g_super_hold[2], g_morvath_hold[2];

DWORD WINAPI ui_thread(LPVOID);
LRESULT CALLBACK wndproc(HWND w, UINT m, WPARAM wp, LPARAM lp);
// Between the window and borderless full screen on the window's monitor; the window's own
// placement (position, size, maximised) comes back when full screen ends.
void set_fullscreen(int on);
// One present step of the UI thread: the newest picture, when present_due says so. 1 when a
// picture not presented yet waits for the next retrace tick.
int present_pass(void);
// The game is given a break code for every key it holds (focus lost, menu opened).
void keys_release_all(void);
