// The high-resolution menu picture: compositing, the two text looks and the menu layout.
#include "video/hdtext.h"
#include <atomic>
#include <stdio.h>
#include <string.h>

// The old pixel keeps the weight h that the new alpha leaves it, and the colours are divided by
// the combined alpha A because the surface stores straight alpha. Over a pixel of black at alpha
// 120, red 12 at alpha 238 gives h = 17 * 120 / 255 = 8, A = 246 and red 2856 / 246 = 11.
void hd_put(HdSurface *s, int x, int y, int r, int g, int b, int a) {
    if (x < 0 || y < 0 || x >= s->w || y >= s->h || a <= 0) return;
    if (a > 255) a = 255;
    uint8_t *d = s->px + ((size_t)y * s->w + x) * 4;
    int h = (255 - a) * d[3] / 255, A = a + h;
    if (A <= 0) return;
    d[0] = (uint8_t)((r * a + d[0] * h) / A);
    d[1] = (uint8_t)((g * a + d[1] * h) / A);
    d[2] = (uint8_t)((b * a + d[2] * h) / A);
    d[3] = (uint8_t)A;
}

// out needs room for 63 bytes. Bytes outside the two letter ranges are copied unchanged, so other
// UTF-8 sequences pass through.
void hd_upper(char *out, const char *text) {
    int n = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p && n < 62; p++) {
        unsigned char c = *p;
        if (c >= 'a' && c <= 'z') c -= 32;
        out[n++] = (char)c;
        // The second byte of such a letter is 0x20 above its capital's: 0xC3 0xA9 becomes 0xC3
        // 0x89. 0xB7 is left out because it is the division sign, not a letter.
        if (c == 0xC3 && p[1] >= 0xA0 && p[1] <= 0xBE && p[1] != 0xB7 && n < 62) {
            out[n++] = (char)(p[1] - 0x20);
            p++;
        }
    }
    out[n] = 0;
}

// Three linear pieces that meet at 0.35 and 0.7, with a constant colour beyond either end. For u =
// 0.5, v is about 0.43, so green is 171 and blue 29, giving 0xFFAB1D.
uint32_t hd_gradient(double u) {
    double r, g, b;
    if (u < 0)
        r = 255, g = 250, b = 170;
    else if (u > 1)
        r = 220, g = 39, b = 20;
    else if (u < 0.35) {
        double v = u / 0.35;
        r = 255, g = 250 - 40 * v, b = 170 - 130 * v;
    } else if (u < 0.7) {
        double v = (u - 0.35) / 0.35;
        r = 255, g = 210 - 90 * v, b = 40 - 25 * v;
    } else {
        double v = (u - 0.7) / 0.3;
        r = 255 - 35 * v, g = 120 - 80 * v, b = 15 + 5 * v;
    }
    return ((uint32_t)(int)r << 16) | ((uint32_t)(int)g << 8) | (uint32_t)(int)b;
}

// The title's outline is only looked for inside the coverage bitmap, so the margin must be at
// least the radius R of hd_cover. At cy = 52 the margin is 5 and R is 2.
int hd_margin(int style, int cy) {
    return style == 1 ? cy / 14 + 2 : 1;
}

void hd_cover(HdSurface *s, const uint8_t *cov, int cw, int ch, int cy, int m, int x, int y, int style, int r,
              int g, int b) {
    int ox = x - m - 1, oy = y - m - 1; // surface position of coverage pixel (0, 0)
    if (style != 1) {
        for (int j = 0; j < ch; j++)
            for (int i = 0; i < cw; i++)
                if (int c = cov[j * cw + i]) hd_put(s, ox + i, oy + j, r, g, b, c);
        return;
    }
    int R = 1, d = 2;
    // Outline and shadow grow with the text: cy = 78 gives radius 3 and shadow offset 4. Below 52
    // the smallest outline and a two-pixel shadow are used.
    if (cy >= 52) R = cy / 26, d = R + 1;
    // The three passes must run in this order over the whole bitmap, since each covers the one
    // before: shadow, outline, letters. The shadow has three fifths of the coverage, so 255
    // becomes 153.
    for (int j = 0; j < ch; j++) // shadow, down and to the right
        for (int i = 0; i < cw; i++)
            if (int c = cov[j * cw + i]) hd_put(s, ox + i + d, oy + j + d, 0, 0, 0, 3 * c / 5);
    for (int j = 0; j < ch; j++) // outline: the strongest coverage within a disc of R
        for (int i = 0; i < cw; i++) {
            int o = 0;
            for (int dy = -R; dy <= R && o < 255; dy++) {
                int jj = j + dy;
                if (jj < 0 || jj >= ch) continue;
                for (int dx = -R; dx <= R && o < 255; dx++) {
                    int ii = i + dx;
                    // Comparing with R * (R + 1) rather than R * R rounds the disc out: for R = 1
                    // the limit is 2, which lets the diagonal neighbours in.
                    if (ii < 0 || ii >= cw || dx * dx + dy * dy > R * d) continue;
                    if (cov[jj * cw + ii] > o) o = cov[jj * cw + ii];
                }
            }
            if (o > 0) hd_put(s, ox + i, oy + j, 60, 12, 0, o);
        }
    // The gradient spans the middle two thirds of the text cell. For cy = 60 it runs from row 10
    // to row 50, so row 30 has u = 0.5. When the text is too low for b1 to exceed b0, the top
    // colour is used and the division avoided.
    int b0 = cy / 6, b1 = 5 * cy / 6;
    for (int j = 0; j < ch; j++) { // fill with the vertical gradient
        uint32_t col = b1 > b0 ? hd_gradient((double)(oy + j - y - b0) / (b1 - b0)) : 0xFFFAAAu;
        for (int i = 0; i < cw; i++)
            if (int c = cov[j * cw + i]) hd_put(s, ox + i, oy + j, col >> 16, (col >> 8) & 255, col & 255, c);
    }
}

// The layout is measured in units of k pixels on a 150 x 100 field that fits the buffer both ways.
// 1920 x 1080 gives k = 10.8, a panel of 1512 x 950 and its corner at (204, 65).
HdGeom hd_geom(int W, int H) {
    HdGeom g;
    g.k = (double)W / 150 < (double)H / 100 ? (double)W / 150 : (double)H / 100;
    g.pw = (int)(140 * g.k), g.ph = (int)(88 * g.k);
    if (g.pw >= W - 7) g.pw = W - 8;
    g.px = (W - g.pw) / 2, g.py = (H - g.ph) / 2;
    return g;
}

// hd_put over a rectangle. The result depends only on the destination pixel, so a run of equal
// destination pixels (the common case: whole panels of one colour) is composited once and copied.
static void fill(HdSurface *s, int x0, int y0, int x1, int y1, int r, int g, int b, int a) {
    // The clipping has to come first, because the loop addresses pixels directly and hd_put's own
    // bounds check would not protect those reads and copies.
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > s->w) x1 = s->w;
    if (y1 > s->h) y1 = s->h;
    for (int y = y0; y < y1; y++) {
        uint8_t *p = s->px + ((size_t)y * s->w + x0) * 4;
        uint32_t in = 0, out = 0;
        int have = 0;
        for (int x = x0; x < x1; x++, p += 4) {
            uint32_t d;
            memcpy(&d, p, 4);
            // in is the destination value before compositing and out the result for it. The pair
            // is reused while the untouched pixels repeat, and starts afresh on each row.
            if (have && d == in) {
                memcpy(p, &out, 4);
                continue;
            }
            in = d;
            hd_put(s, x, y, r, g, b, a);
            memcpy(&out, p, 4);
            have = 1;
        }
    }
}

// The pictures side by side across x0..x1 from y0, as large as fits above y1 (a text line above
// and below each), each scaled from its own size by the nearest pixel.
static void pictures(HdSurface *s, const HdMenu *m, const HdTextOps *ops, void *font, int line, int x0,
                     int x1, int y0, int y1) {
    // n must be at least 1, which hd_menu_render checks before calling.
    int n = m->npics, gap = line;
    int cw = (x1 - x0 - (n - 1) * gap) / n;
    const HdPicture &p0 = m->pics[0];
    // The first picture's proportions set one cell size for all of them, so a picture of another
    // shape is stretched to it.
    int ch = p0.w > 0 ? cw * p0.h / p0.w : cw;
    // Three lines are reserved: the picture starts one and a half below y0, and the lower text
    // starts half a line under it and takes one more.
    int room = y1 - y0 - 3 * line;
    // When height is the limit, the width follows it and the row is centred again below. With 1000
    // pixels, three 320x200 pictures and gaps of 25, cw is 316 and ch 197; a room of 150 makes
    // them 240 and 150, and x0 moves right by 115.
    if (ch > room && p0.h > 0) ch = room, cw = ch * p0.w / p0.h;
    // This also catches a negative room, where the list has left no space.
    if (cw < 8 || ch < 8) return;
    x0 += (x1 - x0 - n * cw - (n - 1) * gap) / 2;
    void *ctx = ops->ctx;
    for (int i = 0; i < n; i++) {
        const HdPicture &p = m->pics[i];
        int x = x0 + i * (cw + gap), y = y0 + line * 3 / 2;
        int r = p.chosen ? 255 : 200, g = p.chosen ? 220 : 200, b = p.chosen ? 90 : 210;
        if (p.top) ops->text(ctx, s, font, p.top, x, y0, 0, r, g, b);
        int bw = p.chosen ? line / 5 + 2 : line / 10 + 1;
        // The frame is a larger filled rectangle, so it must be drawn before the picture that
        // covers its middle.
        if (p.chosen)
            fill(s, x - bw, y - bw, x + cw + bw, y + ch + bw, 240, 180, 40, 255);
        else
            fill(s, x - bw, y - bw, x + cw + bw, y + ch + bw, 70, 72, 110, 255);
        if (p.rgb && p.w > 0 && p.h > 0)
            for (int dy = 0; dy < ch; dy++)
                for (int dx = 0; dx < cw; dx++) {
                    const uint8_t *c = p.rgb + ((size_t)(dy * p.h / ch) * p.w + dx * p.w / cw) * 3;
                    hd_put(s, x + dx, y + dy, c[0], c[1], c[2], 255);
                }
        else {
            fill(s, x, y, x + cw, y + ch, 24, 26, 50, 255);
            if (p.none) {
                int w = ops->width(ctx, font, p.none);
                ops->text(ctx, s, font, p.none, x + (cw - w) / 2, y + (ch - line) / 2, 0, 150, 150, 175);
            }
        }
        if (p.bottom) ops->text(ctx, s, font, p.bottom, x, y + ch + line / 2, 0, r, g, b);
    }
}

void hd_menu_render(HdSurface *s, const HdMenu *m, const HdTextOps *ops) {
    const int W = s->w, H = s->h;
    HdGeom G = hd_geom(W, H);
    const double k = G.k;
    const int pw = G.pw, ph = G.ph, px = G.px, py = G.py;
    // Converts layout units to whole pixels, rounding down. Thin lines add 1 to the result so that
    // they don't vanish in a small buffer.
    auto K = [k](double f) { return (int)(f * k); };
    void *ctx = ops->ctx;

    fill(s, 0, 0, W, H, 0, 0, 0, 120);
    fill(s, px, py, px + pw, py + ph, 12, 12, 30, 238);
    int bw = K(0.35) + 1;
    fill(s, px, py, px + pw, py + bw, 240, 180, 40, 255);
    fill(s, px, py + ph - bw, px + pw, py + ph, 240, 180, 40, 255);

    void *ft = ops->font(ctx, 1, K(6.2));
    if (ft) {
        int w = ops->width(ctx, ft, m->title);
        ops->text(ctx, s, ft, m->title, px + (pw - w) / 2, py + K(2.2), 1, 0, 0, 0);
    }
    void *fs = ops->font(ctx, 0, K(2.4));
    if (fs && m->version) {
        char v[64], t[64];
        snprintf(v, sizeof v, "%s", m->version);
        // Only the part of the version before its first space is shown, cut in the local copy.
        if (char *sp = strchr(v, ' ')) *sp = 0;
        snprintf(t, sizeof t, m->game_fmt ? m->game_fmt : "Game %s", v);
        int w = ops->width(ctx, fs, t);
        ops->text(ctx, s, fs, t, px + pw - K(2) - w, py + K(2), 0, 150, 160, 190);
    }

    // Tabs: the largest size at which the labels fit the panel.
    char up[HD_TABS][64];
    int ntabs = 0;
    while (ntabs < HD_TABS && m->tabs[ntabs]) ntabs++;
    for (int i = 0; i < ntabs; i++) hd_upper(up[i], m->tabs[i]);
    int t = K(3.4), gap = K(3.5), total = 0, wl[HD_TABS] = {0};
    void *fb = nullptr;
    // Each size that is too wide is freed before the next smaller one is made, and the loop leaves
    // with the last font still held in fb. It stops at 10 pixels even if the labels don't fit.
    for (;;) {
        fb = ops->font(ctx, 1, t);
        total = (ntabs - 1) * gap;
        for (int i = 0; i < ntabs; i++) total += wl[i] = fb ? ops->width(ctx, fb, up[i]) : 0;
        if (total <= pw - 6 * k || t <= 10) break;
        if (fb) ops->font_free(ctx, fb);
        t--;
    }
    int ty = py + K(11.5), tx = px + (pw - total) / 2;
    for (int i = 0; i < ntabs; i++) {
        if (i == m->tab) {
            if (fb) ops->text(ctx, s, fb, up[i], tx, ty, 1, 0, 0, 0);
            int u0 = ty + 5 * t / 4 + K(0.5);
            fill(s, tx, u0, tx + wl[i], u0 + K(0.45) + 1, 240, 180, 40, 255);
        } else if (fb)
            ops->text(ctx, s, fb, up[i], tx, ty, 0, 140, 142, 170);
        tx += wl[i] + gap;
    }
    int sy = ty + 5 * t / 4 + K(1.8);
    fill(s, px + K(3), sy, px + K(3) + pw - K(6), sy + K(0.12) + 1, 70, 72, 110, 255);

    // The list, scrolled so that the selection stays visible.
    int top = sy + K(2.2), bottom = py + ph - K(7.5), avail = bottom - top;
    int r = K(5);
    // Rows shrink to show every item, but not below 3.4 units; beyond that the list scrolls. With
    // k = 10.8 and avail = 658, 12 items keep r = 54, 15 get 43, and 20 would get 32 but are held
    // at 36, so n = 18 are visible.
    if (r * m->nitems > avail) r = avail / (m->nitems > 1 ? m->nitems : 1);
    if (r < K(3.4)) r = K(3.4);
    // Keeps the division below from failing in a tiny buffer.
    if (r < 1) r = 1;
    int n = avail / r;
    // A reference into the owner's storage, so the scroll position carries over to the next
    // render. It moves only as far as needed: with n = 18 and first = 0, selecting item 19 makes
    // first 2.
    int &first = *m->top;
    if (m->sel < first) first = m->sel;
    if (m->sel >= first + n) first = m->sel - n + 1;
    if (first < 0) first = 0;
    int f = K(2.9) < r * 56 / 100 ? K(2.9) : r * 56 / 100;
    void *fi = ops->font(ctx, 0, f);
    int xl = px + K(6), xv = px + pw - K(6);
    for (int j = 0; j < n && first + j < m->nitems; j++) {
        int i = first + j;
        const HdMenuItem &it = m->items[i];
        int q = top + j * r, hy0 = q + r / 10, hy1 = q + r - r / 5 + r / 10, y = q + (r - f) / 2 - f / 8;
        if (!fi) break;
        // Headers stand two units further left and skip the highlight and value code.
        if (it.type == 0) {
            ops->text(ctx, s, fi, it.label, xl - K(2), y, 0, 110, 170, 255);
            continue;
        }
        int selected = i == m->sel;
        if (selected) {
            fill(s, xl - K(3), hy0, xv + K(6) - K(3), hy1, 55, 62, 130, 235);
            fill(s, xl - K(3), hy0, xl - K(3) + K(0.6) + 1, hy1, 255, 150, 30, 255);
        }
        if (selected)
            ops->text(ctx, s, fi, it.label, xl, y, 0, 255, 255, 255);
        else
            ops->text(ctx, s, fi, it.label, xl, y, 0, 205, 205, 215);
        if (it.value && it.value[0]) {
            char v[96];
            if (it.type == 1 || it.type == 2 || it.type == 5 || it.type == 6)
                snprintf(v, sizeof v, "\xE2\x80\xB9  %s  \xE2\x80\xBA", it.value);
            else
                snprintf(v, sizeof v, "%s", it.value);
            int w = ops->width(ctx, fi, v);
            if (selected)
                ops->text(ctx, s, fi, v, xv - w, y, 0, 255, 215, 90);
            else
                ops->text(ctx, s, fi, v, xv - w, y, 0, 230, 185, 80);
        }
    }
    // Rows really drawn, so that the pictures start right below the last one in a short list.
    int shown = m->nitems - first < n ? m->nitems - first : n;
    if (fs && m->npics > 0)
        pictures(s, m, ops, fs, K(2.4), xl - K(3), xv + K(3), top + shown * r + K(2), bottom);
    if (fs && first > 0) ops->text(ctx, s, fs, "\xE2\x96\xB2", xv, sy, 0, 150, 150, 180);
    if (fs && first + n < m->nitems) ops->text(ctx, s, fs, "\xE2\x96\xBC", xv, bottom, 0, 150, 150, 180);

    // The help line, or the status message in gold, shrunk to the panel's width.
    int status = m->msg && m->msg[0];
    const char *help = status ? m->msg : (m->help ? m->help : "");
    void *fh = ops->font(ctx, 0, K(2.3));
    if (fh) {
        int w = ops->width(ctx, fh, help);
        if (w > pw - 4 * k) {
            ops->font_free(ctx, fh);
            // Text width goes roughly with font height, so the height is scaled by available width
            // over measured width: 1468 pixels for a text of 2000 turn 24 into 18. The width is
            // then measured again for centring.
            fh = ops->font(ctx, 0, (int)((pw - 4 * k) * 2.3 * k / w));
            w = fh ? ops->width(ctx, fh, help) : 0;
        }
        if (fh) {
            if (status)
                ops->text(ctx, s, fh, help, px + (pw - w) / 2, py + ph - K(5), 0, 255, 220, 90);
            else
                ops->text(ctx, s, fh, help, px + (pw - w) / 2, py + ph - K(5), 0, 165, 165, 190);
        }
    }
    // Fonts dropped while shrinking were already freed and their pointers replaced, so each font
    // left here is freed once.
    void *made[] = {ft, fs, fb, fi, fh};
    for (void *p : made)
        if (p) ops->font_free(ctx, p);
}

// ---------------------------------------------------------------- the menu's content

namespace {
void (*s_fill)(HdMenu *m);
std::atomic<int> s_changed{1}; // set and taken on the UI thread; atomic so that any thread may set it
} // namespace

void hd_menu_source(void (*fill)(HdMenu *m)) {
    s_fill = fill;
}

int hd_menu_fill(HdMenu *m) {
    // Without a source m is left untouched, and menu_render gives up before it allocates anything.
    if (!s_fill) return 0;
    s_fill(m);
    return 1;
}

void hd_menu_changed(void) {
    // Relaxed order is enough for the flag alone; it does not publish menu data written by another
    // thread.
    s_changed.store(1, std::memory_order_relaxed);
}

int hd_menu_take_changed(void) {
    // Reading and clearing in one step keeps a mark set at the same moment from being lost.
    // hd_menu_step takes the mark before rendering, so a change reported during the render causes
    // another one.
    return s_changed.exchange(0, std::memory_order_relaxed);
}
