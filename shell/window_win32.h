// The UI thread and the main window: its message loop and window procedure, which hand every
// message to the shell's parts (presenting, input, the close, the menu, the pads, the
// switches), and the switch between the window and borderless full screen.
#pragma once
#include <windows.h>

extern HWND g_hwnd; // the main window, none until it exists

DWORD WINAPI ui_thread(LPVOID);
LRESULT CALLBACK wndproc(HWND w, UINT m, WPARAM wp, LPARAM lp);
// Between the window and borderless full screen on the window's monitor; the window's own
// placement (position, size, maximised) comes back when full screen ends.
void set_fullscreen(int on);
