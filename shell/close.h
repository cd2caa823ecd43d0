// The one close state of the loader, shared by the window (close button, Alt+F4, the close
// timer), the menu's restart item and the game thread's close point: a close is asked for,
// the game thread lets the game save at its next frame hook and ends the process. The close
// timer ends a game that does not answer; while the game is inside its save routines it waits
// for them (up to CLOSE_SAVE_MS), so a slow disk does not lose the high scores. The decisions
// are here, free of Windows; the one instance and what the decisions lead to are the Windows
// side's (close_win32.cpp).
#pragma once
#include <atomic>
#include <stdint.h>

constexpr int CLOSE_ANSWER_MS = 2000; // from the close request to the game's first frame hook
constexpr int CLOSE_SAVE_MS = 10000;  // from the start of the save routines to their end

struct CloseState {
    std::atomic<int> requested;         // a close was asked for (the game thread polls this)
    std::atomic<int> restart;           // start a new instance on the way out
    std::atomic<int> saving;            // 1 while the game runs its save routines, 2 after
    std::atomic<uint32_t> saving_since; // millisecond clock when they began
};

// What the window does with a close message.
enum { CLOSE_START, CLOSE_KEEP_WAITING, CLOSE_END_NOW };
// A close message: CLOSE_START the first time with a game loaded (requested is set; the caller
// starts the timer); CLOSE_KEEP_WAITING for another one while the game is saving (ending now
// would cut the files short); CLOSE_END_NOW otherwise (no game, or a second close while the
// game does not answer).
int close_on_message(CloseState *c, int game_loaded);

// What the close timer does when it fires at millisecond clock now.
enum { CLOSE_TIMER_WAIT, CLOSE_TIMER_NO_ANSWER, CLOSE_TIMER_SAVE_TOO_LONG, CLOSE_TIMER_SAVED };
// CLOSE_TIMER_NO_ANSWER: the game never reached a frame hook; CLOSE_TIMER_WAIT: it is saving,
// for less than CLOSE_SAVE_MS so far (the caller fires again later); CLOSE_TIMER_SAVE_TOO_LONG:
// saving for longer than that; CLOSE_TIMER_SAVED: the saves are over and the game thread is
// ending the process itself.
int close_on_timer(const CloseState *c, uint32_t now);

// The game thread enters the save routines at millisecond clock now; 0 when a save is already
// under way or done (the save routines reached a frame hook again).
int close_begin_save(CloseState *c, uint32_t now);
// The save routines returned.
void close_end_save(CloseState *c);
