// Delivery of timer and keyboard interrupts to the game's handlers, on the game's own thread:
// in context, by rewriting a faulting context to enter an interrupt-call trampoline whose
// return comes back through the loader; or synchronously from hook handlers where the game
// waits. An IRQ is not delivered again while it is in service (until its end of interrupt or
// its handler's return).
#include "machine/machine_private_win32.h"
#include <string.h>

namespace {
// The machine's part of the thunk page (offsets into its 65,536 bytes; the hook stubs are below).
constexpr uint32_t THUNK_IRET_OFF = 60000;
constexpr uint32_t THUNK_TRAMP0_OFF = 61000;
constexpr uint32_t THUNK_TRAMP1_OFF = 61032;
constexpr uint32_t THUNK_IRQ_RET_OFF = 61064;
constexpr uint32_t THUNK_STEP_RET_OFF = 61072;
// Second word of the loader's part of an in-context frame: a mark, the IRQ number (bit 0) and
// the interrupted virtual interrupt flag (bit 8).
constexpr uint32_t FRAME_MARK = 0x5A490000u;
constexpr uint32_t FRAME_MARK_MASK = 0xFFFF0000u;
} // namespace

// Written once by irq_thunks_write, before the game or the timer thread runs; only read after.
static uint8_t *s_dummy_iret;   // lone IRET byte
static uint8_t *s_irq_tramp[2]; // interrupt-call trampolines for IRQ 0 and IRQ 1
static uint8_t *s_irq_ret;      // return stub of an in-context delivery
static uint8_t *s_step_ret;     // return stub of a call out of the image while stepping

// The interrupt-call trampoline for IRQ n: saves the registers, builds an interrupt frame
// (flags, CS), calls the game's handler through its vector slot, restores, returns through
// the frame the delivery built on the game's stack.
static void write_trampoline(uint8_t *t, int n) {
    uint32_t slot = (uint32_t)(uintptr_t)irq_vec_slot(8 + n);
    t[0] = 0x60; // pushad
    t[1] = 0x9C; // pushfd
    t[2] = 0x0E; // push cs
    t[3] = 0xFF; // call [slot]
    t[4] = 0x15;
    memcpy(t + 5, &slot, 4);
    t[9] = 0x61;  // popad
    t[10] = 0xCF; // iretd
}

void irq_thunks_write(uint8_t *page) {
    s_dummy_iret = page + THUNK_IRET_OFF;
    *s_dummy_iret = 0xCF;
    s_irq_tramp[0] = page + THUNK_TRAMP0_OFF;
    s_irq_tramp[1] = page + THUNK_TRAMP1_OFF;
    write_trampoline(s_irq_tramp[0], 0);
    write_trampoline(s_irq_tramp[1], 1);
    // The return stub: a privileged instruction, so that the trampoline's return-from-interrupt
    // of an in-context delivery lands in the fault handler (irq_return).
    s_irq_ret = page + THUNK_IRQ_RET_OFF;
    *s_irq_ret = 0xF4; // hlt
    // The same for a call out of the image made while the fault handler single-steps the game.
    s_step_ret = page + THUNK_STEP_RET_OFF;
    *s_step_ret = 0xF4;
}

uint8_t *machine_dummy_iret(void) {
    return s_dummy_iret;
}

uint8_t *delivery_step_stub(void) {
    return s_step_ret;
}

// The next interrupt that may be delivered: 0 timer, 1 keyboard, -1 none. The timer comes first.
static int next_irq(void) {
    if (irq_pend0() > 0 && irq_vec(8) && !pic_in_service(0)) return 0;
    if (kq_pending() && irq_vec(9) && !pic_in_service(1)) return 1;
    return -1;
}

int delivery_due(void) {
    return machine_vif() && !machine_in_irq() && next_irq() >= 0;
}

static void take(int n) {
    if (n == 0)
        irq_take0();
    else
        kq_take();
}

void deliver_in_context(CONTEXT *c) {
    if (!machine_vif() || machine_in_irq()) return;
    int n = next_irq();
    if (n < 0) return;
    // Frame, from the new stack top: the trampoline's return-from-interrupt takes the first
    // three words (the return stub, CS, the interrupted flags); the stub takes the other two
    // (the interrupted instruction, the mark with the IRQ and the interrupt flag).
    uint32_t esp = c->Esp - 20;
    if (!machine_mem_ok(esp, 20, 1)) return; // no stack to build a frame on: nothing is taken
    take(n);
    uint32_t frame[5] = {(uint32_t)(uintptr_t)s_irq_ret, c->SegCs, c->EFlags, c->Eip,
                         FRAME_MARK | (uint32_t)n | (machine_vif() ? 0x100u : 0)};
    memcpy((void *)(uintptr_t)esp, frame, sizeof frame);
    c->Esp = esp;
    c->Eip = (DWORD)(uintptr_t)s_irq_tramp[n];
    cpu_set_vif(0);
    pic_begin(n);
}

int irq_return(CONTEXT *c) {
    if ((uint8_t *)(uintptr_t)c->Eip != s_irq_ret || !machine_mem_ok(c->Esp, 8, 0)) return 0;
    uint32_t w[2];
    memcpy(w, (const void *)(uintptr_t)c->Esp, 8);
    if ((w[1] & FRAME_MARK_MASK) != FRAME_MARK) return 0;
    c->Eip = w[0];
    c->Esp += 8;
    pic_end((int)(w[1] & 1));
    cpu_set_vif((w[1] & 0x100) != 0);
    // As on the machine: with interrupts enabled again, the next pending one comes in at once.
    deliver_in_context(c);
    return 1;
}

void call_iret(const uint8_t *tramp) {
    // Flags and CS under the return address make the trampoline's final IRET return here. (An
    // asm statement without outputs is kept as written, never removed or moved by the compiler.)
    __asm__("pushfl\n\t"
            "pushl %%cs\n\t"
            "call *%0"
            :
            : "r"(tramp)
            : "memory", "cc");
}

void run_irq(int n) {
    if (!irq_vec(8 + n)) return;
    irq_set_in_irq(1);
    int saved = cpu_set_vif(0);
    pic_begin(n);
    call_iret(s_irq_tramp[n]);
    pic_end(n);
    if (saved == 1) cpu_set_vif(1);
    irq_set_in_irq(0);
}

void deliver_pending_sync(void) {
    while (irq_pend0() > 0 && !pic_in_service(0)) {
        irq_take0();
        run_irq(0);
    }
    while (kq_pending() && !pic_in_service(1)) {
        kq_take();
        run_irq(1);
    }
}
