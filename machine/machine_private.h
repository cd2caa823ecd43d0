// The machine's devices as its own files see them, and its tests: each device keeps its state to
// itself (static in its file) and is reached through these functions. Not for other folders,
// which use machine.h and machine_win32.h.
#pragma once
#include "machine/machine.h"

// Interval timer (pit.cpp): ports 0x40 and 0x43. pit_out logs every new divisor.
void pit_out(uint32_t port, uint32_t value);
uint32_t pit_divisor(void);
void pit_set_divisor(uint32_t div);
int pit_byte_state(void); // 0: the next data byte is the low byte, 1: the high byte
void pit_reset(void);
void pit_save(PitState *s);
void pit_load(const PitState *s);

// Interrupt controller (pic.cpp): ports 0x20 and 0x21, in-service bits of IRQ 0 and IRQ 1.
void pic_out(uint32_t port, uint32_t value);
uint32_t pic_in(uint32_t port);
int pic_in_service(int irq);
void pic_begin(int irq); // delivered
void pic_end(int irq);   // its handler returned
void pic_reset(void);
void pic_save(PicState *s);
void pic_load(const PicState *s);

// VGA DAC and status register (vga.cpp): ports 0x3C7, 0x3C8, 0x3C9, 0x3DA; the video mode and
// the retrace counter.
void dac_out(uint32_t port, uint32_t value, int size);
uint32_t dac_in(uint32_t port);
uint8_t (*dac_palette(void))[3]; // the entries, writable (tests set them as a game's writes would)
void dac_reset(void);            // indexes, components and the status toggle to 0
void dac_save(DacState *s);
void dac_load(const DacState *s);
void vga_set_mode(int mode);
// One vertical retrace at performance-counter value now: the time is stored, then the counter
// steps (the timer thread).
void vga_retrace(int64_t now);
void vga_save(VgaState *s);
void vga_load(const VgaState *s);

// Keyboard controller (keyboard.cpp): the data port 0x60 and the queue's counts.
uint32_t kbd_port60(void);
void kbd_set_port60(uint8_t b);
// Called by kq_put after each byte, from the producer's thread (the timer side sets the wake of
// a game held in a hook); none until set.
void kq_set_wake(void (*wake)(void));
// While set, kq_put hands each byte to inbox instead of the queue (deterministic mode decides
// when bytes enter it); NULL puts them in directly again. Any thread.
void kq_set_inbox(void (*inbox)(uint8_t b));
// The byte into the ring itself, as kq_put does without an inbox.
void kq_feed(uint8_t b);
void kq_set_counts(uint32_t w, uint32_t r); // tests: the counts near their wrap
void kq_drop_pending(void);                 // everything pending is dropped unread
void kbd_save(KbdState *s);
void kbd_load(const KbdState *s);

// Processor (cpu.cpp): the virtual interrupt flag, the instruction being emulated, the count.
int cpu_set_vif(int on); // returns the flag as it was
void cpu_set_cur_eip(uint32_t game_addr);
uint32_t cpu_cur_eip(void);
void cpu_count_exc(void);
const void *cpu_vif_addr(void); // where the flag is held (32 bits): tests' code reads it there
void cpu_save(CpuState *s);
void cpu_load(const CpuState *s);

// Interrupt requests (irq.cpp): the timer interrupts owed, the handler running synchronously,
// and the vectors the game installed through DPMI 0205h.
int32_t irq_pend0(void);
void irq_owe0(void);              // the timer thread: one more owed
void irq_take0(void);             // the game's thread: one delivered
int32_t irq_set_pend0(int32_t n); // returns the count as it was
void irq_set_in_irq(int on);
const void *irq_in_irq_addr(void); // like cpu_vif_addr
uint32_t irq_vec(int n);           // host address of the handler of vector n, 0 = none
void irq_set_vec(int n, uint32_t handler);
const void *irq_vec_slot(int n); // the 32-bit slot itself, which trampolines call through
void irq_save(IrqState *s);
void irq_load(const IrqState *s);

// Ports (ports.cpp): forgets which ports were already reported.
void ports_forget_seen(void);
