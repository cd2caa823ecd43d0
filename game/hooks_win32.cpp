// Code hooks: the first five bytes of a game routine become a jump to a register-saving
// stub in the thunk page, which calls a loader handler with the game's registers.
#include "game/hooks.h"
#include "base/log_win32.h"
#include "machine/guest.h"
#include "machine/machine_win32.h"
#include <stdlib.h>
#include <string.h>
#include "base/switches.h"
#include <windows.h>

// The page and the stubs written into it, on the start-up thread (hooks are placed before the
// game runs).
static uint8_t *s_thunks;
static int s_nthunks;

int hook_count(void) {
    return s_nthunks;
}

uint8_t *thunk_page(void) {
    return s_thunks;
}

int thunks_init(void) {
    if (s_thunks) return 1;
    // From the top of the address space, so that 0x100000 stays free for the game image.
    s_thunks = (uint8_t *)VirtualAlloc(NULL, THUNK_PAGE_SIZE, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN,
                                       PAGE_EXECUTE_READWRITE);
    if (!s_thunks) return 0;
    s_nthunks = 0;
    irq_thunks_write(s_thunks);
    return 1;
}

// Is name a whole item of the comma-separated list?
static int list_has(const char *list, const char *name) {
    size_t n = strlen(name);
    for (const char *p = list; (p = strstr(p, name)) != NULL; p++) {
        int start_ok = (p == list) || p[-1] == ',';
        int end_ok = p[n] == 0 || p[n] == ',';
        if (start_ok && end_ok) return 1;
    }
    return 0;
}

void hook(uint32_t a, void (*handler)(HookRegs *), const char *name) {
    if (!a) return; // the routine does not exist in this build
    const char *skip = switch_text(Sw::SKIPHOOK);
    if (skip && list_has(skip, name)) {
        lg("hook %s skipped", name);
        return;
    }
    uint8_t *s = s_thunks + 32 * s_nthunks++;
    int32_t d = (int32_t)((uintptr_t)handler - ((uintptr_t)s + 8));
    static const uint8_t head[] = {0x60, 0x9C, 0x54, 0xE8};
    static const uint8_t tail[] = {0x83, 0xC4, 0x04, 0x9D, 0x61, 0xC3};
    memcpy(s, head, 4);
    memcpy(s + 4, &d, 4);
    memcpy(s + 8, tail, 6);
    uint8_t *p = GA(a);
    DWORD old;
    VirtualProtect(p, 5, PAGE_EXECUTE_READWRITE, &old);
    int32_t j = (int32_t)((uintptr_t)s - ((uintptr_t)p + 5));
    p[0] = 0xE9;
    memcpy(p + 1, &j, 4);
    FlushInstructionCache(GetCurrentProcess(), p, 5);
    lg("hook %-22s 0x%06x -> %p", name, a, (void *)handler);
}
