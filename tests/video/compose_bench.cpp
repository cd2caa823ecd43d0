// Timed: the colour table plus one menu composition (640x400 = 256,000 pixels), the work of
// one GDI frame with the menu open, against the 14.3 ms frame budget of 70 Hz.
#include "video/compose.h"
#include <chrono>
#include <stdio.h>
#include <vector>

int main() {
    std::vector<uint8_t> vga(64000), ovl(OVL_W * OVL_H * 4);
    std::vector<uint32_t> comp(OVL_W * OVL_H);
    uint8_t pal[256][3], table[256][4];
    for (int i = 0; i < 64000; i++) vga[i] = (uint8_t)(i * 13 + i / 320);
    for (int i = 0; i < 256; i++) pal[i][0] = (uint8_t)(i & 63), pal[i][1] = (uint8_t)(i >> 2), pal[i][2] = 7;
    for (size_t i = 0; i < ovl.size(); i++) ovl[i] = (uint8_t)(i * 31);
    const int runs = 300;
    uint32_t sink = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < runs; r++) {
        pal[r & 255][0] ^= 1; // a palette change between frames, as in a fade
        colour_table(pal, table);
        compose_menu(vga.data(), table, ovl.data(), comp.data());
        sink += comp[r * 997 % comp.size()];
    }
    auto t1 = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(t1 - t0).count() / runs;
    printf("menu composition (colour table + 256,000 pixels): %.3f ms per frame, %.1f%% of the 14.3 ms frame "
           "budget (%d runs, check %08x)\n",
           ms, ms / 14.3 * 100.0, runs, sink);
    return 0;
}
