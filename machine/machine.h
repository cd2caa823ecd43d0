// The emulated PC under the game: the fault handler that emulates port I/O, software
// interrupts and interrupt-flag changes; the ports behind it; the DPMI, DOS, multiplex and
// video services; the timer thread and the delivery of timer and keyboard interrupts to
// the game's own handlers; and the keyboard controller's scan-code queue.
#pragma once

#include "loader/shared.h"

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

// ---------------------------------------------------------------- ports (ports.cpp)

uint32_t port_in(uint32_t port, int size);              // value cut to the access size
void port_out(uint32_t port, uint32_t value, int size); // size 1, 2 or 4

#define PIT_CLOCK_HZ 1193182.0
#define PIT_DEFAULT_HZ 18.206512451171875 // divisor 0 stands for 65,536

extern uint32_t g_pit_state;    // 0: next byte on 0x40 is the low byte, 1: the high byte
extern uint32_t g_pit_latch_lo; // low byte received
extern uint8_t g_pic_mask;      // last byte written to 0x21
extern uint8_t g_dac_w, g_dac_r;
extern uint8_t g_dac_sub_w, g_dac_sub_r;           // component of the next data access, 0 red .. 2 blue
extern uint8_t g_vga_toggle;                       // retrace bit of 0x3DA, flipped at every read
extern uint32_t g_seen_in[2048], g_seen_out[2048]; // ports already reported, one bit each

// ---------------------------------------------------------------- interrupt services (services.cpp)

// Each reads and changes the faulting context in place; the caller advances EIP.
void int31(CONTEXT *c);              // DPMI 0.9
void int21(CONTEXT *c);              // DOS
void int2f(CONTEXT *c);              // multiplex
void int10(CONTEXT *c);              // video BIOS
void int_service(int n, CONTEXT *c); // dispatches INT n, logs the ones not served

// ---------------------------------------------------------------- timer and delivery (timer.cpp)

// Clock of the timer thread: the next tick's deadline, the retrace fraction carried over,
// and when the last debug line was written.
struct TimerClock {
    LONGLONG deadline;
    double acc;
    LONGLONG last_dbg;
};
extern volatile LONG g_noinject;

DWORD WINAPI timer_thread(LPVOID);
LONGLONG timer_period(void); // performance-counter units between two timer ticks
// Everything one tick does once its deadline has passed at counter value now.
void timer_tick(TimerClock *t, LONGLONG now);

void deliver_in_context(CONTEXT *c);  // at most one interrupt, by rewriting the context
void deliver_pending_sync(void);      // every pending interrupt, handlers run directly
void run_irq(int n);                  // the game's IRQ n handler, synchronously
void call_iret(const uint8_t *tramp); // calls a trampoline that ends in IRET

// ---------------------------------------------------------------- keyboard (keyboard.cpp)

void kq_put(uint8_t b);    // producers: slot first, then the write count
uint32_t kq_pending(void); // bytes written but not yet taken
uint8_t kq_take(void);     // consumer: next byte into g_port60, read count advanced
// Turns a WM_KEYDOWN/WM_KEYUP/WM_SYSKEYDOWN/WM_SYSKEYUP into set-1 bytes in the queue;
// returns the number of bytes queued (0 for an auto-repeat or another message).
int kq_key_message(UINT msg, LPARAM lparam);
