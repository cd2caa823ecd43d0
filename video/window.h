// The UI thread and the main window.
#pragma once
#include "loader/shared.h"

extern int g_d3d_ok;
extern RECT g_win_rect;
extern volatile LONG g_di_rescan;
extern volatile LONG g_super_hold[2], g_morvath_hold[2];

DWORD WINAPI ui_thread(LPVOID);
LRESULT CALLBACK wndproc(HWND w, UINT m, WPARAM wp, LPARAM lp);
void set_fullscreen(int on);
// The character-select shortcuts (hidden character, older-edition characters), once per pass.
void shortcuts_pass(void);
