// The high-resolution menu picture: straight-alpha compositing into a back-buffer-sized RGBA
// surface, the two text looks (plain, and the arcade title with shadow, outline and a
// gold-to-red gradient) from a text's coverage bitmap, the upper-casing of tab labels, and the
// layout of the whole menu. Portable: text is measured and rasterised by the caller's
// HdTextOps (GDI TrueType on Windows, a fixed-width fake in the tests).
#pragma once
#include <stdint.h>

struct HdSurface {
    uint8_t *px; // w x h pixels of red, green, blue, alpha (straight alpha)
    int w, h;
    void *dc; // the measuring context of the text engine
};

// Source-over compositing of one straight-alpha pixel; nothing outside the surface or for a <= 0.
void hd_put(HdSurface *s, int x, int y, int r, int g, int b, int a);
// Upper-case copy (at most 62 bytes and a terminator): ASCII letters and the Latin-1 small
// letters of UTF-8 (0xC3 0xA0..0xBE except 0xB7).
void hd_upper(char *out, const char *text);
// The title gradient at u (0 top of the letters' body, 1 bottom) as 0xRRGGBB.
uint32_t hd_gradient(double u);
// Composites a text from its coverage bitmap cov (cw x ch bytes, 0..255) of a text measured
// cy pixels high and drawn at (m + 1, m + 1) in it, with margin m, so that the text cell's
// top-left lands on (x, y). Style 0: plain in (r, g, b); style 1: the title look.
void hd_cover(HdSurface *s, const uint8_t *cov, int cw, int ch, int cy, int m, int x, int y, int style, int r,
              int g, int b);
// The margin of a style: 1 for plain text, cy / 14 + 2 for the title look.
int hd_margin(int style, int cy);

// The text engine.
struct HdTextOps {
    void *ctx;
    void *(*font)(void *ctx, int title_face, int height); // none on failure
    void (*font_free)(void *ctx, void *font);
    int (*width)(void *ctx, void *font, const char *text); // 0 for an empty text
    void (*text)(void *ctx, HdSurface *s, void *font, const char *text, int x, int y, int style, int r, int g,
                 int b);
};

// What the menu picture shows, already localised. Item types as the menu model's (0 header,
// 1 choice, 2 percentage, 3 gamepad button, 4 action, 5 save-state slot, 6 replay; 1, 2, 5 and 6
// show their value between arrows).
struct HdMenuItem {
    int type;
    const char *label;
    const char *value; // empty when the item has none
};
// A small picture under the list (a save-state slot of the menu's Game tab): w x h pixels of
// red, green, blue, or none (null) with the word none in a dark box; a text above and below it;
// the chosen one framed in gold.
struct HdPicture {
    const uint8_t *rgb;
    int w, h;
    const char *top, *bottom, *none;
    int chosen;
};
constexpr int HD_TABS = 7; // tab labels; the first null one ends them
struct HdMenu {
    const HdMenuItem *items;
    int nitems, sel, tab;
    int *top;            // first visible item, kept so that the selection stays visible
    const char *msg;     // status line, empty when none
    const char *version; // the game build's name, null when none is selected
    const char *title, *tabs[HD_TABS], *help, *game_fmt; // game_fmt: "Game %s"
    const HdPicture *pics; // shown side by side under the list, npics of them (0: none)
    int npics;
};

// Where the menu goes in a W x H back buffer.
struct HdGeom {
    double k;
    int pw, ph, px, py;
};
HdGeom hd_geom(int W, int H);
// Draws the whole menu into s (zeroed beforehand) with ops.
void hd_menu_render(HdSurface *s, const HdMenu *m, const HdTextOps *ops);

// ---------------------------------------------------------------- the menu's content

// The high-resolution menu shows what its owner (the shell's options menu) says: fill puts the
// menu into m, pointing into storage of the owner's that stays valid until its next call. UI
// thread. None: no high-resolution menu is drawn (the 640x400 Overlay shows instead).
void hd_menu_source(void (*fill)(HdMenu *m));
// Fills m through the source: 0 when none is set.
int hd_menu_fill(HdMenu *m);
// The menu's content changed (its owner says so after every redraw): the next menu step renders
// it again. Set at the start, so that the first step renders.
void hd_menu_changed(void);
// 1 when the content changed since the last call, which clears the mark.
int hd_menu_take_changed(void);
