// Colour table and menu composition of the GDI presenter, plain integer arithmetic.
#include "video/compose.h"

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

void compose_menu(const uint8_t *vga, const uint8_t table[256][4], const uint8_t *ovl, uint32_t *comp) {
    for (int cy = 0; cy < OVL_H; cy++) {
        const uint8_t *src = vga + (cy >> 1) * 320;
        const uint8_t *o = ovl + cy * OVL_W * 4;
        uint8_t *d = (uint8_t *)(comp + cy * OVL_W);
        for (int cx = 0; cx < OVL_W; cx++, o += 4, d += 4) {
            const uint8_t *c = table[src[cx >> 1]];
            unsigned a = o[3], n = 255 - a;
            d[0] = (uint8_t)((o[2] * a + c[0] * n) / 255);
            d[1] = (uint8_t)((o[1] * a + c[1] * n) / 255);
            d[2] = (uint8_t)((o[0] * a + c[2] * n) / 255);
            d[3] = 0;
        }
    }
}
