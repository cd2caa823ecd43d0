// The machine's Windows side as its own files and its tests see it: the timer thread's clock and
// steps, its events, the fault handler's pointer check, the thunk page's stepping stub. Not for
// other folders, which use machine_win32.h.
#pragma once
#include "machine/machine_private.h"
#include "machine/machine_win32.h"

// Fault handler (fault_win32.cpp): checks a game pointer the instruction being emulated follows;
// when it cannot be followed, 0, and the handler reports the game's crash at that instruction.
int game_ptr_ok(uint32_t p, uint32_t n, int write);
// A port instruction as the fault path decodes it: opcode (E4-E7, EC-EF, 6C-6F), operand size of
// the word forms (2 with 66, else 4), a repeat prefix, the immediate port of E4-E7.
struct PortInsn {
    uint8_t op, n, rep, port;
};
// The registers a port instruction reads and changes (DF of eflags for the string forms).
struct IoRegs {
    uint32_t eax, ecx, edx, esi, edi, eflags;
};
int port_insn_is(uint8_t op); // one of the opcodes above
// Carries the instruction out on the emulated ports; 0 when a string form's memory range cannot be
// followed (nothing moved, and the fault handler's crash report is prepared for it).
int port_insn_run(const PortInsn *pi, IoRegs *r);

// Delivery (delivery_win32.cpp): the stub a call out of the image returns to while the fault
// handler steps the game (NULL before irq_thunks_write).
uint8_t *delivery_step_stub(void);
// Would deliver_in_context deliver an interrupt now (interrupts on, none running synchronously,
// one pending whose IRQ is not in service)?
int delivery_due(void);

// Hot port sites (portsite_win32.cpp). The registers a stub's PUSHFD and PUSHAD saved, in
// address order.
struct StubRegs {
    uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax, eflags;
};
// The fault path emulated the port instruction at p (c resumes after it): counts the site and
// rewrites it once it is hot, unless stepping (1: the handler single-steps the game or a
// breakpoint stands); when the resume address has just been moved, c resumes in the stub.
void portsite_fault(CONTEXT *c, uint8_t *p, int stepping);
// The HLT of a stub was reached: 1 an interrupt was delivered in c; 2 the access's pointer was
// bad and c now stands at the game's instruction for the report; 0 not a stub's.
int portsite_trap(CONTEXT *c);
// A breakpoint at the moved byte at: c continues at the matching place in the stub (1), or 0
// when no moved instruction starts there.
int portsite_int3(CONTEXT *c, const void *at);
int portsite_in_stub(uint32_t addr); // is the host address in a stub?
// The game's instruction (host address) whose translation holds the stub address; NULL outside.
uint8_t *portsite_orig(uint32_t stub_addr);
// The n bytes copied from game address game_addr into out get the game's own bytes wherever a
// site was rewritten (machine_peek); any thread.
void portsite_game_bytes(uint32_t game_addr, void *out, uint32_t n);
// The game's own bytes back at every site (a crash report shows them, and tests).
void portsite_restore_all(void);
// Tests: every site forgotten (its bytes restored), the counts cleared; on (0) or off (1).
void portsite_reset(void);
void portsite_set_off(int off);

// Deterministic mode (determ_win32.cpp), the pieces the fault handler, the timer and the keyboard
// call. det_active: 1 in any mode but off (any thread).
int det_active(void);
// The game's faulting instruction at EIP was carried out: a point (the game's thread; nothing in
// another mode or thread). Called before the handler delivers.
void det_point(void);
// The timer thread's tick: 1 when deterministic mode took it (owed to the next point), 0 when the
// normal delivery owes it.
int det_owe_tick(void);
// The timer thread's retrace tick (after the ticks due by its time were owed): a frame point
// gives what was owed by then.
void det_retrace(void);
// Key bytes from the producers while deterministic mode is on (kq_put hands them here).
void det_inbox(uint8_t b);
// The guard exception at addr: 1 when deterministic mode handled it (a point when the game's
// code met it, the trap flag set to arm it again after the access), 0 otherwise.
int det_guard_hit(CONTEXT *c, uint32_t addr);
// A single-step exception: 1 when it was the one after a guard hit (the guard is armed again).
int det_step(void);
// The game's thread goes back to the game's code: the guard is put back if something took it.
void det_guard_ensure(void);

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
// Does the host address lie on the page of the game's tick counter? The page (NULL when none).
int on_tick_page(uint32_t addr);
uint8_t *timer_tick_page(void);
// The two events of a held game without WaitOnAddress (created once), and key bytes wake it.
void timer_events_init(void);
HANDLE timer_vsync_event(void); // set at every retrace while the held game waits on events
HANDLE timer_irq_event(void);   // set by machine_wake likewise
// ZDRX_NOINJECT (read when the timer thread starts): no injection through the guard page.
int timer_noinject(void);
void timer_set_noinject(int on);
