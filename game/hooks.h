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

// Hooks the routine at game_addr (none in this build: 0, nothing done) with handler, unless
// ZDRX_SKIPHOOK lists the name; logs the hook ("hook NAME 0x... -> ...") or the skip.
void hook(uint32_t game_addr, void (*handler)(HookRegs *), const char *name);
// Hooks placed so far.
int hook_count(void);

// The thunk page: hook stubs from its start, the machine's part at 60,000.
constexpr uint32_t THUNK_PAGE_SIZE = 65536;
int thunks_init(void);     // allocates the page (once); 0 when it cannot
uint8_t *thunk_page(void); // the page, none before thunks_init
