// Timed: one GDI frame into a 960x720 (the default window) and a 1920x1080 surface, drawn
// whole with the menu closed and open (256,000-pixel composition), and as the window's presents
// go: the stand-in's band of 24 rows changed, and every row changed; against the 14.3 ms frame
// budget of 70 Hz.
#include <windows.h>
#include "base/config.h"
#include "video/compose.h"
#include "video/gdi_win32.h"
#include <stdio.h>
#include <vector>

static double now_ms(void) {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return c.QuadPart * 1000.0 / f.QuadPart;
}

// Average time of one gdi_draw into a W x H 32-bit surface or, with pictures, of one
// gdi_present of pictures[0] and pictures[1] in turn.
static double frame_ms(int W, int H, const GdiSource *src, int runs,
                       const uint8_t *const *pictures = nullptr) {
    static GdiShown shown;
    shown.valid = 0;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = W;
    bi.bmiHeader.biHeight = -H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(NULL);
    void *bits;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    gdi_draw(dc, W, H, src); // warm-up
    GdiSource each = *src;
    if (pictures) gdi_present(dc, W, H, &each, &shown);
    GdiFlush();
    double t0 = now_ms();
    for (int r = 0; r < runs; r++) {
        if (!pictures) {
            gdi_draw(dc, W, H, src);
            continue;
        }
        each.vga = pictures[(r + 1) & 1];
        gdi_present(dc, W, H, &each, &shown);
    }
    GdiFlush();
    double ms = (now_ms() - t0) / runs;
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return ms;
}

int main() {
    std::vector<uint8_t> vga(64000), ovl(OVL_W * OVL_H * 4);
    uint8_t pal[256][3];
    for (int i = 0; i < 64000; i++) vga[i] = (uint8_t)(i * 13 + i / 320);
    for (int i = 0; i < 256; i++) pal[i][0] = (uint8_t)(i & 63), pal[i][1] = (uint8_t)(i >> 2), pal[i][2] = 7;
    for (size_t i = 0; i < ovl.size(); i++) ovl[i] = (uint8_t)(i * 31);
    g_game_size = 100;
    // The stand-in's frames: its rows 176 to 199 differ from one picture to the next.
    std::vector<uint8_t> band = vga, all(64000);
    for (int i = 176 * 320; i < 64000; i++) band[i] ^= 0x55;
    for (int i = 0; i < 64000; i++) all[i] = (uint8_t)(vga[i] + 1);
    const uint8_t *band_pair[2] = {vga.data(), band.data()}, *all_pair[2] = {vga.data(), all.data()};
    const int sizes[2][2] = {{960, 720}, {1920, 1080}}, runs = 100;
    for (const auto &sz : sizes) {
        GdiSource src = {vga.data(), pal, ovl.data(), 0, 0};
        double ms = frame_ms(sz[0], sz[1], &src, runs, band_pair);
        printf("GDI present %dx%d, one band changed (rows 176-199): %.3f ms per frame, %.1f%% of the 14.3 ms "
               "frame budget (%d runs)\n",
               sz[0], sz[1], ms, ms / 14.3 * 100.0, runs);
        ms = frame_ms(sz[0], sz[1], &src, runs, all_pair);
        printf(
            "GDI present %dx%d, whole picture changed: %.3f ms per frame, %.1f%% of the 14.3 ms frame budget "
            "(%d runs)\n",
            sz[0], sz[1], ms, ms / 14.3 * 100.0, runs);
        // The menu open over the frozen game, neither changing: the present compares and draws nothing.
        const uint8_t *same[2] = {vga.data(), vga.data()};
        src.menu_open = 1;
        ms = frame_ms(sz[0], sz[1], &src, runs, same);
        printf("GDI present %dx%d, menu open, nothing changed: %.3f ms per frame (%d runs)\n", sz[0], sz[1],
               ms, runs);
    }
    for (const auto &sz : sizes)
        for (int menu = 0; menu < 2; menu++) {
            GdiSource src = {vga.data(), pal, ovl.data(), menu, 0};
            double ms = frame_ms(sz[0], sz[1], &src, runs);
            printf(
                "GDI frame %dx%d, menu %s: %.3f ms per frame, %.1f%% of the 14.3 ms frame budget (%d runs)\n",
                sz[0], sz[1], menu ? "open (256,000-pixel composition)" : "closed", ms, ms / 14.3 * 100.0,
                runs);
        }
    return 0;
}
