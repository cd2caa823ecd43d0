// The machine's devices as its own files see them (and its tests, which reach the devices'
// state through these functions): each device keeps its state to itself.
#pragma once
#include "machine/machine.h"

// Interval timer (pit.cpp): ports 0x40 and 0x43.
void pit_out(uint32_t port, uint32_t value);
uint32_t pit_divisor(void);
void pit_set_divisor(uint32_t div);
int pit_byte_state(void); // 0: the next data byte is the low byte, 1: the high byte
void pit_reset(void);

// Interrupt controller (pic.cpp): ports 0x20 and 0x21, in-service bits of IRQ 0 and IRQ 1.
void pic_out(uint32_t port, uint32_t value);
uint32_t pic_in(uint32_t port);
int pic_in_service(int irq);
void pic_begin(int irq); // delivered
void pic_end(int irq);   // its handler returned
void pic_reset(void);

// VGA DAC and status register (vga.cpp): ports 0x3C7, 0x3C8, 0x3C9, 0x3DA.
void dac_out(uint32_t port, uint32_t value, int size);
uint32_t dac_in(uint32_t port);
struct DacState {
    uint8_t w, r, sub_w, sub_r, toggle;
};
DacState dac_state(void);
void dac_reset(void);

// Keyboard controller (keyboard.cpp): the data port 0x60.
uint32_t kbd_port60(void);
void kbd_set_port60(uint8_t b);

// Ports (ports.cpp): forgets which ports were already reported.
void ports_forget_seen(void);

// Fault handler (fault.cpp): checks a game pointer the instruction being emulated follows; when
// it cannot be followed, 0, and the handler reports the game's crash at that instruction.
int game_ptr_ok(uint32_t p, uint32_t n, int write);

// Timer (timer.cpp): does the host address lie on the page of the game's tick counter?
int on_tick_page(uint32_t addr);
