// The GDI presenter's Windows side: colour table, bars and StretchDIBits.
#include "video/gdi.h"
#include "loader/shared.h"
#include "options/config.h"
#include "options/menu.h"
#include "video/compose.h"
#include "video/frame.h"
#include "video/view.h"

// The 8-bit description of the IndexedFrame with its colour table, and the 32-bit one of
// the composed menu picture; rebuilt before each use.
static struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[256];
} s_bmi8;
static BITMAPINFO s_bmi32;
static uint32_t s_comp[OVL_W * OVL_H];

void gdi_draw(HDC dc, int W, int H, const GdiSource *src) {
    static uint8_t table[256][4];
    colour_table(src->pal, table);
    s_bmi8.h = {};
    s_bmi8.h.biSize = sizeof(BITMAPINFOHEADER);
    s_bmi8.h.biWidth = 320;
    s_bmi8.h.biHeight = -200;
    s_bmi8.h.biPlanes = 1;
    s_bmi8.h.biBitCount = 8;
    s_bmi8.h.biCompression = BI_RGB;
    s_bmi8.h.biClrUsed = 256;
    for (int i = 0; i < 256; i++) s_bmi8.colours[i] = {table[i][0], table[i][1], table[i][2], 0};

    ViewRect v = view_rect(W, H, src->aspect);
    SetStretchBltMode(dc, COLORONCOLOR);
    ViewRect bars[4];
    int nb = view_bars(W, H, v, bars);
    HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
    for (int i = 0; i < nb; i++) {
        RECT r = {bars[i].x, bars[i].y, bars[i].x + bars[i].w, bars[i].y + bars[i].h};
        FillRect(dc, &r, black);
    }
    if (v.w <= 0 || v.h <= 0) return;

    if (!src->menu_open) {
        StretchDIBits(dc, v.x, v.y, v.w, v.h, 0, 0, 320, 200, src->vga, (const BITMAPINFO *)&s_bmi8,
                      DIB_RGB_COLORS, SRCCOPY);
        return;
    }
    compose_menu(src->vga, table, src->ovl, s_comp);
    s_bmi32.bmiHeader = {};
    s_bmi32.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    s_bmi32.bmiHeader.biWidth = OVL_W;
    s_bmi32.bmiHeader.biHeight = -OVL_H;
    s_bmi32.bmiHeader.biPlanes = 1;
    s_bmi32.bmiHeader.biBitCount = 32;
    s_bmi32.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc, v.x, v.y, v.w, v.h, 0, 0, OVL_W, OVL_H, s_comp, &s_bmi32, DIB_RGB_COLORS, SRCCOPY);
}

void gdi_frame(HWND wnd, const FrameSnap *f) {
    RECT rc;
    if (!GetClientRect(wnd, &rc)) return;
    HDC dc = GetDC(wnd);
    if (!dc) return;
    GdiSource src = {f->vga, f->pal, g_ovl, g_menu_open != 0, g_vid[VID_ASPECT]};
    gdi_draw(dc, rc.right - rc.left, rc.bottom - rc.top, &src);
    ReleaseDC(wnd, dc);
}
