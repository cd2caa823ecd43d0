// The GDI presenter's Windows side: colour table, bars, our own scaling and the copy to the window.
#include "video/gdi.h"
#include "loader/shared.h"
#include "options/config.h"
#include "options/menu.h"
#include "video/compose.h"
#include "video/frame.h"
#include "video/view.h"

// The picture is scaled here, not by GDI: expanded to 32 bits (the menu composed over it while
// it is open), scaled by nearest neighbour into a DIB section of the view rectangle's size and
// copied to the window 1:1. StretchDIBits from the 8-bit picture and its colour table does
// the same work several times slower under Wine (a fresh conversion buffer every call). The
// DIB section lives from frame to frame and is made again when the view's size changes.
static uint32_t s_src[320 * 200];
static uint32_t s_comp[OVL_W * OVL_H];
static struct {
    HDC dc;
    HBITMAP bmp, old;
    uint32_t *bits;
    int w, h;
} s_view;

// The view-sized DIB section in its memory device context; 0 when GDI cannot make it.
static int view_surface(int w, int h) {
    if (s_view.bits && s_view.w == w && s_view.h == h) return 1;
    if (w > SCALE_MAX || h > SCALE_MAX) return 0;
    if (s_view.dc) {
        SelectObject(s_view.dc, s_view.old);
        DeleteObject(s_view.bmp);
        DeleteDC(s_view.dc);
        s_view = {};
    }
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = NULL;
    HDC dc = CreateCompatibleDC(NULL);
    HBITMAP bmp = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, NULL, 0) : NULL;
    if (!bmp || !bits) {
        if (bmp) DeleteObject(bmp);
        if (dc) DeleteDC(dc);
        return 0;
    }
    s_view = {dc, bmp, (HBITMAP)SelectObject(dc, bmp), (uint32_t *)bits, w, h};
    return 1;
}

// The 32-bit source (sw x sh) stretched by GDI: what is left when no DIB section can be made.
static void stretch_fallback(HDC dc, const ViewRect &v, const uint32_t *src, int sw, int sh) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = sw;
    bi.bmiHeader.biHeight = -sh;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, v.x, v.y, v.w, v.h, 0, 0, sw, sh, src, &bi, DIB_RGB_COLORS, SRCCOPY);
}

void gdi_draw(HDC dc, int W, int H, const GdiSource *src) {
    static uint8_t table[256][4];
    colour_table(src->pal, table);
    ViewRect v = view_rect(W, H, src->aspect);
    ViewRect bars[4];
    int nb = view_bars(W, H, v, bars);
    HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
    for (int i = 0; i < nb; i++) {
        RECT r = {bars[i].x, bars[i].y, bars[i].x + bars[i].w, bars[i].y + bars[i].h};
        FillRect(dc, &r, black);
    }
    if (v.w <= 0 || v.h <= 0) return;

    const uint32_t *pic = s_src;
    int sw = 320, sh = 200;
    if (src->menu_open) {
        compose_menu(src->vga, table, src->ovl, s_comp);
        pic = s_comp, sw = OVL_W, sh = OVL_H;
    } else {
        expand_frame(src->vga, table, s_src);
    }
    if (!view_surface(v.w, v.h)) {
        stretch_fallback(dc, v, pic, sw, sh);
        return;
    }
    GdiFlush(); // the last copy out of the section is done before it is written again
    scale_nearest(pic, sw, sh, s_view.bits, v.w, v.h);
    BitBlt(dc, v.x, v.y, v.w, v.h, s_view.dc, 0, 0, SRCCOPY);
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
