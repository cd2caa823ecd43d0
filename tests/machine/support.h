// Test bench of the machine emulation: a buffer of test code stands in for the game image,
// the fault handler is registered, the log is collected in memory (tests/common/logstub.h).
#pragma once

#include "machine/machine_private_win32.h"
#include "machine/guest.h"
#include "loader/loader_win32.h"
#include "video/frame_hooks_win32.h"
#include "tests/common/logstub.h"
#include <string>
#include <vector>

constexpr uint32_t TEST_IMAGE_SIZE = 0x10000u;
constexpr uint32_t TEST_TICK_OFF = 0x3000u; // tick counter of the test game, on a page of its own
constexpr uint32_t TEST_TICK_VAR = GAME_BASE + TEST_TICK_OFF;

extern uint8_t *g_img; // the test image (g_base points here)

void bench_init(void); // image, thunk page, fault handler (once)
// Interrupt, queue and port state back to a quiet start, no tick counter, no port site rewritten
// and none to be (portsite_set_off(0) lets them be).
void machine_reset(void);
// The DAC's indexes and palette as they are now.
inline DacState dac_now(void) {
    DacState d;
    dac_save(&d);
    return d;
}

// Host address of an image offset, as the 32-bit value the game's code would hold.
inline uint32_t img_addr(uint32_t off) {
    return (uint32_t)(uintptr_t)(g_img + off);
}
// Game address of an image offset.
inline uint32_t game_addr(uint32_t off) {
    return GAME_BASE + off;
}

// Little machine-code writer.
struct Asm {
    uint8_t *p;
};
Asm asm_at(uint32_t off);
void emit(Asm &a, std::initializer_list<uint8_t> bytes);
void emit32(Asm &a, uint32_t v);

// Runs the code at an image offset as a cdecl function without arguments.
void run_at(uint32_t off);

// Builds a context for the instruction bytes written at image offset off and hands it to
// veh as the exception the instruction raises (access violation for INT, else privileged
// instruction). The stack of the context is a private array.
struct Fault {
    CONTEXT c;
    LONG result;
};
CONTEXT fault_context(uint32_t off);
LONG fault_at(CONTEXT *c, DWORD code);
Fault fault_bytes(uint32_t off, std::initializer_list<uint8_t> bytes, const CONTEXT &start);

// Handlers written into the image: IRQ 0 counts a 32-bit word, IRQ 1 appends the byte
// read from port 0x60 to a list.
constexpr uint32_t H_TIMER_OFF = 0x1000u;
constexpr uint32_t H_KEY_OFF = 0x1040u;
constexpr uint32_t TIMER_COUNT_OFF = 0x2000u;
constexpr uint32_t KEY_COUNT_OFF = 0x2004u;
constexpr uint32_t KEY_LIST_OFF = 0x2010u;
void write_handlers(void);
uint32_t timer_count(void);
std::vector<uint8_t> keys_seen(void);
