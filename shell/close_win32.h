// The loader's close on Windows: the window's close message and its close timer, the menu's
// restart, and the close point the game thread runs at its frame hooks (video's frame hooks call
// it through frame_set_close_point), all over the one close state of shell/close.h.
#pragma once
#include <windows.h>

// The timer the window sets while it waits for the game to save.
constexpr UINT_PTR CLOSE_TIMER_ID = 77;

// Gives the frame hooks the close point; before the window can ask for a close.
void close_install(void);
// WM_CLOSE of window w (the close button, Alt+F4, ZDRX_CLOSEAT): asks the game to save and end,
// or ends the process at once when there is nothing to wait for.
void close_window_message(HWND w);
// The close timer of window w fired: waits on for a game that is saving, else ends the process
// (starting a new instance first when the close is a restart).
void close_window_timer(HWND w);
// The menu's restart: a new instance once the game has saved (the window's close timer ends a
// game that does not get there); at once when no game is loaded.
void close_restart(HWND w);
// Starts a new instance of the loader with the same command line, in its own folder.
void restart_spawn(void);
