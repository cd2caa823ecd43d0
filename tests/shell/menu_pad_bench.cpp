// Timed runs of menu_draw on its fullest tab (Controls, 15 items, a capture message) and of
// pad_poll with two pads whose buttons change at every poll, each printed as a share of the
// 14.3 ms frame of the 70 Hz retrace (goal: at most 2 % each).
#include "shell/pad.h"
#include "base/config.h"
#include "shell/menu.h"
#include "shell/menu_private.h"
#include <chrono>
#include <stdio.h>
#include <string.h>

static int s_poll;
static int xi(int slot, XiRaw *o) {
    if (slot > 1) return 0;
    static const uint16_t seq[4] = {PAD_X, PAD_X | PAD_UP, PAD_A | PAD_LEFT, 0};
    o->buttons = seq[(s_poll + slot) & 3];
    o->rt = (s_poll & 4) ? 255 : 0;
    return 1;
}
static void put(uint8_t) {}
static uint32_t ticks(void) {
    return (uint32_t)s_poll;
}
static long frames(void) {
    return s_poll;
}

template <class F> static double per_call_us(F f, int n) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++) f();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / n;
}

int main() {
    const double frame_us = 1e6 / 70.0;
    g_menu_tab = TAB_CONTROLS;
    g_menu_sel = 3;
    menu_build();
    menu_force_open(1);
    menu_activate(); // capture waiting: the longest footer and a "press a button..." value
    double draw = per_call_us(menu_redraw, 2000);

    static uint8_t scan[128], ext[128], k1[10] = {0x65, 0x6A, 0x67, 0x68, 0x1E, 0x1F, 0x20, 0x2C, 0x2D, 0x2E},
                                        k2[10] = {0x48, 0x50, 0x4B, 0x4D, 0x17, 0x18, 0x19, 0x25, 0x26, 0x27};
    for (int i = 1; i <= 0x58; i++) scan[i] = (uint8_t)i;
    for (int i = 0; i < 14; i++) ext[0x40 + i] = (uint8_t)(0x60 + i);
    menu_force_open(0);
    g_menu_capture = -1;
    fakepad_init("");
    g_pad_host = {put, ticks, frames, {k1, k2}, scan, ext};
    g_pad_src = {};
    g_pad_src.xi_read = xi;
    double poll = per_call_us(
        [] {
            s_poll++;
            pad_poll();
        },
        200000);
    printf("menu_draw, Controls tab with a capture waiting: %.1f us, %.2f %% of the 14.3 ms frame\n", draw,
           100.0 * draw / frame_us);
    printf("pad_poll, two pads changing every poll: %.3f us, %.4f %% of the 14.3 ms frame\n", poll,
           100.0 * poll / frame_us);
    return 0;
}
