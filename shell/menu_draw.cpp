// The options menu drawn into the 640x400 Overlay with the 8x16 bitmap font: veil, panel,
// gold frame, title, game version, tabs, up to 17 item rows with their values, the Game tab's
// four save-state slot cards, footer.
#include "shell/font.h"
#include "shell/menu.h"
#include "base/texts.h"
#include "video/compose.h"
#include "video/hdtext.h"
#include <stdio.h>
#include <string.h>

// Next character of s as a glyph number (-1: a blank); advances s. Bytes 32 to 126 are ASCII;
// a lead byte 0xC0 to 0xDF with a following non-zero byte is one two-byte character; any other
// byte is one blank.
static int next_glyph(const unsigned char *&s) {
    unsigned c = *s++;
    if (c >= 32 && c <= 126) return (int)c - 32;
    if (c >= 0xC0 && c <= 0xDF && *s) {
        unsigned cp = ((c * 64) & 0x7C0) | (*s++ & 0x3F);
        return font_index(cp);
    }
    return -1;
}

int text_w(const char *s) {
    int n = 0;
    for (const unsigned char *p = (const unsigned char *)s; *p;) {
        next_glyph(p);
        n++;
    }
    return 8 * n;
}

void ovl_text(int x, int y, const char *s, uint32_t colour) {
    const unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    uint8_t *ovl = ovl_pixels();
    for (const unsigned char *p = (const unsigned char *)s; *p; x += FONT_W) {
        int gi = next_glyph(p);
        if (gi < 0 || x > OVL_W - 1) continue; // a blank, or past the right edge
        const uint8_t *gl = font_glyph(gi);
        for (int row = 0; row < FONT_H; row++) {
            int py = y + row;
            if (py < 0 || py >= OVL_H) continue;
            for (int col = 0; col < FONT_W; col++) {
                unsigned f = gl[row * FONT_W + col];
                int px = x + col;
                if (!f || px < 0 || px > OVL_W - 1) continue;
                uint8_t *d = &ovl[(py * OVL_W + px) * 4];
                d[0] = (uint8_t)((r * f + d[0] * (255 - f)) / 255);
                d[1] = (uint8_t)((g * f + d[1] * (255 - f)) / 255);
                d[2] = (uint8_t)((b * f + d[2] * (255 - f)) / 255);
                if (f > d[3]) d[3] = (uint8_t)f;
            }
        }
    }
}

static uint32_t rgb(unsigned r, unsigned g, unsigned b) {
    return r | g << 8 | b << 16;
}

// Fills x0..x1, y0..y1 (inclusive) with one colour.
// The first row is laid pixel by pixel and copied into the others.
static void fill(int x0, int y0, int x1, int y1, unsigned r, unsigned g, unsigned b, unsigned a) {
    uint8_t *ovl = ovl_pixels();
    uint8_t *first = &ovl[(y0 * OVL_W + x0) * 4];
    for (int x = x0; x <= x1; x++) {
        uint8_t *d = first + (x - x0) * 4;
        d[0] = (uint8_t)r, d[1] = (uint8_t)g, d[2] = (uint8_t)b, d[3] = (uint8_t)a;
    }
    size_t n = (size_t)(x1 - x0 + 1) * 4;
    for (int y = y0 + 1; y <= y1; y++) memcpy(&ovl[(y * OVL_W + x0) * 4], first, n);
}

static void centred(int y, const char *s, uint32_t colour) {
    ovl_text(60 + (520 - text_w(s)) / 2, y, s, colour);
}

int menu_card_x(int slot) {
    return 65 + (slot - 1) * (MENU_CARD_W + 10);
}

// One slot's card: its number and date above, the picture (or a dark box naming why there is
// none), the time below; the chosen slot framed in gold.
static void slot_card(int slot, int chosen) {
    const StateSlotView *v = menu_slot_view(slot);
    int x = menu_card_x(slot), y = MENU_CARD_Y + 18;
    uint32_t ink = chosen ? rgb(255, 220, 90) : rgb(200, 200, 210);
    if (chosen)
        fill(x - 2, y - 2, x + MENU_CARD_W + 1, y + MENU_CARD_H + 1, 240, 180, 40, 255);
    else
        fill(x - 1, y - 1, x + MENU_CARD_W, y + MENU_CARD_H, 70, 72, 110, 255);
    char top[32], bottom[32];
    const char *none;
    menu_card_texts(slot, top, bottom, sizeof top, &none);
    ovl_text(x, MENU_CARD_Y, top, ink);
    if (!none) {
        uint8_t *ovl = ovl_pixels();
        for (int dy = 0; dy < MENU_CARD_H; dy++)
            for (int dx = 0; dx < MENU_CARD_W; dx++) {
                const uint8_t *c = v->thumb + ((dy * 2 / 3) * STATE_THUMB_W + dx * 2 / 3) * 3;
                uint8_t *d = &ovl[((y + dy) * OVL_W + x + dx) * 4];
                d[0] = c[0], d[1] = c[1], d[2] = c[2], d[3] = 255;
            }
    } else {
        fill(x, y, x + MENU_CARD_W - 1, y + MENU_CARD_H - 1, 24, 26, 50, 255);
        ovl_text(x + (MENU_CARD_W - text_w(none)) / 2, y + (MENU_CARD_H - 16) / 2, none, rgb(150, 150, 175));
    }
    ovl_text(x, y + MENU_CARD_H + 3, bottom, ink);
}

void menu_draw(void) {
    fill(0, 0, OVL_W - 1, OVL_H - 1, 0, 0, 0, 110);
    fill(60, 16, 579, 383, 12, 14, 34, 235);
    fill(60, 16, 579, 17, 240, 180, 40, 255);
    fill(60, 382, 579, 383, 240, 180, 40, 255);
    centred(24, tr(S_MENU_TITLE), rgb(255, 210, 60));

    const char *vname = g_menu_host.version_name ? g_menu_host.version_name() : nullptr;
    if (vname) {
        char v[32], line[64];
        snprintf(v, sizeof v, "%s", vname);
        if (char *sp = strchr(v, ' ')) *sp = 0;
        snprintf(line, sizeof line, tr(S_GAME_VERSION), v);
        ovl_text(568 - text_w(line), 24, line, rgb(150, 160, 190));
    }

    static const int tabs[TAB_COUNT] = {S_TAB_VIDEO,  S_TAB_ARTWORK,  S_TAB_AUDIO, S_TAB_GAME,
                                        S_TAB_CHEATS, S_TAB_CONTROLS, S_TAB_SYSTEM};
    int total = 16 * (TAB_COUNT - 1);
    for (int t : tabs) total += text_w(tr(t));
    int cur = g_menu_tab > TAB_CONTROLS ? TAB_SYSTEM : g_menu_tab;
    for (int i = 0, x = 60 + (520 - total) / 2; i < TAB_COUNT; i++) {
        const char *s = tr(tabs[i]);
        int w = text_w(s);
        if (i == cur) {
            fill(x - 4, 45, x + w + 3, 62, 60, 70, 140, 255);
            ovl_text(x, 46, s, rgb(255, 210, 60));
        } else
            ovl_text(x, 46, s, rgb(150, 150, 175));
        x += w + 16;
    }

    if (g_menu_top >= g_menu_sel) g_menu_top = g_menu_sel - 1;
    if (g_menu_sel >= g_menu_top + MENU_ROWS) g_menu_top = g_menu_sel - (MENU_ROWS - 1);
    if (g_menu_top < 0) g_menu_top = 0;
    for (int k = 0; k < MENU_ROWS && g_menu_top + k < g_nitems; k++) {
        int i = g_menu_top + k, y = 72 + 17 * k;
        const MenuItem *it = &g_items[i];
        if (it->type == MI_HEADER) {
            ovl_text(76, y, it->label, rgb(110, 170, 255));
            continue;
        }
        int sel = i == g_menu_sel;
        if (sel) {
            fill(68, y - 1, 571, y + 15, 60, 70, 140, 255);
            ovl_text(92, y, it->label, rgb(255, 255, 255));
        } else
            ovl_text(92, y, it->label, rgb(200, 200, 210));
        char value[96], shown[104];
        menu_value(it, value, sizeof value);
        if (value[0]) {
            if (it->type == MI_CHOICE || it->type == MI_PERCENT || it->type == MI_SLOT ||
                it->type == MI_REPLAY)
                snprintf(shown, sizeof shown, "< %s >", value);
            else
                snprintf(shown, sizeof shown, "%s", value);
            ovl_text(556 - text_w(shown), y, shown, sel ? rgb(255, 220, 90) : rgb(230, 190, 80));
        }
    }

    if (g_menu_tab == TAB_GAME)
        for (int slot = 1; slot <= STATE_SLOTS; slot++) slot_card(slot, slot == menu_state_slot());

    centred(362, menu_message()[0] ? menu_message() : tr(S_MENU_FOOTER), rgb(170, 170, 190));
    ovl_changed();
    hd_menu_changed();
}
