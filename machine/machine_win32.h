// The emulated PC's Windows side: the fault handler that emulates port I/O, software interrupts
// and interrupt-flag changes in the faulting CONTEXT; the DPMI, DOS, multiplex and video
// services; the timer thread with the injection guard page and the waits of a held game; the
// delivery of timer and keyboard interrupts to the game's own handlers; and window key messages
// into the keyboard queue. The portable face (ports, devices, state) is machine.h.
#pragma once
#include <windows.h>
#include "machine/machine.h"

// ---------------------------------------------------------------- start-up

// Creates the two events a held game waits on where WaitOnAddress is missing, lets key bytes wake
// a held game, and looks up WaitOnAddress; before the game and the timer thread start.
void machine_wait_init(void);
// The game's tick counter (a game address, 0 = none): the timer puts its injection guard on that
// page and the debug line shows it. Before the timer thread starts, or with it running.
void machine_set_tick_var(uint32_t game_addr);
// While held (1: the menu is open) the timer owes the game no interrupts; 0 lets them run again.
// Any thread.
void machine_set_held(int held);
// How many times the game has been held since start-up (each 0 -> 1 of machine_set_held): a frame
// during which it changed was held at some point of its course, which a replay cannot repeat.
uint32_t machine_holds(void);
// 1 while held. Any thread.
int machine_held(void);
// A range of the image that its section headers mark as code (before the game runs): only there
// are hot port instructions rewritten to call the port emulation directly. ZDRX_SLOWIO, read at
// the first call, leaves every port access on the fault path.
void machine_add_code(const void *p, uint32_t n);
// Called by the crash report to save the last picture as "crash.bmp"; none until set.
void machine_set_crash_picture(void (*save)(void));
// Called by a mode set through INT 10h with AL bit 7 clear, to clear the game's picture.
void machine_set_clear_picture(void (*clear)(void));

// ---------------------------------------------------------------- game clock (gameclock_win32.cpp)

// The game clock as a state carries it: its value, the origin of the game's own clocks (the
// tick count and the system time at that game time), the counter frequency they were taken with.
struct GameClockState {
    int64_t now, origin;
    uint32_t ms_origin;
    uint64_t ft_origin; // 100 ns units since 1601, as FILETIME
    int64_t freq;
};
// Starts the game clock at the host's counter, the game's clocks at the host's; on the start-up
// thread once the counter frequency is known, before the game and the timer thread run.
void game_clock_init(void);
// The game time in performance-counter units; any thread. It is the only time the game and the
// timer thread's schedule see.
LONGLONG game_clock(void);
// The game's GetTickCount and timeGetTime, and its system time (GetSystemTimeAsFileTime; the
// other forms of it are derived), from the game clock. The game's thread.
uint32_t game_clock_ms(void);
void game_clock_filetime(FILETIME *ft);
// The clock into *s, and back: after game_clock_load the clock stands at s->now until
// game_clock_thaw, and runs on from there. On the game's thread with the game held; the timer
// thread's schedule goes with it (timer_save, timer_load).
void game_clock_save(GameClockState *s);
void game_clock_load(const GameClockState *s);
void game_clock_thaw(void);
// Stops the clock where it is until game_clock_thaw: a save takes no game time. The game's thread.
void game_clock_stop(void);
// The timer thread's schedule in game-clock units: the next timer tick, the retrace clock's
// origin and the number of its next tick.
struct TimerSchedule {
    int64_t deadline, rt_origin, rt_n;
};
// Runs fn(ctx) while the timer thread steps nothing: what it saves or loads inside (the schedule,
// the game clock, the interrupts owed) is one instant of the machine.
void timer_locked(void (*fn)(void *ctx), void *ctx);
// The schedule into *s and back; only inside timer_locked. After a load the timer thread takes
// the new schedule at its next wake and lets the game clock run on (game_clock_thaw).
void timer_save(TimerSchedule *s);
void timer_load(const TimerSchedule *s);

// The game's QueryPerformanceCounter: the game clock, or in deterministic mode the clock the
// game reads there. The game's thread.
LONGLONG game_clock_qpc(void);

// ---------------------------------------------------------------- deterministic mode (determ_win32.cpp)

// Deterministic delivery: timer and keyboard interrupts reach the game only at points of its own
// course (its faulting instructions, its reads of the tick page, the frame hooks), and the
// clocks it reads step only at its clock reads, so that a run is a function of its start and of
// what reached the game at which point (machine/determ.h). Off: the normal delivery. Live: the
// timer's clock and the keys decide what each point gets. Record: the same, and each frame's
// events are handed to the frame function. Replay: the events come from the frame function and
// the timer's clock and the keys count for nothing.
enum class DetMode { off, live, record, replay };
// What the game's clocks read when the deterministic run began: the tick count in ms, the system
// time in 100 ns units since 1601, the performance counter and its frequency. A replay carries it.
struct DetStart {
    uint32_t ms;
    uint64_t filetime;
    int64_t qpc, qpf;
};
// One frame as the frame function sees it, at its whole-frame hook: how many points the game
// passed in it (the hook included), and its events: recorded (live, record) or given to it
// (replay), with how many of those the game never reached.
struct DetFrame {
    uint32_t points;
    const uint8_t *events;
    size_t n;
    uint32_t missed;
};
// Starts deterministic mode on the game's thread, before the game runs and once the image and
// its tick variable are known: live and record take *start from the clocks now, replay sets the
// clocks from it. mode off does nothing.
void det_start(DetMode mode, DetStart *start);
// A replay ends: from now on the timer's clock and the keys decide (live), and the clock the game
// reads follows the game clock from where it stands. Nothing in another mode.
void det_go_live(void);
DetMode det_mode(void);
// Called at every whole-frame hook (the game's thread, the picture published): the hook is a
// point, what it gets is delivered, then fn (if set) sees the frame and the next frame begins.
void det_frame_point(void);
void det_set_frame_fn(void (*fn)(const DetFrame *f));
// Replay: the events of the frame that begins (copied); until given, a frame has none. With
// live_after the replay goes live once the game has reached the last of them (a recording's
// unfinished last frame).
void det_replay_events(const uint8_t *events, size_t n, int live_after);
// Record, on the game's thread: the events of the frame not yet finished (0 elsewhere).
size_t det_frame_so_far(const uint8_t **events);
// Recording from a moment, at a frame point (the game's thread, the fault handler in place):
// the mode becomes record, its clocks going on from where they stand (live) or starting now
// (off), and the guard on the tick page is armed at once, as a loaded state arms it.
void det_record_here(void);
// A recording from a moment ends, at a frame point: back to off (the owed interrupts and the
// keys not yet given go to the normal delivery), or to live when the mode was live before.
void det_record_end(void);
// Deterministic mode as a save state carries it: the mode it was taken in, the start and the
// clock the game reads, the interrupts owed (how many of them by the last retrace, and when each
// fell due on the game clock) and the key bytes not yet given, the points of the frame so far.
constexpr int DET_STATE_KEYS = 256, DET_STATE_STAMPS = 64;
struct DetState {
    int32_t mode; // DetMode
    DetStart start;
    int64_t seen, live_ref, live_seen;
    int32_t owed, snap;
    int64_t stamps[DET_STATE_STAMPS];
    uint32_t points, nkeys;
    uint8_t keys[DET_STATE_KEYS];
};
// Into *s and back, inside timer_locked on the game's thread (the game clock loaded first). A
// load keeps the running mode: a state taken in deterministic mode goes on exactly from its
// clock and counters, one taken outside it has its clock start again here; outside
// deterministic mode a load does nothing.
void det_save(DetState *s);
void det_load(const DetState *s);
// Deterministic mode only: the clocks the game reads, each read a point (the game's thread).
uint32_t det_clock_ms(void);
uint64_t det_clock_filetime(void);
int64_t det_clock_qpc(void);

// ---------------------------------------------------------------- thunk page (delivery_win32.cpp)

// Writes the machine's part of the executable thunk page (from offset 60,000 of its 65,536
// bytes): the lone IRET byte handed out as every unset vector, the interrupt-call trampolines of
// IRQ 0 and IRQ 1, and the return stubs through which deliveries and stepping come back.
void irq_thunks_write(uint8_t *page);
// The lone IRET byte (NULL before irq_thunks_write): what an unset vector and a missing import
// point at.
uint8_t *machine_dummy_iret(void);

// ---------------------------------------------------------------- fault handler (fault_win32.cpp)

// First vectored exception handler of the process. Emulates the faulting instruction of the
// game's thread, delivers pending interrupts, absorbs the injection guard page, and writes
// the crash report (once) for anything it cannot emulate.
LONG CALLBACK veh(EXCEPTION_POINTERS *ep);
// The unhandled-exception filter: the same crash report for faults outside the game image that
// nothing else handled (loader code, other threads).
LONG WINAPI crash_filter(EXCEPTION_POINTERS *ep);
// Can the n bytes at host address p be read (write = 0) or written (write = 1) without a fault?
// A page with the one-shot guard counts as accessible.
int machine_mem_ok(uint32_t p, uint32_t n, int write);

// ---------------------------------------------------------------- interrupt services (services_win32.cpp)

// Each reads and changes the faulting context in place; the caller advances EIP.
void int31(CONTEXT *c);              // DPMI 0.9
void int21(CONTEXT *c);              // DOS
void int2f(CONTEXT *c);              // multiplex
void int10(CONTEXT *c);              // video BIOS
void int_service(int n, CONTEXT *c); // dispatches INT n, logs the ones not served

// ---------------------------------------------------------------- timer (timer_win32.cpp)

// The timer thread: timer interrupts owed at the programmed rate, the 70 Hz retrace; never ends.
DWORD WINAPI timer_thread(LPVOID);
// For the game's thread held in a hook: returns once the retrace counter differs from
// frames_seen, as soon as a timer interrupt or key byte becomes pending, or after ms at the latest.
void machine_wait(LONG frames_seen, DWORD ms);
// machine_wait until the game clock reaches deadline instead of for a number of ms: in 100 ns
// steps where the system has timed address waits in them (ntdll's RtlWaitOnAddress), else in
// whole ms rounded up.
void machine_wait_until(LONG frames_seen, LONGLONG deadline);
// The retrace counter and the game-clock time at which the next retrace is due, read together
// (the timer thread steps both at once); for holding the game until shortly before it.
LONG machine_retrace_next(LONGLONG *due);
// Wakes the game's thread if it is held in machine_wait (a key byte, an owed interrupt).
void machine_wake(void);
// Game memory from any thread (the UI thread's switches, the debug line, a save state) without
// taking the injection guard from the game: n bytes from game address a into out, with the
// game's own bytes where a hot port site was rewritten; 0 when the range is not inside the image.
int machine_peek(uint32_t game_addr, void *out, uint32_t n);
// Around a kernel call that reads or writes a game buffer on the game's thread (ReadFile,
// WriteFile): while one runs the timer does not arm the guard, and any guard already armed on
// the buffer's pages is taken first, so the kernel never meets it.
void machine_kernel_enter(const void *buf, uint32_t len);
void machine_kernel_leave(void);

// ---------------------------------------------------------------- delivery (delivery_win32.cpp)

void deliver_in_context(CONTEXT *c);  // at most one interrupt, by rewriting the context
void deliver_pending_sync(void);      // every pending interrupt, handlers run directly
void run_irq(int n);                  // the game's IRQ n handler, synchronously
void call_iret(const uint8_t *tramp); // calls a trampoline that ends in IRET
// The return stub of an in-context delivery was reached: restores the interrupted instruction
// and interrupt flag; 0 when the stack does not hold the frame the delivery built.
int irq_return(CONTEXT *c);

// ---------------------------------------------------------------- keyboard (keyboard_win32.cpp)

// Turns a WM_KEYDOWN/WM_KEYUP/WM_SYSKEYDOWN/WM_SYSKEYUP into set-1 bytes in the queue;
// returns the number of bytes queued (0 for an auto-repeat or another message).
int kq_key_message(UINT msg, LPARAM lparam);
