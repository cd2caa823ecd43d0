// Code hooks: a game routine's first five bytes become a jump to a stub in the thunk page, which
// calls a loader handler with the game's registers.
#pragma once
#include <stdint.h>

// Register block a hook stub hands to its handler, in address order.
struct HookRegs {
    uint32_t eflags, edi, esi, ebp, esp, ebx, edx, ecx, eax;
};
// Stack argument i (1 = first) of the hooked routine.
inline uint32_t hook_arg(const HookRegs *r, int i) {
    return *(const uint32_t *)(uintptr_t)(r->esp + 4u * i);
}

void hook(uint32_t game_addr, void (*handler)(HookRegs *), const char *name);

// The thunk page: hook stubs from its start, the machine's part at 60,000.
#define THUNK_PAGE_SIZE 65536
extern uint8_t *g_thunks;
extern int g_nthunks;
int thunks_init(void); // allocates the page
