// The keyboard on Windows: every key message of the window routed (shell/keys.h) to the window's
// own keys, the options menu or the game's emulated keyboard. UI thread only.
#pragma once
#include <windows.h>

// One key message (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP) of window w.
void input_key(HWND w, UINT m, WPARAM wp, LPARAM lp);
// The game is given a break code for every key it holds (focus lost, menu opened).
void keys_release_all(void);
