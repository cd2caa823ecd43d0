// The interrupt controller: the mask register, read back as written, and the in-service bits of
// IRQ 0 and IRQ 1. A delivered interrupt is in service until its handler sends an end of
// interrupt (OUT 20h) or returns; while it is, the same IRQ is not delivered again, so a handler
// that enables interrupts before its end of interrupt is not entered a second time inside itself.
// The game's thread alone programs and reads it (ports, delivery, the held game's wait).
#include "machine/machine_private.h"

static uint8_t s_mask; // last byte written to port 0x21; does not gate delivery
static uint8_t s_isr;  // in-service bits, bit n for IRQ n

void pic_out(uint32_t port, uint32_t value) {
    uint32_t v = value & 0xFF;
    if (port == 0x21) {
        s_mask = (uint8_t)v;
        return;
    }
    // Port 0x20: 20h is the non-specific end of interrupt (the highest-priority IRQ in service,
    // the lowest number); 60h + n the specific one for IRQ n. Other commands are not modelled.
    if (v == 0x20)
        s_isr &= (uint8_t)(s_isr - 1);
    else if ((v & 0xF8) == 0x60)
        s_isr &= (uint8_t) ~(1u << (v & 7));
}

uint32_t pic_in(uint32_t port) {
    return port == 0x21 ? s_mask : 0;
}

int pic_in_service(int irq) {
    return (s_isr >> irq) & 1;
}

void pic_begin(int irq) {
    s_isr |= (uint8_t)(1u << irq);
}

void pic_end(int irq) {
    s_isr &= (uint8_t) ~(1u << irq);
}

void pic_reset(void) {
    s_mask = 0;
    s_isr = 0;
}

void pic_save(PicState *s) {
    s->mask = s_mask;
    s->isr = s_isr;
}

void pic_load(const PicState *s) {
    s_mask = s->mask;
    s_isr = s->isr;
}
