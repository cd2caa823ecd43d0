// The pixel shader's arithmetic in single-precision C++, step for step as the shader source
// (video/shader.cpp) writes it, and the constant buffer it reads.
#include "video/crt_ref.h"
#include "video/view.h"
#include <math.h>

// Every field starts at zero, so the artwork and side layers stay off until something else sets
// artOn and sideOn. The percentage settings become fractions here; curvature is scaled again, so
// 100 gives 0.6 and 50 gives 0.3.
CrtParams crt_params(int bb_w, int bb_h, const CrtSettings *s) {
    CrtParams P = {};
    ViewRect v = view_rect_sized(bb_w, bb_h, s->aspect, s->game_size);
    P.outSize[0] = (float)bb_w;
    P.outSize[1] = (float)bb_h;
    P.viewPos[0] = (float)v.x;
    P.viewPos[1] = (float)v.y;
    P.viewSize[0] = (float)v.w;
    P.viewSize[1] = (float)v.h;
    P.filt = (float)s->filter;
    P.scan = (float)s->scanline / 100.0f;
    P.curve = (float)s->curvature / 100.0f * 0.6f;
    P.mask = s->mask ? 0.35f : 0.0f;
    P.vign = s->vignette ? 0.35f : 0.0f;
    // 1 stretches the overlay over the game view; crt_ref_pixel reads a value above 1.5 as an
    // overlay laid pixel for pixel over the whole output.
    P.ovlOn = 1.0f;
    P.bloom = s->glow ? 1.0f : 0.0f;
    return P;
}

// Needs outSize, so it runs after crt_params; an empty picture leaves the artwork off. With
// 1920x1080 output and a 1000x1000 picture, fit takes the smaller scale 1.08 (1080x1080 at x 420),
// and otherwise 1.92 fills the width and crops, with y at -420.
void crt_art_rect(CrtParams *P, int A, int B, int fit, int has_alpha) {
    if (A <= 0 || B <= 0) return;
    float W = P->outSize[0], H = P->outSize[1];
    float sx = W / (float)A, sy = H / (float)B;
    float k = fit ? (sx < sy ? sx : sy) : (sx > sy ? sx : sy);
    P->artOn = 1.0f;
    P->artAlpha = has_alpha ? 1.0f : 0.0f;
    P->artSize[0] = (float)A * k;
    P->artSize[1] = (float)B * k;
    P->artPos[0] = (W - (float)A * k) * 0.5f;
    P->artPos[1] = (H - (float)B * k) * 0.5f;
}

// Channels stay in red, green, blue order, unlike colour_table. The division truncates: 63 gives
// 255 and 32 gives 129.
void crt_palette_row(const uint8_t pal[256][3], uint8_t out[256][4]) {
    for (int i = 0; i < 256; i++) {
        for (int k = 0; k < 3; k++) out[i][k] = (uint8_t)((pal[i][k] & 0x3F) * 255 / 63);
        out[i][3] = 255;
    }
}

namespace {

struct F3 {
    float r, g, b;
};

F3 add(F3 a, F3 b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
F3 mul(F3 a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}
// HLSL lerp: a + t * (b - a).
float lerpf(float a, float b, float t) {
    return a + t * (b - a);
}
F3 lerp3(F3 a, F3 b, float t) {
    return {lerpf(a.r, b.r, t), lerpf(a.g, b.g, t), lerpf(a.b, b.b, t)};
}
float saturate(float v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}
float fracf(float v) {
    return v - floorf(v);
}
// Smoothstep with its lower edge at 0: 0 at x = 0, 0.5 at t / 2, 1 from t on. t must not be 0.
float smoothstep0(float t, float x) {
    float u = saturate(x / t);
    return u * u * (3.0f - 2.0f * u);
}
int clampi(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}
bool in01(float u, float v) {
    return u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
}

struct Texel {
    float r, g, b, a;
};

// Outside the image, or without one, the result is fully transparent, so the layers mixed by this
// alpha leave the colour beneath unchanged.
Texel texel(const CrtImage &im, int x, int y) {
    if (!im.px || x < 0 || y < 0 || x >= im.w || y >= im.h) return {0, 0, 0, 0};
    const uint8_t *p = im.px + ((size_t)y * im.w + x) * 4;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// A bilinear sample with clamp addressing at texture coordinates (u, v).
Texel bilinear(const CrtImage &im, float u, float v) {
    if (!im.px) return {0, 0, 0, 0};
    // Texel centres lie at half positions, hence the 0.5. At u = 0 this gives -0.5, both columns
    // clamp to 0 and the edge colour comes back unmixed.
    float sx = u * im.w - 0.5f, sy = v * im.h - 0.5f;
    float fx0 = floorf(sx), fy0 = floorf(sy);
    float fx = sx - fx0, fy = sy - fy0;
    int x0 = (int)fx0, y0 = (int)fy0;
    int xa = clampi(x0, 0, im.w - 1), xb = clampi(x0 + 1, 0, im.w - 1);
    int ya = clampi(y0, 0, im.h - 1), yb = clampi(y0 + 1, 0, im.h - 1);
    Texel t00 = texel(im, xa, ya), t10 = texel(im, xb, ya), t01 = texel(im, xa, yb), t11 = texel(im, xb, yb);
    auto mix = [&](float a, float b, float c, float d) {
        return lerpf(lerpf(a, b, fx), lerpf(c, d, fx), fy);
    };
    return {mix(t00.r, t10.r, t01.r, t11.r), mix(t00.g, t10.g, t01.g, t11.g), mix(t00.b, t10.b, t01.b, t11.b),
            mix(t00.a, t10.a, t01.a, t11.a)};
}

// Source pixel (i, j), clamped to the picture: index n read as n / 255, palette column
// int(value * 255 + 0.5).
F3 src_px(const CrtSource *s, int i, int j) {
    i = clampi(i, 0, 319);
    j = clampi(j, 0, 199);
    float v = s->idx[j * 320 + i] / 255.0f;
    // The added 0.5 keeps a product that lands just under n from truncating to palette entry n -
    // 1.
    const uint8_t *c = s->pal[(int)(v * 255.0f + 0.5f)];
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
}

F3 sharp(const CrtSource *s, float u, float v) {
    return src_px(s, (int)floorf(u * 320.0f), (int)floorf(v * 200.0f));
}

// Each source pixel flat in the middle, blended over about one screen pixel at its edges.
F3 soft(const CrtParams *P, const CrtSource *s, float u, float v) {
    float sx = u * 320.0f - 0.5f, sy = v * 200.0f - 0.5f;
    float ix = floorf(sx), iy = floorf(sy);
    float fx = sx - ix, fy = sy - iy;
    // The blend is steepened by the enlargement. At 960 columns the factor is 3: a fraction of 0.2
    // saturates to 0, 0.4 becomes 0.2 and 0.5 stays 0.5.
    fx = saturate((fx - 0.5f) * (P->viewSize[0] / 320.0f) + 0.5f);
    fy = saturate((fy - 0.5f) * (P->viewSize[1] / 200.0f) + 0.5f);
    int i = (int)ix, j = (int)iy;
    F3 top = lerp3(src_px(s, i, j), src_px(s, i + 1, j), fx);
    F3 bot = lerp3(src_px(s, i, j + 1), src_px(s, i + 1, j + 1), fx);
    return lerp3(top, bot, fy);
}

} // namespace

// px and py are pixel centres. Layers go on in a fixed order: game picture, artwork, side image,
// overlay. The result is not clamped; crt_ref_rgb8 does that.
void crt_ref_pixel(const CrtParams *P, const CrtSource *s, float px, float py, float out[3]) {
    float u0 = (px - P->viewPos[0]) / P->viewSize[0], v0 = (py - P->viewPos[1]) / P->viewSize[1];
    // Taken from the uncurved position, so the artwork, side image and overlay keep a straight
    // border while the game picture bends within it.
    bool inside = in01(u0, v0);
    float u = u0, v = v0;
    F3 c = {0, 0, 0};

    Texel a = {0, 0, 0, 0};
    if (P->artOn > 0.0f) {
        float ua = (px - P->artPos[0]) / P->artSize[0], va = (py - P->artPos[1]) / P->artSize[1];
        if (in01(ua, va)) a = bilinear(s->art, ua, va);
    }

    bool crt = P->filt > 2.5f;
    if (crt) {
        float cx = 2.0f * u0 - 1.0f, cy = 2.0f * v0 - 1.0f;
        // Each axis is pushed outward by the square of the other, leaving the centre lines
        // straight. At a corner with curve 0.6, bx is 1.15 and u 1.075, outside the picture, so it
        // stays black.
        float bx = cx * (1.0f + P->curve * cy * cy * 0.25f);
        float by = cy * (1.0f + P->curve * cx * cx * 0.35f);
        u = 0.5f * bx + 0.5f;
        v = 0.5f * by + 0.5f;
    }

    if (in01(u, v)) {
        c = P->filt > 0.5f ? soft(P, s, u, v) : sharp(s, u, v);
        if (P->filt > 1.5f) {
            float y = fracf(v * 200.0f);
            float beam;
            if (crt) {
                // t runs from -1.1 to 1.1 across a source row, so the beam is 1 at its middle and
                // about 0.05 at its edges.
                float t = (y - 0.5f) * 2.2f;
                beam = powf(2.7182817f, -(t * t) * 2.5f); // e to the power, as the shader writes it
            } else {
                beam = y < 0.5f ? 1.0f : 0.0f;
            }
            float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
            // Bright colours are darkened less between beams: white keeps only 0.65 of the
            // scanline depth.
            float k = crt ? 1.0f - 0.35f * l : 1.0f;
            float w = 1.0f + (beam - 1.0f) * P->scan * k;
            c = mul(c, crt ? w * (1.0f + 0.30f * P->scan) : w);
        }
        if (crt) {
            if (P->mask > 0.0f) {
                // The mask follows output columns, not source pixels. At strength 0.35 the
                // favoured channel is multiplied by about 1.063 and the other two by about 0.939.
                int m = (int)px % 3;
                F3 mc = m == 0 ? F3{1.0f, 0.7f, 0.7f} : m == 1 ? F3{0.7f, 1.0f, 0.7f} : F3{0.7f, 0.7f, 1.0f};
                c.r *= 1.0f + (1.18f * mc.r - 1.0f) * P->mask;
                c.g *= 1.0f + (1.18f * mc.g - 1.0f) * P->mask;
                c.b *= 1.0f + (1.18f * mc.b - 1.0f) * P->mask;
            }
            if (P->bloom > 0.0f) {
                // The glow adds 0.18 of the average of four neighbours one source pixel away,
                // sampled before scanlines and mask; src_px clamps those beyond the border.
                F3 g = add(add(soft(P, s, u + 1.0f / 320.0f, v), soft(P, s, u - 1.0f / 320.0f, v)),
                           add(soft(P, s, u, v + 1.0f / 200.0f), soft(P, s, u, v - 1.0f / 200.0f)));
                c = add(c, mul(g, 0.25f * P->bloom * 0.18f));
            }
            float vx = u * (1.0f - u), vy = v * (1.0f - v);
            // The centre gives 0.25 * 0.25 * 18 = 1.125, saturated to 1, so a middle area is not
            // darkened at all.
            float vg = saturate(vx * vy * 18.0f);
            // A power of 0 is 1 even at the border, where the vignette's base is 0.
            vg = P->vign > 0.0f ? powf(vg, P->vign) : 1.0f;
            // Width of the fade to black at the picture's edges, in texture coordinates: 0.004
            // when flat, 0.0136 at curve 0.6.
            float t = 0.004f * (1.0f + 4.0f * P->curve);
            float ex = smoothstep0(t, u) * smoothstep0(t, 1.0f - u);
            float ey = smoothstep0(t, v) * smoothstep0(t, 1.0f - v);
            c = mul(c, vg * ex * ey);
        }
    }

    if (P->artOn > 0.0f) {
        // Outside the view the artwork replaces the colour, weighted by its alpha over black;
        // inside, it covers the game only when it has transparent pixels.
        if (!inside)
            c = {a.r * a.a, a.g * a.a, a.b * a.a};
        else if (P->artAlpha > 0.0f)
            c = lerp3(c, {a.r, a.g, a.b}, a.a);
    }
    if (P->sideOn > 0.0f && !inside) {
        Texel t = texel(s->side, (int)px, (int)py);
        c = lerp3(c, {t.r, t.g, t.b}, t.a);
    }
    if (P->ovlOn > 1.5f) {
        Texel o = texel(s->ovl, (int)px, (int)py);
        c = lerp3(c, {o.r, o.g, o.b}, o.a);
    } else if (P->ovlOn > 0.0f && inside) {
        // Uses the uncurved u0 and v0, so the menu is not bent with the game picture.
        Texel o = bilinear(s->ovl, u0, v0);
        c = lerp3(c, {o.r, o.g, o.b}, o.a);
    }
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
}

void crt_ref_rgb8(const CrtParams *P, const CrtSource *s, int x, int y, uint8_t out[3]) {
    float f[3];
    crt_ref_pixel(P, s, (float)x + 0.5f, (float)y + 0.5f, f);
    // Glow and scanline gain can exceed 1, so the value is saturated before the conversion to a
    // byte, then rounded to nearest.
    for (int k = 0; k < 3; k++) out[k] = (uint8_t)(saturate(f[k]) * 255.0f + 0.5f);
}
