// Timed: the pixel work of one GDI frame against the 14.3 ms frame budget of 70 Hz: the colour
// table plus one menu composition (640x400 = 256,000 pixels, the menu open), and the picture
// expanded to 32 bits and scaled into the view rectangle of a 960x720 and a 1920x1080 window.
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
    struct {
        int w, h;
    } views[] = {{960, 720}, {1440, 1080}};
    std::vector<uint32_t> src(64000), dst(1440 * 1080);
    for (const auto &v : views) {
        auto s0 = std::chrono::steady_clock::now();
        for (int r = 0; r < runs; r++) {
            vga[r * 211 % vga.size()] ^= 1;
            colour_table(pal, table);
            expand_frame(vga.data(), table, src.data());
            scale_nearest(src.data(), 320, 200, dst.data(), v.w, v.h);
            sink += dst[r * 997 % (v.w * v.h)];
        }
        double sms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count() / runs;
        printf("picture expanded and scaled to %dx%d: %.3f ms per frame, %.1f%% of the budget (check %08x)\n", v.w,
               v.h, sms, sms / 14.3 * 100.0, sink);
    }
    return 0;
}
