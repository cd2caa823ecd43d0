// The GDI presenter's Windows side: colour table, bars, our own scaling and the copy to the window.
#include "video/gdi_win32.h"
#include <windows.h>
#include "base/config.h"
#include "video/compose.h"
#include "video/dib_win32.h"
#include "video/frame.h"
#include "video/view.h"
#include <string.h>

// The picture is scaled here, not by GDI: expanded to 32 bits (the menu composed over it while
// it is open), scaled by nearest neighbour into a DIB section of the view rectangle's size and
// copied to the window 1:1. StretchDIBits from the 8-bit picture and its colour table does
// the same work several times slower under Wine (a fresh conversion buffer every call). The
// DIB section lives from frame to frame and is made again when the view's size changes. While
// size, palette and menu stay the same, a present scales and copies only the rows over changed
// game rows: the stand-in, like most game screens, changes a band of rows per frame.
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
    BITMAPINFO bi = dib32_info(w, h);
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
    BITMAPINFO bi = dib32_info(sw, sh);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, v.x, v.y, v.w, v.h, 0, 0, sw, sh, src, &bi, DIB_RGB_COLORS, SRCCOPY);
}

// Bands of changed rows redrawn at most per present, and the unchanged rows between two
// changed ones that are drawn along rather than starting another band (each band is one more
// copy to the window).
constexpr int BANDS_MAX = 4;
constexpr int BAND_GAP = 8;

static uint8_t s_table[256][4]; // the colour table of the palette last drawn with

// Destination rows [y0, y1) of the view from the source picture pic (sw x sh) into the
// section, then to dc; the section has the view's size.
static void draw_rows(HDC dc, const ViewRect &v, const uint32_t *pic, int sw, int sh, int y0, int y1) {
    GdiFlush(); // the last copy out of the section is done before it is written again
    scale_nearest_rows(pic, sw, sh, s_view.bits, v.w, v.h, y0, y1);
    BitBlt(dc, v.x, v.y + y0, v.w, y1 - y0, s_view.dc, 0, y0, SRCCOPY);
}

// The whole frame; shown (when given) records it.
static void draw_whole(HDC dc, int W, int H, const GdiSource *src, GdiShown *shown) {
    if (shown) shown->valid = 0;
    colour_table(src->pal, s_table);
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
        compose_menu(src->vga, s_table, src->ovl, s_comp);
        pic = s_comp, sw = OVL_W, sh = OVL_H;
    } else {
        expand_frame(src->vga, s_table, s_src);
    }
    if (!view_surface(v.w, v.h)) {
        stretch_fallback(dc, v, pic, sw, sh);
        return; // drawn whole again next time
    }
    draw_rows(dc, v, pic, sw, sh, 0, v.h);
    if (!shown) return;
    shown->W = W, shown->H = H, shown->v = v;
    shown->aspect = src->aspect, shown->menu_open = src->menu_open;
    memcpy(shown->vga, src->vga, sizeof shown->vga);
    memcpy(shown->pal, src->pal, sizeof shown->pal);
    if (src->menu_open) memcpy(shown->ovl, src->ovl, sizeof shown->ovl);
    shown->valid = 1;
}

void gdi_draw(HDC dc, int W, int H, const GdiSource *src) {
    draw_whole(dc, W, H, src, NULL);
}

void gdi_present(HDC dc, int W, int H, const GdiSource *src, GdiShown *shown) {
    // Anything but the picture's indices changed: the whole frame. With the menu open the game
    // stands still; a change of its picture there is drawn whole too.
    if (!shown->valid || shown->W != W || shown->H != H || shown->aspect != src->aspect ||
        shown->menu_open != src->menu_open || !same_bytes(shown->pal, src->pal, sizeof shown->pal) ||
        (src->menu_open && !same_bytes(shown->ovl, src->ovl, sizeof shown->ovl))) {
        draw_whole(dc, W, H, src, shown);
        return;
    }
    ViewRect v = view_rect(W, H, src->aspect);
    if (v.x != shown->v.x || v.y != shown->v.y || v.w != shown->v.w || v.h != shown->v.h) { // the game size
        draw_whole(dc, W, H, src, shown);
        return;
    }
    RowBand bands[BANDS_MAX];
    int n = changed_bands(shown->vga, src->vga, 320, 200, BAND_GAP, bands, BANDS_MAX);
    if (n == 0) return; // the window shows this picture already
    if (src->menu_open || !view_surface(v.w, v.h)) {
        draw_whole(dc, W, H, src, shown);
        return;
    }
    colour_table(src->pal, s_table); // the same palette; another surface may have drawn since
    for (int i = 0; i < n; i++) {
        const RowBand &b = bands[i];
        expand_rows(src->vga, s_table, s_src, b.a, b.b);
        memcpy(shown->vga + b.a * 320, src->vga + b.a * 320, (size_t)(b.b - b.a) * 320);
        int y0, y1;
        scaled_rows(200, v.h, b.a, b.b, &y0, &y1);
        if (y1 > y0) draw_rows(dc, v, s_src, 320, 200, y0, y1);
    }
}

// The window the presents go to, what it shows, and when it was last drawn. A window not drawn
// here for a while is drawn whole: Direct3D may have drawn it until it was given up, or the UI
// thread was held (a dialog over the window).
constexpr DWORD STALE_MS = 250;
static HWND s_wnd;
static GdiShown s_shown;
static DWORD s_drawn_at;

void gdi_repaint(void) {
    s_shown.valid = 0;
}

void gdi_frame(HWND wnd, const FrameSnap *f) {
    RECT rc;
    if (!GetClientRect(wnd, &rc)) return;
    HDC dc = GetDC(wnd);
    if (!dc) return;
    DWORD now = GetTickCount();
    if (wnd != s_wnd || now - s_drawn_at > STALE_MS) s_wnd = wnd, s_shown.valid = 0;
    s_drawn_at = now;
    GdiSource src = {f->vga, f->pal, ovl_pixels(), ovl_shown(), g_vid[VID_ASPECT]};
    gdi_present(dc, rc.right - rc.left, rc.bottom - rc.top, &src, &s_shown);
    ReleaseDC(wnd, dc);
}
