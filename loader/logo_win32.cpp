// Skipping the opening logo films: the game's film player is replaced by a handler that runs
// only the player's own set-up and clean-up routines, found by a short search of its code.
#include "loader/loader_win32.h"
#include <string.h>

// The film player's set-up and clean-up routines, found once at start-up.
static uint32_t s_fmv_open, s_fmv_close;

static void h_skip_fmv(HookRegs *r);

static uint32_t call_target(uint32_t x) {
    int32_t d;
    memcpy(&d, GA(x + 1), 4);
    return x + 5 + (uint32_t)d;
}

void logo_skip(void) {
    static const uint8_t epilogue[5] = {0x5F, 0x5E, 0x5B, 0x5D, 0xC3};
    uint32_t f = V->play_fmv;
    s_fmv_open = s_fmv_close = 0;
    for (uint32_t x = f + 6; x < f + 48; x++)
        if (*GA(x) == 0xE8) {
            s_fmv_open = call_target(x);
            break;
        }
    for (uint32_t x = f + 64; x < f + 320; x++)
        if (*GA(x) == 0xE8 && memcmp(GA(x + 5), epilogue, 5) == 0) {
            s_fmv_close = call_target(x);
            break;
        }
    lg("logos: film setup 0x%x, cleanup 0x%x", s_fmv_open, s_fmv_close);
    if (s_fmv_open && s_fmv_close) hook(f, h_skip_fmv, "play_fmv (logos skipped)");
}

// The hooked film player: the two routines, the film's end time as the game keeps it, a line.
static void h_skip_fmv(HookRegs *r) {
    ((void (*)(void))(void *)GA(s_fmv_open))();
    ((void (*)(void))(void *)GA(s_fmv_close))();
    uint32_t t;
    memcpy(&t, GA(V->tick_var), 4);
    memcpy(GA(V->tick_var + 12), &t, 4);
    const char *name = (const char *)(uintptr_t)hook_arg(r, 1);
    lg("logo skipped: %s", name ? name : "");
}
