// The GDI presenter: the 320x200 picture stretched (nearest neighbour) into the view
// rectangle, black bars around it, and while the menu is open the Overlay composed over the
// doubled picture. A present redraws only the rows that changed since the last one when
// nothing else did. UI thread only.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "video/compose.h"
#include "video/view.h"

// What one GDI frame shows.
struct GdiSource {
    const uint8_t *vga;      // 320x200 palette indices
    const uint8_t (*pal)[3]; // 256 6-bit DAC entries
    const uint8_t *ovl;      // 640x400 RGBA overlay
    int menu_open;
    int aspect; // aspect mode of the view rectangle
};

// What a drawing surface shows after gdi_present: the source it was last drawn from whole or in
// part, and the geometry it was drawn with. valid = 0 makes the next present whole.
struct GdiShown {
    int valid;
    int W, H, aspect, menu_open;
    ViewRect v;
    uint8_t vga[320 * 200];
    uint8_t pal[256][3];
    uint8_t ovl[OVL_W * OVL_H * 4]; // kept while the menu is open
};

// One whole frame into a W x H area of dc: bars, picture, overlay.
void gdi_draw(HDC dc, int W, int H, const GdiSource *src);
// One frame into a W x H area of dc, which shows what shown says: when the size, aspect,
// palette, menu state and overlay are those of the last present, only the destination rows
// over changed source rows are drawn (none when the picture is the same); otherwise the whole
// frame. shown is brought up to date.
void gdi_present(HDC dc, int W, int H, const GdiSource *src, GdiShown *shown);

struct FrameSnap;
// One frame into the window's client area: the picture f with the Overlay (when ovl_shown) and
// the aspect setting, drawn with gdi_present; whole for another window or after 250 ms without
// one.
void gdi_frame(HWND wnd, const FrameSnap *f);
// The window's next gdi_frame draws it whole (Windows asked for a part of it to be repainted).
void gdi_repaint(void);
