// The emulated PC under the game: the fault handler that emulates port I/O, software
// interrupts and interrupt-flag changes; the ports behind it; the DPMI, DOS, multiplex and
// video services; the timer thread and the delivery of timer and keyboard interrupts to
// the game's own handlers; and the keyboard controller's scan-code queue.
#pragma once

#include <windows.h>
#include <stdint.h>

// ---------------------------------------------------------------- machine state

extern volatile LONG g_vif;              // virtual interrupt flag, 1 = enabled
extern volatile LONG g_in_irq;           // a synchronously delivered handler runs
extern volatile LONG g_pend_irq0;        // timer interrupts owed to the game
extern volatile LONG g_frames;           // 70 Hz retrace counter
extern volatile LONGLONG g_retrace_qpc;  // performance counter at its last step
extern HANDLE g_vsync_evt;               // set at every retrace tick while the held game waits on
                                         // events (created by the start-up)
extern HANDLE g_irq_evt;                 // wakes a held game without WaitOnAddress (likewise)
extern volatile LONG g_exc_count;        // emulated faults
extern uint32_t g_cur_eip;               // game address of the instruction being emulated
extern volatile uint32_t g_irq_vec[256]; // game handlers (host addresses), 0 = none
extern uint8_t g_pal[256][3];            // the VGA DAC: 6-bit red, green, blue per entry
extern volatile LONG g_pal_dirty;        // set by every palette data write
extern int g_mode;                       // current video mode
extern volatile LONG g_noinject;         // ZDRX_NOINJECT: no injection through the guard page

// Keyboard queue: PC set-1 scan codes, 256-byte ring, write and read counts.
extern uint8_t g_kq[256];
extern volatile LONG g_kq_w, g_kq_r;

// ---------------------------------------------------------------- thunk page (delivery.cpp)

// The machine's part of the executable thunk page: the lone IRET byte handed out as every
// unset vector, the interrupt-call trampolines of IRQ 0 and IRQ 1, and the return stub through
// which an in-context delivery comes back to the loader.
#define THUNK_IRET_OFF 60000
#define THUNK_TRAMP0_OFF 61000
#define THUNK_TRAMP1_OFF 61032
#define THUNK_IRQ_RET_OFF 61064
#define THUNK_STEP_RET_OFF 61072
extern uint8_t *g_dummy_iret;         // lone IRET byte
extern uint8_t *g_irq_tramp[2];       // interrupt-call trampolines for IRQ 0 and IRQ 1
void irq_thunks_write(uint8_t *page); // page: 65,536 executable bytes

// ---------------------------------------------------------------- fault handler (fault.cpp)

// First vectored exception handler of the process. Emulates the faulting instruction of the
// game's thread, delivers pending interrupts, absorbs the injection guard page, and writes
// the crash report (once) for anything it cannot emulate.
LONG CALLBACK veh(EXCEPTION_POINTERS *ep);
// The unhandled-exception filter: the same crash report for faults outside the game image that
// nothing else handled (loader code, other threads).
LONG WINAPI crash_filter(EXCEPTION_POINTERS *ep);
// Called by the crash report to save the last picture as "crash.bmp"; none until the
// picture code installs one.
extern void (*g_save_crash_bmp)(void);
// Called by a mode set through INT 10h with AL bit 7 clear, to clear the game's picture.
extern void (*g_clear_picture)(void);
// Can the n bytes at host address p be read (write = 0) or written (write = 1) without a fault?
// A page with the one-shot guard counts as accessible.
int machine_mem_ok(uint32_t p, uint32_t n, int write);

// ---------------------------------------------------------------- ports (ports.cpp)

uint32_t port_in(uint32_t port, int size);              // value cut to the access size
void port_out(uint32_t port, uint32_t value, int size); // size 1, 2 or 4

#define PIT_CLOCK_HZ 1193182.0
#define PIT_DEFAULT_HZ 18.206512451171875 // divisor 0 stands for 65,536
double pit_rate(void);                    // the timer rate the game programmed, in Hz

// ---------------------------------------------------------------- interrupt services (services.cpp)

// Each reads and changes the faulting context in place; the caller advances EIP.
void int31(CONTEXT *c);              // DPMI 0.9
void int21(CONTEXT *c);              // DOS
void int2f(CONTEXT *c);              // multiplex
void int10(CONTEXT *c);              // video BIOS
void int_service(int n, CONTEXT *c); // dispatches INT n, logs the ones not served

// ---------------------------------------------------------------- timer (timer.cpp)

// Clock of the timer thread: the next timer tick's deadline, the 70 Hz retrace clock (tick n is
// due at origin + n / 70 s, so it never drifts), and when the last debug line was written.
struct TimerClock {
    LONGLONG deadline;
    LONGLONG last_dbg;
    LONGLONG rt_origin;
    LONGLONG rt_n;
};
// At most a quarter second of timer interrupts is owed to the game (25 at 100 Hz); ticks
// beyond that, while the game keeps interrupts off, are dropped.
LONG timer_backlog_max(void);

DWORD WINAPI timer_thread(LPVOID);
LONGLONG timer_period(void);                         // counter units between two timer ticks
void timer_clock_start(TimerClock *t, LONGLONG now); // first timer tick and retrace due from now
void timer_tick(TimerClock *t, LONGLONG now);        // one timer tick, its deadline has passed
LONGLONG retrace_due(const TimerClock *t);           // counter value of the next retrace tick
void retrace_tick(TimerClock *t, LONGLONG now);      // one retrace tick, its time has come
// For the game's thread held in a hook: returns once the retrace counter differs from
// frames_seen, as soon as a timer interrupt or key byte becomes pending, or after ms at the latest.
void machine_wait(LONG frames_seen, DWORD ms);
// Wakes the game's thread if it is held in machine_wait (a key byte, an owed interrupt).
void machine_wake(void);
// Looks up WaitOnAddress, before the game and the timer thread start; without it (or before)
// the held game waits on g_vsync_evt and g_irq_evt.
void machine_wait_init(void);

// Game memory from any thread (the UI thread's switches, the debug line) without taking the
// injection guard from the game: n bytes from game address a into out; 0 when the range is not
// inside the image.
int machine_peek(uint32_t game_addr, void *out, uint32_t n);
// Around a kernel call that reads or writes a game buffer on the game's thread (ReadFile,
// WriteFile): while one runs the timer does not arm the guard, and any guard already armed on
// the buffer's pages is taken first, so the kernel never meets it.
void machine_kernel_enter(const void *buf, uint32_t len);
void machine_kernel_leave(void);

// ---------------------------------------------------------------- delivery (delivery.cpp)

void deliver_in_context(CONTEXT *c);  // at most one interrupt, by rewriting the context
void deliver_pending_sync(void);      // every pending interrupt, handlers run directly
void run_irq(int n);                  // the game's IRQ n handler, synchronously
void call_iret(const uint8_t *tramp); // calls a trampoline that ends in IRET
// The return stub of an in-context delivery was reached: restores the interrupted instruction
// and interrupt flag; 0 when the stack does not hold the frame the delivery built.
int irq_return(CONTEXT *c);

// ---------------------------------------------------------------- keyboard (keyboard.cpp)

void kq_put(uint8_t b);    // producers: slot first, then the write count
uint32_t kq_pending(void); // bytes written but not yet taken
uint8_t kq_take(void);     // consumer: next byte into the data port, read count advanced
// Turns a WM_KEYDOWN/WM_KEYUP/WM_SYSKEYDOWN/WM_SYSKEYUP into set-1 bytes in the queue;
// returns the number of bytes queued (0 for an auto-repeat or another message).
int kq_key_message(UINT msg, LPARAM lparam);
