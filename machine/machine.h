// The emulated PC under the game, its portable face: the I/O ports, the timer chip's rate, the
// keyboard controller's queue that the window, the pads and the switches fill, the palette and
// the retrace counter the pictures read, the interrupt state the hooks look at, and the whole
// machine's state as one value (for save states). Each device keeps its state in its own file
// (pic.cpp, pit.cpp, vga.cpp, keyboard.cpp, cpu.cpp, irq.cpp) and is reached only through these
// functions. The Windows side (fault handler, services, timer thread, delivery) is declared in
// machine_win32.h.
#pragma once
#include <stdint.h>

// ---------------------------------------------------------------- ports (ports.cpp)

// What the game reads from a port, cut to the access size (1, 2 or 4 bytes); ports no device
// answers read as all ones and are logged the first time in each direction.
uint32_t port_in(uint32_t port, int size);
// The game writes value (size 1, 2 or 4) to a port; its device takes it, others are logged once.
void port_out(uint32_t port, uint32_t value, int size);

// ---------------------------------------------------------------- timer chip (pit.cpp)

constexpr double PIT_CLOCK_HZ = 1193182.0;
constexpr double PIT_DEFAULT_HZ = 18.206512451171875; // divisor 0 stands for 65,536
// The timer rate the game programmed, in Hz; any thread.
double pit_rate(void);
// At most a quarter second of timer interrupts is owed to the game (25 at 100 Hz, at least one);
// ticks beyond that, while the game keeps interrupts off, are dropped.
int32_t timer_backlog_max(void);

// ---------------------------------------------------------------- keyboard queue (keyboard.cpp)

// Producers (window, pads, switches, on any thread): one PC set-1 byte into the 256-byte ring;
// the slot is written before the count that publishes it, and a game held in a hook is woken.
// Producers never wait: past 256 pending bytes the oldest are overwritten. In deterministic
// mode the byte waits for the game's next point instead (machine_win32.h).
void kq_put(uint8_t b);
// Bytes written but not yet taken (more than 256 after an overrun); any thread.
uint32_t kq_pending(void);
// The game's thread: the next byte (the oldest still held after an overrun) goes into the data
// port 0x60 and is returned. Only while kq_pending() is not 0.
uint8_t kq_take(void);

// ---------------------------------------------------------------- VGA and its DAC (vga.cpp)

// The DAC's 256 entries of 6-bit red, green and blue, as the game's port writes left them. Read
// on the game's thread (the frame hand-over copies it there).
const uint8_t (*machine_pal(void))[3];
// 1 when a palette data write came since machine_pal_clean(); the game's thread.
int machine_pal_dirty(void);
void machine_pal_clean(void);
// The 70 Hz retrace counter (one step per vertical retrace of the timer thread); any thread.
int32_t machine_frames(void);
// The performance counter at the retrace counter's last step; any thread.
int64_t machine_retrace_qpc(void);
// The video mode the game last set through INT 10h (3 at start).
int machine_mode(void);

// ---------------------------------------------------------------- processor and interrupts

// The virtual interrupt flag: 1 while the game has interrupts enabled (cpu.cpp); any thread.
int machine_vif(void);
// 1 while a handler delivered synchronously (deliver_pending_sync) runs (irq.cpp); any thread.
int machine_in_irq(void);
// Emulated faults so far (cpu.cpp); any thread.
int32_t machine_exc_count(void);

// ---------------------------------------------------------------- the whole machine (state.cpp)

// Each device's state as plain values. Interrupt vectors are host addresses of the game's
// handlers, valid only in the process that mapped the image.
struct PicState {
    uint8_t mask; // last byte written to port 0x21
    uint8_t isr;  // in-service bits, bit n for IRQ n
};
struct PitState {
    uint8_t byte_state; // 0: the next byte on 0x40 is the low byte, 1: the high byte
    uint8_t latch_lo;   // the low byte received
    uint32_t divisor;   // in force; 0 stands for 65,536
};
struct DacState {
    uint8_t w, r, sub_w, sub_r; // write and read entry, component of the next access (0 red .. 2 blue)
    uint8_t pal[256][3];        // machine_pal()
    uint8_t pal_dirty;          // machine_pal_dirty()
};
struct VgaState {
    uint8_t toggle;      // retrace bit of 0x3DA, flipped at every read
    int32_t mode;        // machine_mode()
    int32_t frames;      // machine_frames()
    int64_t retrace_qpc; // machine_retrace_qpc()
};
struct KbdState {
    uint8_t kq[256];     // the ring
    uint32_t kq_w, kq_r; // write and read counts, wrapping at 32 bits
    uint8_t port60;      // the byte the data port returns: the one taken last
};
struct CpuState {
    int32_t vif;       // machine_vif()
    uint32_t cur_eip;  // game address of the instruction being emulated
    int32_t exc_count; // machine_exc_count()
};
struct IrqState {
    int32_t in_irq;        // machine_in_irq()
    int32_t pend_irq0;     // timer interrupts owed to the game
    uint32_t irq_vec[256]; // the game's protected-mode handlers (host addresses), 0 = none
};
struct MachineState {
    PicState pic;
    PitState pit;
    DacState dac;
    VgaState vga;
    KbdState kbd;
    CpuState cpu;
    IrqState irq;
};

// Rewritten port sites are no part of this state: they are code bytes of the image, and
// machine_peek, through which a state copies the image, gives the game's own bytes there. After a
// load the sites hold the game's bytes again; the next fault at one rewrites it from its stub in
// the process that rewrote it, or anew once it is hot in another run. A load does nothing else
// about them.
//
// The whole emulated PC into *m, device by device. On the game's thread, with the game held
// (the counters other threads move are read one by one, not at one instant).
void machine_save(MachineState *m);
// Every device back to *m; the same conditions. Which ports were already logged is not state
// of the PC and is left as it is.
void machine_load(const MachineState *m);
