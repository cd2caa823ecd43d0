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
// 1 choice, 2 percentage, 3 gamepad button, 4 action).
struct HdMenuItem {
    int type;
    const char *label;
    const char *value; // empty when the item has none
};
struct HdMenu {
    const HdMenuItem *items;
    int nitems, sel, tab;
    int *top;            // first visible item, kept so that the selection stays visible
    const char *msg;     // status line, empty when none
    const char *version; // the game build's name, null when none is selected
    const char *title, *tabs[6], *help, *game_fmt; // game_fmt: "Game %s"
};

// Where the menu goes in a W x H back buffer.
struct HdGeom {
    double k;
    int pw, ph, px, py;
};
HdGeom hd_geom(int W, int H);
// Draws the whole menu into s (zeroed beforehand) with ops.
void hd_menu_render(HdSurface *s, const HdMenu *m, const HdTextOps *ops);

// ---------------------------------------------------------------- Windows side (hdtext_win32.cpp)

// Embedded fonts registered for this process when the menu first drew; -1 until it tries.
extern int g_fonts_ok;
// The start-up check of the embedded fonts (resources 101 and 102 of module mod, null for the
// program): present, whole TrueType files, family names "Anton" and "Barlow Semi Condensed
// SemiBold". 1 when both hold; otherwise a log line names the font and the fault, and the
// options menu stays the 640x400 Overlay for the run. UI thread.
int hd_fonts_check(void *mod);
// The GDI text engine measuring in the memory device context dc: fonts by face (title: "Anton",
// text: "Barlow Semi Condensed SemiBold") and character height, antialiased, weight 400.
HdTextOps hd_gdi_ops(void *dc);
// The menu step of a Direct3D frame (menu open, ZDRX_OLDMENU not set): the back-buffer-sized
// texture (re)made, the picture rendered and uploaded when the menu changed. 1 when
// g_s_menu_hd holds the menu picture and is to be bound; 0 when the Overlay must show instead
// (fonts unusable, no texture, no picture yet).
int hd_menu_step(void);
// Test seam: while view (a shader-resource view of a back-buffer-sized picture) is set, the
// menu step binds it instead of its own rendered texture; none gives the rendering back.
void hd_menu_test_view(void *view);
