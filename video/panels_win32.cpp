// The move-list panels on the Direct3D presenter: each present decides from the game's
// character-select variables whether the panels' picture still holds the right content; on a
// change both panels are set with GDI TrueType fonts into one back-buffer-sized DIB, coloured
// and backed zone by zone, and uploaded into the texture the shader mixes in beside the game
// picture (slot t4). UI thread only; with GDI there are no panels.
#include <windows.h>
#include "machine/guest.h"
#include "game/profiles.h"
#include "base/log_win32.h"
#include "base/config.h"
#include "video/d3d_win32.h"
#include "video/dib_win32.h"
#include "video/panels_win32.h"
#include <stdlib.h>
#include <string.h>

static ID3D11Texture2D *s_t_side;
static int s_side_w, s_side_h;
static PanelState s_state = {0xFFFFFFFFu, 0};

// ---------------------------------------------------------------- GDI text engine

struct GdiText {
    HDC dc;
    uint8_t *bits; // the DIB: W x H pixels of blue, green, red, 0, top row first
    int W, H;
    HFONT font[PF_COUNT];
    HGDIOBJ old_font;
    const char *face, *symbol;
};

static int s_face_found;
static int CALLBACK face_cb(const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM) {
    s_face_found = 1;
    return 0;
}

static int face_exists(void *ctx, const char *face) {
    LOGFONTW lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    if (!MultiByteToWideChar(CP_UTF8, 0, face, -1, lf.lfFaceName, LF_FACESIZE)) return 0;
    s_face_found = 0;
    EnumFontFamiliesExW((HDC)ctx, &lf, face_cb, 0, 0);
    return s_face_found;
}

static void gt_fonts(void *ctx, int a) {
    GdiText *g = (GdiText *)ctx;
    for (int k = 0; k < PF_COUNT; k++) {
        PanelFont pf = panel_font(k, a);
        wchar_t face[LF_FACESIZE];
        MultiByteToWideChar(CP_UTF8, 0, pf.symbol ? g->symbol : g->face, -1, face, LF_FACESIZE);
        g->font[k] =
            CreateFontW(-pf.height, 0, 0, 0, pf.bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                        OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, face);
    }
    g->old_font = NULL;
}

static void gt_fonts_done(void *ctx) {
    GdiText *g = (GdiText *)ctx;
    GdiFlush();
    if (g->old_font) SelectObject(g->dc, g->old_font);
    g->old_font = NULL;
    for (HFONT &f : g->font) {
        if (f) DeleteObject(f);
        f = NULL;
    }
}

static void gt_clear(void *ctx) {
    GdiText *g = (GdiText *)ctx;
    GdiFlush();
    memset(g->bits, 0, (size_t)g->W * g->H * 4);
}

// The text as UTF-16 (at most 512 units) with the font selected: its length, 0 when none.
static int gt_prepare(GdiText *g, int font, const char *text, wchar_t *w) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, w, 512);
    if (n <= 1) return 0;
    HGDIOBJ prev = SelectObject(g->dc, g->font[font]);
    if (!g->old_font) g->old_font = prev;
    return n - 1;
}

static int gt_measure(void *ctx, int font, const char *text, int left, int top, int right, int *mr, int *mb) {
    GdiText *g = (GdiText *)ctx;
    wchar_t w[512];
    int n = gt_prepare(g, font, text, w);
    if (!n) return 0;
    RECT r = {left, top, right, top + 4000};
    DrawTextW(g->dc, w, n, &r, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    *mr = r.right, *mb = r.bottom;
    return 1;
}

static void gt_draw(void *ctx, int font, const char *text, int left, int top, int right) {
    GdiText *g = (GdiText *)ctx;
    wchar_t w[512];
    int n = gt_prepare(g, font, text, w);
    if (!n) return;
    RECT r = {left, top, right, top + 4000};
    DrawTextW(g->dc, w, n, &r, DT_WORDBREAK | DT_NOPREFIX);
}

// ---------------------------------------------------------------- the panel step

// The panels' texture holds nothing to show. (Without a texture of ours there is nothing to
// switch off: whatever view the frame was given stays as it was given.)
static void side_off(void) {
    if (s_t_side) g_d3d_side_on = 0;
}

static void read_game(PanelInputs *in) {
    in->image_loaded = V && g_base && V->cursor_char_var;
    if (!in->image_loaded) return;
    for (int p = 0; p < 2; p++) {
        uint32_t c;
        uint16_t e;
        memcpy(&in->code_timer[p], GA(V->code_timer_var + 2 * p), 2);
        memcpy(&in->select_state[p], GA(V->select_state_var + 2 * p), 2);
        memcpy(&c, GA(V->cursor_char_var + 4 * p), 4);
        memcpy(&e, GA(V->char_edition_var + 2 * p), 2);
        in->cursor[p] = c;
        in->edition[p] = e;
    }
}

static void log_panels(int c, int flag, int W, int H, const char *suffix) {
    lg("move panels: %s%s (%dx%d)%s", flag ? "Super " : "", g_moves[c][0], W, H, suffix);
}

// Sets the panels of character c into out (W x H RGBA, zeroed); 0 when the DIB cannot be made.
static int draw_panels(uint8_t *out, int W, int H, PanelZone zl, PanelZone zr, int zw, int c, int flag) {
    BITMAPINFO bi = dib32_info(W, H);
    GdiText g = {};
    g.W = W, g.H = H;
    g.dc = CreateCompatibleDC(NULL);
    void *bits = NULL;
    HBITMAP dib = g.dc ? CreateDIBSection(g.dc, &bi, DIB_RGB_COLORS, &bits, NULL, 0) : NULL;
    if (!dib || !bits) {
        if (dib) DeleteObject(dib);
        if (g.dc) DeleteDC(g.dc);
        return 0;
    }
    g.bits = (uint8_t *)bits;
    HGDIOBJ old = SelectObject(g.dc, dib);
    SetBkMode(g.dc, TRANSPARENT);
    SetTextColor(g.dc, RGB(255, 255, 255));
    g.face = pc_face(g_panel_text_faces, 3, face_exists, g.dc);
    g.symbol = pc_face(g_panel_symbol_faces, 4, face_exists, g.dc);
    PanelTextOps ops = {&g, gt_fonts, gt_fonts_done, gt_clear, gt_measure, gt_draw};

    int m = zw > 71 ? zw / 12 : 6;
    PanelCanvas L = {}, R = {};
    L.width = R.width = W, L.height = R.height = H;
    L.left = zl.x0 + m, L.right = zl.x1 - m, L.top = zl.y0 + m;
    R.left = zr.x0 + m, R.right = zr.x1 - m, R.top = zr.y0 + m;
    panels_fit(&L, &R, &ops, zw, m, H, zl.y1 - m, c, flag, g_lang, g_jp_names);
    GdiFlush();
    pc_finish(&L, g.bits, out, zl.x0, zl.y0, zl.x1, zl.y1);
    pc_finish(&R, g.bits, out, zr.x0, zr.y0, zr.x1, zr.y1);
    SelectObject(g.dc, old);
    DeleteObject(dib);
    DeleteDC(g.dc);
    return 1;
}

// Drops the panels' texture when it belongs to a device that has since been replaced (a lost
// device made again): the next present draws them anew on the new one.
static void side_device_check(void) {
    if (!s_t_side) return;
    ID3D11Device *dev = NULL;
    s_t_side->GetDevice(&dev);
    if (dev) dev->Release();
    if (dev == g_dev) return;
    if (g_s_side) g_s_side->Release();
    g_s_side = NULL;
    s_t_side->Release();
    s_t_side = NULL;
    g_d3d_side_on = 0;
    s_state.key = 0xFFFFFFFFu;
}

void panels_step(int vx, int vw) {
    int W = g_bb_w, H = g_bb_h;
    side_device_check();
    PanelInputs in = {};
    in.panels = g_panels;
    read_game(&in);
    in.art = {g_s_art != NULL, g_d3d_art_w, g_d3d_art_h, g_art_fit};
    in.jp = g_jp_names, in.lang = g_lang, in.vx = vx, in.W = W, in.H = H;
    int c = 0, flag = 0;
    switch (panel_decide(&in, &s_state, &c, &flag)) {
    case PANEL_HIDE:
        side_off();
        return;
    case PANEL_KEEP:
        return; // g_d3d_side_on and g_s_side tell the frame what the texture holds
    }
    if (!s_t_side || s_side_w != W || s_side_h != H) {
        if (g_s_side) g_s_side->Release();
        if (s_t_side) s_t_side->Release();
        s_t_side = d3d_tex(W, H, DXGI_FORMAT_R8G8B8A8_UNORM, &g_s_side);
        s_side_w = W, s_side_h = H;
    }
    g_d3d_side_on = 0;
    if (!s_t_side) return;
    PanelZone zl = panel_zone(W, H, vx, vw, 0, &in.art), zr = panel_zone(W, H, vx, vw, 1, &in.art);
    int zw = zl.x1 - zl.x0 < zr.x1 - zr.x0 ? zl.x1 - zl.x0 : zr.x1 - zr.x0;
    if (zw < W / 20) {
        log_panels(c, flag, W, H, ", no room at the sides");
        return;
    }
    uint8_t *out = (uint8_t *)calloc((size_t)W * H, 4);
    if (!out) return;
    if (!draw_panels(out, W, H, zl, zr, zw, c, flag)) {
        free(out);
        log_panels(c, flag, W, H, ", no room at the sides");
        return;
    }
    d3d_upload(s_t_side, out, W * 4, H);
    free(out);
    g_d3d_side_on = 1;
    log_panels(c, flag, W, H, "");
}
