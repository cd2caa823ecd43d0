// The high-resolution menu on Windows: the embedded fonts checked and registered from the
// program's resources, the GDI text engine behind HdTextOps (antialiased TrueType drawn
// white into a small DIB whose coverage hd_cover composites), and the menu step of the
// Direct3D frame that keeps the back-buffer-sized menu texture. UI thread only.
#include <windows.h>
#include "base/log_win32.h"
#include "video/d3d_win32.h"
#include "video/dib_win32.h"
#include "video/hdtext_win32.h"
#include "video/sfnt.h"
#include <stdlib.h>
#include <string.h>

static int s_fonts_ok = -1;       // embedded fonts registered; -1 before
static ID3D11Texture2D *s_t_menu; // the back-buffer-sized menu picture
static int s_menu_w, s_menu_h;    // its size

static const struct {
    int id;
    const char *family;
} s_fonts[2] = {{101, "Anton"}, {102, "Barlow Semi Condensed SemiBold"}};
static int s_fonts_usable = -1; // the start-up check's verdict; -1 before it ran
static HMODULE s_font_mod;
static ID3D11Device *s_menu_dev;                            // the device s_t_menu belongs to
static int s_menu_shown;                                    // s_t_menu holds a rendered picture
static ID3D11ShaderResourceView *s_menu_view, *s_test_view; // s_t_menu's view; a test's picture

// A resource of type raw data, or null; *n its size.
static const uint8_t *font_resource(HMODULE mod, int id, DWORD *n) {
    HRSRC r = FindResourceA(mod, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10)); // RT_RCDATA
    HGLOBAL g = r ? LoadResource(mod, r) : NULL;
    *n = r ? SizeofResource(mod, r) : 0;
    return g ? (const uint8_t *)LockResource(g) : NULL;
}

int hd_fonts_check(void *mod) {
    s_font_mod = (HMODULE)mod;
    s_fonts_usable = 1;
    for (const auto &f : s_fonts) {
        DWORD n;
        const uint8_t *p = font_resource(s_font_mod, f.id, &n);
        SfntInfo info;
        if (!p) {
            lg("menu: embedded font %d (%s) missing -> 640x400 menu", f.id, f.family);
            s_fonts_usable = 0;
        } else if (!parse_sfnt(p, n, &info)) {
            lg("menu: embedded font %d (%s) damaged: %s -> 640x400 menu", f.id, f.family, info.why);
            s_fonts_usable = 0;
        } else if (strcmp(info.family, f.family) != 0) {
            lg("menu: embedded font %d is \"%s\", not \"%s\" -> 640x400 menu", f.id, info.family, f.family);
            s_fonts_usable = 0;
        }
    }
    return s_fonts_usable;
}

// Registers the embedded fonts for this process, once; logs how many.
static void fonts_register(void) {
    if (s_fonts_ok >= 0) return;
    s_fonts_ok = 0;
    for (const auto &f : s_fonts) {
        DWORD n, count = 0;
        const uint8_t *p = font_resource(s_font_mod, f.id, &n);
        if (p && AddFontMemResourceEx((void *)p, n, NULL, &count) && count > 0) s_fonts_ok++;
    }
    lg("menu: %d embedded fonts", s_fonts_ok);
}

int hd_fonts_registered(void) {
    return s_fonts_ok;
}

// ---------------------------------------------------------------- the GDI text engine

static void *gdi_font(void *, int title_face, int height) {
    if (height < 1) return NULL;
    const wchar_t *face = title_face ? L"Anton" : L"Barlow Semi Condensed SemiBold";
    return CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, face);
}

static void gdi_font_free(void *, void *font) {
    DeleteObject((HFONT)font);
}

// text as UTF-16 in out (at most 512 units); its length, 0 when empty or not UTF-8.
static int utf16(const char *text, wchar_t *out) {
    if (!text || !*text) return 0;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, 512);
    return n > 1 ? n - 1 : 0;
}

static SIZE measure(HDC dc, HFONT font, const wchar_t *w, int n) {
    SIZE sz = {0, 0};
    HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32W(dc, w, n, &sz);
    SelectObject(dc, old);
    return sz;
}

static int gdi_width(void *ctx, void *font, const char *text) {
    wchar_t w[512];
    int n = utf16(text, w);
    return n ? (int)measure((HDC)ctx, (HFONT)font, w, n).cx : 0;
}

static void gdi_text(void *ctx, HdSurface *s, void *font, const char *text, int x, int y, int style, int r,
                     int g, int b) {
    wchar_t w[512];
    int n = utf16(text, w);
    if (!n) return;
    SIZE sz = measure((HDC)ctx, (HFONT)font, w, n);
    int m = hd_margin(style, sz.cy);
    int cw = sz.cx + 2 * m + 4, ch = sz.cy + 2 * m + 4;
    BITMAPINFO bi = dib32_info(cw, ch);
    void *bits = NULL;
    HDC dc = CreateCompatibleDC((HDC)ctx);
    HBITMAP dib = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, NULL, 0) : NULL;
    uint8_t *cov = dib ? (uint8_t *)malloc((size_t)cw * ch) : NULL;
    if (cov) {
        memset(bits, 0, (size_t)cw * ch * 4);
        HGDIOBJ ob = SelectObject(dc, dib), of = SelectObject(dc, (HFONT)font);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, m + 1, m + 1, w, n);
        GdiFlush();
        const uint8_t *p = (const uint8_t *)bits;
        for (size_t i = 0; i < (size_t)cw * ch; i++) cov[i] = p[4 * i]; // white text: any channel
        hd_cover(s, cov, cw, ch, sz.cy, m, x, y, style, r, g, b);
        SelectObject(dc, of);
        SelectObject(dc, ob);
    }
    free(cov);
    if (dib) DeleteObject(dib);
    if (dc) DeleteDC(dc);
}

HdTextOps hd_gdi_ops(void *dc) {
    return HdTextOps{dc, gdi_font, gdi_font_free, gdi_width, gdi_text};
}

// ---------------------------------------------------------------- the menu step

// Renders the menu at W x H and uploads it into s_t_menu. 0 when the surface could not be had.
static int menu_render(int W, int H) {
    HdMenu m = {};
    if (!hd_menu_fill(&m)) return 0;
    uint8_t *px = (uint8_t *)calloc((size_t)W * H, 4);
    HDC dc = CreateCompatibleDC(NULL);
    if (!px || !dc) {
        free(px);
        if (dc) DeleteDC(dc);
        return 0;
    }
    fonts_register();
    HdSurface s = {px, W, H, dc};
    HdTextOps ops = hd_gdi_ops(dc);
    hd_menu_render(&s, &m, &ops);
    d3d_upload(s_t_menu, px, W * 4, H);
    DeleteDC(dc);
    free(px);
    return 1;
}

void hd_menu_test_view(void *view) {
    s_test_view = (ID3D11ShaderResourceView *)view;
    g_s_menu_hd = s_test_view ? s_test_view : s_menu_view;
}

static void menu_tex_release(void) {
    if (s_menu_view) s_menu_view->Release();
    if (s_t_menu) s_t_menu->Release();
    s_menu_view = g_s_menu_hd = NULL, s_t_menu = NULL;
    s_menu_w = s_menu_h = 0;
    s_menu_shown = 0;
}

int hd_menu_step(void) {
    if (s_test_view) return 1;
    if (s_fonts_usable < 0) hd_fonts_check(NULL);
    if (!s_fonts_usable || !g_dev) return 0;
    if (!s_t_menu || s_menu_w != g_bb_w || s_menu_h != g_bb_h || s_menu_dev != g_dev) {
        menu_tex_release();
        s_t_menu = d3d_tex(g_bb_w, g_bb_h, DXGI_FORMAT_R8G8B8A8_UNORM, &s_menu_view);
        g_s_menu_hd = s_menu_view;
        if (!s_t_menu) return 0;
        s_menu_w = g_bb_w, s_menu_h = g_bb_h, s_menu_dev = g_dev;
        hd_menu_changed();
    }
    if (hd_menu_take_changed()) {
        if (!menu_render(s_menu_w, s_menu_h)) return 0; // this present shows the Overlay
        s_menu_shown = 1;
    }
    return s_menu_shown && g_s_menu_hd;
}
