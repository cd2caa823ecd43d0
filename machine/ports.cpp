// The I/O port dispatch: each port the game programs goes to its device (interval timer,
// interrupt controller, keyboard controller, VGA); every other port reads as all ones, ignores
// writes and is logged the first time it is used in each direction.
#include "machine/machine_private.h"
#include "base/log.h"
#include <string.h>

// Ports already reported, one bit each; the game's thread alone uses them.
static uint32_t s_seen_in[2048], s_seen_out[2048];

// Sets the port's bit; 1 when it was clear (first use).
static int first_use(uint32_t *set, uint32_t port) {
    uint32_t bit = 1u << (port & 31);
    if (set[port >> 5] & bit) return 0;
    set[port >> 5] |= bit;
    return 1;
}

void port_out(uint32_t port, uint32_t value, int size) {
    port &= 0xFFFF;
    switch (port) {
    case 0x20:
    case 0x21:
        pic_out(port, value);
        return;
    case 0x40:
    case 0x43:
        pit_out(port, value);
        return;
    case 0x61:
        return;
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
        dac_out(port, value, size);
        return;
    default:
        if (first_use(s_seen_out, port))
            lg("OUT porta 0x%03x <- 0x%x (size %d)  [prima volta, da 0x%06x]", port, value, size,
               cpu_cur_eip());
        return;
    }
}

uint32_t port_in(uint32_t port, int size) {
    port &= 0xFFFF;
    uint32_t v;
    switch (port) {
    case 0x21:
        v = pic_in(port);
        break;
    case 0x60:
        v = kbd_port60();
        break;
    case 0x61:
        v = 0;
        break;
    case 0x201:
        v = 0xF0; // game port: no button pressed, no axis running
        break;
    case 0x3C7:
    case 0x3C9:
    case 0x3DA:
        v = dac_in(port);
        break;
    default:
        v = 0xFFFFFFFFu;
        break;
    }
    if (first_use(s_seen_in, port))
        lg("IN  porta 0x%03x (size %d) -> 0x%x  [prima volta, da 0x%06x]", port, size, v, cpu_cur_eip());
    if (size == 1) return v & 0xFF;
    if (size == 2) return v & 0xFFFF;
    return v;
}

void ports_forget_seen(void) {
    memset(s_seen_in, 0, sizeof s_seen_in);
    memset(s_seen_out, 0, sizeof s_seen_out);
}
