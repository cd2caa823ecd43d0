// The machine's Windows side as its own files and its tests see it: the timer thread's clock and
// steps, its events, the fault handler's pointer check, the thunk page's stepping stub. Not for
// other folders, which use machine_win32.h.
#pragma once
#include "machine/machine_private.h"
#include "machine/machine_win32.h"

// Fault handler (fault_win32.cpp): checks a game pointer the instruction being emulated follows;
// when it cannot be followed, 0, and the handler reports the game's crash at that instruction.
int game_ptr_ok(uint32_t p, uint32_t n, int write);

// Delivery (delivery_win32.cpp): the stub a call out of the image returns to while the fault
// handler steps the game (NULL before irq_thunks_write).
uint8_t *delivery_step_stub(void);

// Timer (timer_win32.cpp). Clock of the timer thread: the next timer tick's deadline, the 70 Hz
// retrace clock (tick n is due at origin + n / 70 s, so it never drifts), and when the last
// debug line was written.
struct TimerClock {
    LONGLONG deadline;
    LONGLONG last_dbg;
    LONGLONG rt_origin;
    LONGLONG rt_n;
};
LONGLONG timer_period(void);                         // counter units between two timer ticks
void timer_clock_start(TimerClock *t, LONGLONG now); // first timer tick and retrace due from now
void timer_tick(TimerClock *t, LONGLONG now);        // one timer tick, its deadline has passed
LONGLONG retrace_due(const TimerClock *t);           // counter value of the next retrace tick
void retrace_tick(TimerClock *t, LONGLONG now);      // one retrace tick, its time has come
// Does the host address lie on the page of the game's tick counter?
int on_tick_page(uint32_t addr);
// The two events of a held game without WaitOnAddress (created once), and key bytes wake it.
void timer_events_init(void);
HANDLE timer_vsync_event(void); // set at every retrace while the held game waits on events
HANDLE timer_irq_event(void);   // set by machine_wake likewise
// ZDRX_NOINJECT (read when the timer thread starts): no injection through the guard page.
int timer_noinject(void);
void timer_set_noinject(int on);
