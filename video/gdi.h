// The GDI presenter: the 320x200 picture stretched (nearest neighbour) into the view
// rectangle, black bars around it, and while the menu is open the Overlay composed over the
// doubled picture. UI thread only.
#pragma once
#include <windows.h>
#include <stdint.h>

// What one GDI frame shows.
struct GdiSource {
    const uint8_t *vga;      // 320x200 palette indices
    const uint8_t (*pal)[3]; // 256 6-bit DAC entries
    const uint8_t *ovl;      // 640x400 RGBA overlay
    int menu_open;
    int aspect; // aspect mode of the view rectangle
};

// One frame into a W x H area of dc.
void gdi_draw(HDC dc, int W, int H, const GdiSource *src);
struct FrameSnap;
// One frame into the window's client area: the picture f with g_ovl, g_menu_open and the
// aspect setting.
void gdi_frame(HWND wnd, const FrameSnap *f);
