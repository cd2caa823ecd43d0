// Move-list panels: zone geometry, the redraw key, paragraph layout and the zone colouring.
#include "video/panels.h"
#include "base/texts.h"
#include <stdio.h>
#include <string.h>

// Decides when the two move-list panels need redrawing, lays out their text and colours the
// result, leaving fonts and drawing to the caller. panel_decide runs first and compares a content
// key with the stored one. On a redraw the caller turns panel_zone's rectangles into two canvases
// for panels_fit, which repeats panels_draw at shrinking sizes. Both canvases share one
// white-on-black picture, so pc_text records colours apart as row spans, and pc_finish joins
// picture and spans afterwards, one zone at a time.
const char *move_title(int c, int jp) {
    if (c < 0 || c >= MOVE_CHARS) return nullptr;
    if (jp) {
        switch (c) {
        case 6:
            return "Gorvex";
        case 14:
            return "Kresh";
        case 15:
            return "Nuvo";
        case 16:
            return "Zeltor";
        }
    }
    return g_moves[c][0];
}

PanelZone panel_zone(int W, int H, int vx, int vw, int side, const PanelArt *art) {
    double fx = 0, fy = 0, fw = W, fh = H;
    if (art && art->on && art->w > 0 && art->h > 0 && 10.0 * art->w > 14.0 * art->h) {
        double sx = (double)W / art->w, sy = (double)H / art->h;
        // With fit set the smaller scale keeps the whole artwork visible; otherwise the larger one
        // covers the buffer, and fx or fy goes negative. The clamps on the zone's edges below
        // absorb that.
        double s = art->fit ? (sx < sy ? sx : sy) : (sx > sy ? sx : sy);
        fw = art->w * s, fh = art->h * s;
        fx = (W - fw) / 2, fy = (H - fh) / 2;
    }
    // Width left on each side of a 4:3 picture inside the artwork's rectangle. For 1920x1080
    // without artwork, t is (1920 - 1440) / 2 = 240 and u is 20, so with vx 240 the left zone
    // spans columns 20 to 220 and rows 64 to 1015.
    double t = (fw - fh * 4 / 3) / 2;
    // A margin under a fourteenth of the width, or a negative one, is replaced by the picture's
    // real margin.
    if (fw / 14 > t) t = vx;
    double u = fw / 96;
    PanelZone z;
    if (side == 0) {
        z.x0 = (int)(fx + u);
        if (z.x0 < W / 192) z.x0 = W / 192;
        z.x1 = (int)(fx + t - u);
        // Nothing here keeps x1 above x0: a picture that fills the width gives an inverted zone,
        // so the caller has to test the width before drawing.
        if (z.x1 > vx - W / 96) z.x1 = vx - W / 96;
    } else {
        z.x0 = (int)(fx + fw - t + u);
        if (z.x0 < vx + vw + W / 96) z.x0 = vx + vw + W / 96;
        z.x1 = (int)(fx + fw - u);
        if (z.x1 > W - W / 192) z.x1 = W - W / 192;
    }
    z.y0 = (int)(fy + fh * 6 / 100);
    if (z.y0 < 0) z.y0 = 0;
    z.y1 = (int)(fy + fh * 94 / 100);
    if (z.y1 > H) z.y1 = H;
    return z;
}

uint32_t panel_key(const PanelArt *art, int jp, int lang, int vx, int W, int H, int c, int flag) {
    uint32_t a =
        (uint32_t)art->w * 31u + (uint32_t)art->h * 17u + (uint32_t)art->fit * 7u + (art->on ? 1u : 0u);
    // Packed fields: character in bits 0 to 4, flag in bit 5, language in 6 and 7, vx in 8 to 19,
    // and the low twelve bits of W + 7H on top. For 1920x1080 that sum is 9480, which leaves 1288.
    uint32_t low = ((uint32_t)lang << 6) | (((uint32_t)vx << 8) & 0xFFF00u) |
                   (((uint32_t)W + 7u * (uint32_t)H) << 20) | (uint32_t)c | ((uint32_t)flag << 5);
    return (a * 0x9E3779B1u) ^ ((uint32_t)jp << 31) ^ low;
}

int panel_decide(const PanelInputs *in, PanelState *st, int *c, int *flag) {
    if (in->panels < 1 || in->panels > 2 || !in->image_loaded) {
        // Resetting the key on each hidden path makes the next visible content redraw, even if it
        // is the same as before.
        st->key = 0xFFFFFFFFu;
        return PANEL_HIDE;
    }
    if (!st->seen) {
        // Until the game has reached character selection its cursor variables hold nothing.
        if (in->code_timer[0] || in->code_timer[1] || in->select_state[0] || in->select_state[1])
            st->seen = 1;
        else {
            st->key = 0xFFFFFFFFu;
            return PANEL_HIDE;
        }
    }
    int p = in->panels - 1;
    unsigned ch = in->cursor[p];
    if (ch > MOVE_HIDDEN) {
        st->key = 0xFFFFFFFFu;
        return PANEL_HIDE;
    }
    int f = 0;
    // The hidden character has no older edition, so its flag stays 0 whatever the edition word
    // holds.
    if (ch != MOVE_HIDDEN) f = in->edition[p] == 8 || in->edition[p] == 9;
    uint32_t key = panel_key(&in->art, in->jp, in->lang, in->vx, in->W, in->H, (int)ch, f);
    *c = (int)ch, *flag = f;
    if (key == st->key) return PANEL_KEEP;
    // Stored before the caller draws, so a drawing that fails is not tried again at each present,
    // only after the key changes or is reset.
    st->key = key;
    return PANEL_REDRAW;
}

// Heights scale from the base size in integer arithmetic: a = 16 gives title 32, heading 20 and
// note 12.
PanelFont panel_font(int kind, int a) {
    switch (kind) {
    case PF_TITLE:
        return {2 * a, 1, 0};
    case PF_HEADING:
        return {5 * a / 4, 1, 0};
    case PF_MOVE:
        return {a, 1, 0};
    case PF_INPUT:
        return {a, 0, 1};
    case PF_NOTE:
        return {4 * a / 5, 0, 0};
    default:
        return {a, 0, 0};
    }
}

void pc_text(PanelCanvas *cv, const PanelTextOps *ops, int font, const char *text, uint32_t colour,
             int indent, int gap) {
    if (!text || !*text) return;
    int left = cv->left + indent, top = cv->top, mr = 0, mb = 0;
    // Text that cannot be measured leaves top and spans untouched, so the following paragraph
    // takes its place.
    if (!ops->measure(ops->ctx, font, text, left, top, cv->right, &mr, &mb)) return;
    if (mr > cv->right) cv->overflow = 1; // a word wider than the column
    ops->draw(ops->ctx, font, text, left, top, cv->right);
    // Paragraphs past the span limit are still drawn, but pc_finish then finds no colour for their
    // rows and leaves them white.
    if (cv->nspans < PANEL_SPANS) {
        PanelSpan &s = cv->spans[cv->nspans++];
        s.top = top, s.bottom = mb;
        s.r = (uint8_t)(colour >> 16), s.g = (uint8_t)(colour >> 8), s.b = (uint8_t)colour;
    }
    cv->top = mb + gap;
}

static const char *cell(int id, int lang) {
    return tr_cell(g_str[id], lang);
}

int panels_draw(PanelCanvas *L, PanelCanvas *R, const PanelTextOps *ops, int a, int c, int flag, int limit,
                int lang, int jp) {
    if (c < 0 || c >= MOVE_CHARS) return 0;
    const char *const *mv = g_moves[c];
    if (lang < 0 || lang > 3) lang = 1;
    ops->fonts(ops->ctx, a);
    char title[128];
    snprintf(title, sizeof title, "%s%s", flag ? "Super " : "", move_title(c, jp));
    // The picture still holds the previous, larger attempt, so it is cleared along with the spans
    // and overflow marks.
    ops->clear(ops->ctx);
    L->nspans = R->nspans = 0;
    L->overflow = R->overflow = 0;
    int ltop = L->top, rtop = R->top;
    const uint32_t gold = 0xFFCC40, red = 0xFF6E5A, body = 0xE6E1EB, grey = 0xAFAAB9, white = 0xFFFFFF,
                   blue = 0x96D7FF;
    int g = a / 2;
    pc_text(L, ops, PF_TITLE, title, gold, 0, g);
    pc_text(L, ops, PF_HEADING, cell(S_TIPS_TRICKS, lang), red, 0, g);
    for (int t = 0; t < 3; t++) {
        const char *tip = mv[15 + 4 * t + lang];
        // A tip missing in the chosen language falls back to English: tip 1 in Portuguese is entry
        // 21, its fallback entry 20.
        if (!tip) tip = mv[15 + 4 * t + 1];
        if (!tip) continue;
        char line[600];
        snprintf(line, sizeof line, "\xE2\x80\xA2 %s", tip);
        pc_text(L, ops, PF_BODY, line, body, 0, g);
    }
    L->top += g;
    if (flag) {
        pc_text(L, ops, PF_NOTE, cell(S_PANEL_SUPER_NOTE, lang), grey, 0, g);
        L->top += g;
        pc_text(L, ops, PF_NOTE, cell(S_PANEL_LEGEND, lang), grey, 0, 0);
        pc_text(R, ops, PF_TITLE, title, gold, 0, g);
    } else {
        pc_text(L, ops, PF_NOTE, cell(S_PANEL_LEGEND, lang), grey, 0, 0);
        pc_text(R, ops, PF_TITLE, title, gold, 0, g);
        if (mv[1]) {
            pc_text(R, ops, PF_HEADING, "SUPER COMBO", red, 0, a / 4);
            pc_text(R, ops, PF_MOVE, mv[1], white, 0, 0);
            pc_text(R, ops, PF_INPUT, mv[2], blue, a, 2 * g);
        }
    }
    pc_text(R, ops, PF_HEADING, cell(S_SPECIAL_MOVES, lang), red, 0, a / 4);
    // Name and input alternate from entry 3 to 14, and the first missing name ends the list.
    for (int i = 0; i < 6 && mv[3 + 2 * i]; i++) {
        pc_text(R, ops, PF_MOVE, mv[3 + 2 * i], white, 0, 0);
        pc_text(R, ops, PF_INPUT, mv[4 + 2 * i], blue, a, g);
    }
    ops->fonts_done(ops->ctx);
    // The tops include the gap after the last paragraph, so that gap must fit as well. On success
    // they stay advanced; on failure they go back for the next attempt.
    if (L->top <= limit && R->top <= limit && !L->overflow && !R->overflow) return 1;
    L->top = ltop, R->top = rtop;
    return 0;
}

int panels_fit(PanelCanvas *L, PanelCanvas *R, const PanelTextOps *ops, int zw, int m, int H, int limit,
               int c, int flag, int lang, int jp) {
    // Starting size: a ninth of the column, capped by the height. A zone 200 wide with margin 16
    // gives 168 / 9 = 18, below the cap of 36 at H = 1080.
    int a = (zw - 2 * m) / 9;
    if (H / 30 < a) a = H / 30;
    for (; a > 8; a--)
        if (panels_draw(L, R, ops, a, c, flag, limit, lang, jp)) return a;
    // A column this narrow: everything at the smallest size, even past the zone's bottom.
    panels_draw(L, R, ops, 8, c, flag, 0x40000000, lang, jp);
    return 8;
}

const char *const g_panel_text_faces[3] = {"Segoe UI", "DejaVu Sans", "Arial"};
const char *const g_panel_symbol_faces[4] = {"Segoe UI Symbol", "DejaVu Sans", "Arial Unicode MS",
                                             "Lucida Sans Unicode"};

const char *pc_face(const char *const *list, int count, int (*exists)(void *ctx, const char *face),
                    void *ctx) {
    for (int i = 0; i < count; i++)
        if (exists(ctx, list[i])) return list[i];
    // With no face installed the first name is still returned, so the list must not be empty.
    return list[0];
}

void pc_finish(const PanelCanvas *cv, const uint8_t *pic, uint8_t *out, int x0, int y0, int x1, int y1) {
    int ya = y0 > 0 ? y0 : 0, yb = y1 < cv->height ? y1 : cv->height;
    int xa = x0 > 0 ? x0 : 0, xb = x1 < cv->width ? x1 : cv->width;
    for (int y = ya; y < yb; y++) {
        uint8_t cr = 255, cg = 255, cb = 255;
        for (int i = 0; i < cv->nspans; i++)
            if (cv->spans[i].top <= y && y < cv->spans[i].bottom)
                cr = cv->spans[i].r, cg = cv->spans[i].g, cb = cv->spans[i].b;
        const uint8_t *p = pic + ((size_t)y * cv->width + xa) * 4;
        uint8_t *o = out + ((size_t)y * cv->width + xa) * 4;
        for (int x = xa; x < xb; x++, p += 4, o += 4) {
            // The brightest channel serves as coverage, which makes the channel order of pic
            // irrelevant.
            uint8_t mx = p[0] > p[1] ? p[0] : p[1];
            if (p[2] > mx) mx = p[2];
            double cov = mx / 255.0;
            // Alpha runs from 0.72 on bare background to 1 on solid text. Dividing the colour by
            // it makes colour times alpha equal text colour times coverage: white at 128 becomes
            // 149 with alpha 219. As al is at least 0.72 and never below cov, the division cannot
            // exceed the span's colour.
            double al = 1 - (1 - cov) * 0.28;
            o[0] = (uint8_t)(int)(cr * cov / al + 0.5);
            o[1] = (uint8_t)(int)(cg * cov / al + 0.5);
            o[2] = (uint8_t)(int)(cb * cov / al + 0.5);
            o[3] = (uint8_t)(int)(al * 255 + 0.5);
        }
    }
}
