// The song clock of General MIDI mode on Windows: steps of at most 1 ms, each ending at the
// exact time the song's next event is due when that comes sooner, with the real time passed
// measured by the performance counter. The General MIDI thread runs it; the sequencer
// benchmark runs the same code.
#pragma once
#include <windows.h>

struct GmClock {
    LONGLONG freq;   // performance-counter ticks per second
    LONGLONG prev;   // the counter at the last step
    HANDLE timer;    // high-resolution waitable timer, when it waits better than a sleep
    LONGLONG margin; // counter ticks woken before an event's time, spun the rest of the way
    LONGLONG late;   // recent lateness of the wait, decaying
    LONG(WINAPI *delay)(BOOLEAN alertable, PLARGE_INTEGER interval); // ntdll's relative sleep
};

// On the clock's own thread: raises its priority and the timer resolution (1 ms), and picks how
// the clock waits: a high-resolution
// waitable timer or a sleep of the same length, whichever overshoots less on this system
// (on Windows 10 and 11 the timer; under Wine, whose timers pass through its server, the
// sleep). Returns a short text naming the choice.
const char *gm_clock_init(GmClock *c);
// Waits for the next step and runs it (gm_tick with the time passed since the last one).
void gm_clock_step(GmClock *c);
