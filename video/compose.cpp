// Colour table and menu composition of the GDI presenter, plain integer arithmetic.
#include "video/compose.h"
#include <string.h>

uint8_t g_ovl[OVL_W * OVL_H * 4];
volatile long g_ovl_dirty;

void colour_table(const uint8_t pal[256][3], uint8_t out[256][4]) {
    for (int i = 0; i < 256; i++) {
        out[i][0] = (uint8_t)((pal[i][2] & 0x3F) * 255 / 63);
        out[i][1] = (uint8_t)((pal[i][1] & 0x3F) * 255 / 63);
        out[i][2] = (uint8_t)((pal[i][0] & 0x3F) * 255 / 63);
        out[i][3] = 0;
    }
}

// x / 255 for 0 <= x <= 255 * 255, exactly, without a division.
static inline uint32_t div255(uint32_t x) {
    return (x * 257 + 257) >> 16;
}

void compose_menu(const uint8_t *vga, const uint8_t table[256][4], const uint8_t *ovl, uint32_t *comp) {
    uint32_t t[256];
    memcpy(t, table, sizeof t);
    for (int cy = 0; cy < OVL_H; cy++) {
        const uint8_t *src = vga + (cy >> 1) * 320;
        const uint8_t *o = ovl + cy * OVL_W * 4;
        uint32_t *d = comp + cy * OVL_W;
        for (int cx = 0; cx < OVL_W; cx++, o += 4) {
            uint32_t c = t[src[cx >> 1]];
            unsigned a = o[3];
            if (a == 0) { // the menu's surface is mostly clear or opaque
                d[cx] = c;
                continue;
            }
            uint32_t ov = (uint32_t)o[2] | (uint32_t)o[1] << 8 | (uint32_t)o[0] << 16;
            if (a == 255) {
                d[cx] = ov;
                continue;
            }
            unsigned n = 255 - a;
            d[cx] = div255(o[2] * a + (c & 0xFF) * n) | div255(o[1] * a + (c >> 8 & 0xFF) * n) << 8 |
                    div255(o[0] * a + (c >> 16 & 0xFF) * n) << 16;
        }
    }
}

void expand_frame(const uint8_t *vga, const uint8_t table[256][4], uint32_t *out) {
    uint32_t t[256];
    memcpy(t, table, sizeof t);
    for (int i = 0; i < 320 * 200; i++) out[i] = t[vga[i]];
}

void scale_nearest(const uint32_t *src, int sw, int sh, uint32_t *dst, int dw, int dh) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || dw > SCALE_MAX || dh > SCALE_MAX) return;
    // The source column of each destination column, kept while the sizes stay the same.
    static int cols[SCALE_MAX], cols_sw, cols_dw;
    if (cols_sw != sw || cols_dw != dw) {
        for (int x = 0; x < dw; x++) cols[x] = (int)((2LL * x + 1) * sw / (2LL * dw));
        cols_sw = sw, cols_dw = dw;
    }
    // Enlarged by a whole factor across (the usual 960 or 1280 of 320): each source pixel k times.
    int k = dw % sw == 0 ? dw / sw : 0;
    int prev = -1;
    for (int y = 0; y < dh; y++) {
        int sy = (int)((2LL * y + 1) * sh / (2LL * dh));
        uint32_t *d = dst + (size_t)y * dw;
        if (sy == prev) {
            memcpy(d, d - dw, (size_t)dw * 4);
            continue;
        }
        const uint32_t *s = src + (size_t)sy * sw;
        if (k == 3)
            for (int x = 0; x < sw; x++, d += 3) d[0] = d[1] = d[2] = s[x];
        else if (k == 2 || k == 4)
            for (int x = 0; x < sw; x++, d += k)
                for (int i = 0; i < k; i++) d[i] = s[x];
        else
            for (int x = 0; x < dw; x++) d[x] = s[cols[x]];
        prev = sy;
    }
}
