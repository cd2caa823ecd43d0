// Colour table and menu composition of the GDI presenter, plain integer arithmetic.
#include "video/compose.h"
#include <atomic>
#include <string.h>

namespace {
uint8_t s_ovl[OVL_W * OVL_H * 4];
// Set after a change of s_ovl, taken by the upload. Relaxed is enough: the pixels themselves are
// written and read on the UI thread only.
std::atomic<int> s_ovl_changed{0};
int s_ovl_shown; // UI thread only
} // namespace

uint8_t *ovl_pixels(void) {
    return s_ovl;
}
void ovl_changed(void) {
    s_ovl_changed.store(1, std::memory_order_relaxed);
}
int ovl_take_changed(void) {
    return s_ovl_changed.exchange(0, std::memory_order_relaxed);
}
int ovl_is_changed(void) {
    return s_ovl_changed.load(std::memory_order_relaxed);
}
void ovl_set_shown(int shown) {
    s_ovl_shown = shown != 0;
}
int ovl_shown(void) {
    return s_ovl_shown;
}

void colour_table(const uint8_t pal[256][3], uint8_t out[256][4]) {
    for (int i = 0; i < 256; i++) {
        out[i][0] = (uint8_t)((pal[i][2] & 0x3F) * 255 / 63);
        out[i][1] = (uint8_t)((pal[i][1] & 0x3F) * 255 / 63);
        out[i][2] = (uint8_t)((pal[i][0] & 0x3F) * 255 / 63);
        out[i][3] = 0;
    }
}

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>

// Four composed pixels at a time in 16-bit lanes (SSE2, which every Windows since 8 needs):
// out = (overlay * a + game * (255 - a)) / 255 in each channel, the division exact as
// (x + 1 + (x >> 8)) >> 8 for x up to 255 * 255. Alpha 0 gives the game colour and 255 the
// overlay's exactly, so no pixel needs a case of its own.
__attribute__((target("sse2"))) void compose_menu(const uint8_t *vga, const uint8_t table[256][4],
                                                  const uint8_t *ovl, uint32_t *comp) {
    uint32_t t[256];
    memcpy(t, table, sizeof t);
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), full = _mm_set1_epi16(255);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    for (int cy = 0; cy < OVL_H; cy++) {
        const uint8_t *src = vga + (cy >> 1) * 320;
        const uint8_t *o = ovl + cy * OVL_W * 4;
        uint32_t *d = comp + cy * OVL_W;
        for (int cx = 0; cx < OVL_W; cx += 4, o += 16) {
            uint32_t g0 = t[src[cx >> 1]], g1 = t[src[(cx >> 1) + 1]];
            __m128i game = _mm_set_epi32((int)g1, (int)g1, (int)g0, (int)g0);
            __m128i ov = _mm_loadu_si128((const __m128i *)o);
            __m128i out[2];
            for (int h = 0; h < 2; h++) {
                __m128i c = h ? _mm_unpackhi_epi8(game, zero) : _mm_unpacklo_epi8(game, zero);
                __m128i v = h ? _mm_unpackhi_epi8(ov, zero) : _mm_unpacklo_epi8(ov, zero);
                // red, green, blue, alpha -> blue, green, red, alpha like the game's colours
                v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 0, 1, 2)),
                                        _MM_SHUFFLE(3, 0, 1, 2));
                __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)),
                                                _MM_SHUFFLE(3, 3, 3, 3));
                __m128i x = _mm_add_epi16(_mm_mullo_epi16(v, a), _mm_mullo_epi16(c, _mm_sub_epi16(full, a)));
                out[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
            }
            _mm_storeu_si128((__m128i *)(d + cx), _mm_and_si128(_mm_packus_epi16(out[0], out[1]), rgb));
        }
    }
}

__attribute__((target("sse2"))) int same_bytes(const void *a, const void *b, size_t n) {
    const uint8_t *p = (const uint8_t *)a, *q = (const uint8_t *)b;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) { // four blocks of 16 bytes, one test
        __m128i e =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(p + i)),
                                                       _mm_loadu_si128((const __m128i *)(q + i))),
                                        _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(p + i + 16)),
                                                       _mm_loadu_si128((const __m128i *)(q + i + 16)))),
                          _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(p + i + 32)),
                                                       _mm_loadu_si128((const __m128i *)(q + i + 32))),
                                        _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(p + i + 48)),
                                                       _mm_loadu_si128((const __m128i *)(q + i + 48)))));
        if (_mm_movemask_epi8(e) != 0xFFFF) return 0;
    }
    for (; i < n; i++)
        if (p[i] != q[i]) return 0;
    return 1;
}
#else
int same_bytes(const void *a, const void *b, size_t n) {
    return memcmp(a, b, n) == 0;
}

void compose_menu(const uint8_t *vga, const uint8_t table[256][4], const uint8_t *ovl, uint32_t *comp) {
    uint32_t t[256];
    memcpy(t, table, sizeof t);
    for (int cy = 0; cy < OVL_H; cy++) {
        const uint8_t *src = vga + (cy >> 1) * 320;
        const uint8_t *o = ovl + cy * OVL_W * 4;
        uint32_t *d = comp + cy * OVL_W;
        for (int cx = 0; cx < OVL_W; cx++, o += 4) {
            uint32_t c = t[src[cx >> 1]], out = 0;
            unsigned a = o[3];
            for (int ch = 0; ch < 3; ch++) { // stored blue, green, red: the overlay's bytes 2, 1, 0
                uint32_t x = o[2 - ch] * a + (c >> 8 * ch & 0xFF) * (255 - a);
                out |= ((x + 1 + (x >> 8)) >> 8) << 8 * ch;
            }
            d[cx] = out;
        }
    }
}
#endif

void expand_rows(const uint8_t *vga, const uint8_t table[256][4], uint32_t *out, int y0, int y1) {
    uint32_t t[256];
    memcpy(t, table, sizeof t);
    for (int i = y0 * 320; i < y1 * 320; i++) out[i] = t[vga[i]];
}

void expand_frame(const uint8_t *vga, const uint8_t table[256][4], uint32_t *out) {
    expand_rows(vga, table, out, 0, 200);
}

void scale_nearest(const uint32_t *src, int sw, int sh, uint32_t *dst, int dw, int dh) {
    scale_nearest_rows(src, sw, sh, dst, dw, dh, 0, dh);
}

void scale_nearest_rows(const uint32_t *src, int sw, int sh, uint32_t *dst, int dw, int dh, int y0, int y1) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || dw > SCALE_MAX || dh > SCALE_MAX) return;
    if (y0 < 0) y0 = 0;
    if (y1 > dh) y1 = dh;
    // The source column of each destination column, kept while the sizes stay the same.
    static int cols[SCALE_MAX], cols_sw, cols_dw;
    if (cols_sw != sw || cols_dw != dw) {
        for (int x = 0; x < dw; x++) cols[x] = (int)((2LL * x + 1) * sw / (2LL * dw));
        cols_sw = sw, cols_dw = dw;
    }
    // Enlarged by a whole factor across (the usual 960 or 1280 of 320): each source pixel k times.
    int k = dw % sw == 0 ? dw / sw : 0;
    int prev = -1; // the first row of the range is always made from its source row
    for (int y = y0; y < y1; y++) {
        int sy = (int)((2LL * y + 1) * sh / (2LL * dh));
        uint32_t *d = dst + (size_t)y * dw;
        if (sy == prev) {
            memcpy(d, d - dw, (size_t)dw * 4);
            continue;
        }
        const uint32_t *s = src + (size_t)sy * sw;
        if (k == 3)
            for (int x = 0; x < sw; x++, d += 3) d[0] = d[1] = d[2] = s[x];
        else if (k == 2 || k == 4)
            for (int x = 0; x < sw; x++, d += k)
                for (int i = 0; i < k; i++) d[i] = s[x];
        else if (2 * dw == 3 * sw && sw % 2 == 0) // the menu's 640 columns into 960: once, twice
            for (int x = 0; x < sw; x += 2, d += 3) d[0] = s[x], d[1] = d[2] = s[x + 1];
        else
            for (int x = 0; x < dw; x++) d[x] = s[cols[x]];
        prev = sy;
    }
}

// The first destination row whose centre falls on source row a or below: row y shows source
// row floor((2y + 1) sh / (2 dh)), which is at least a from (2y + 1) sh >= 2 dh a on.
static int first_row_showing(int sh, int dh, int a) {
    long long num = 2LL * dh * a - sh;
    if (num <= 0) return 0;
    long long y = (num + 2LL * sh - 1) / (2LL * sh);
    return y < dh ? (int)y : dh;
}

void scaled_rows(int sh, int dh, int a, int b, int *y0, int *y1) {
    if (sh <= 0 || dh <= 0 || a >= b) {
        *y0 = *y1 = 0;
        return;
    }
    *y0 = first_row_showing(sh, dh, a);
    *y1 = first_row_showing(sh, dh, b);
    if (*y1 < *y0) *y1 = *y0;
}

int changed_bands(const uint8_t *was, const uint8_t *now, int width, int rows, int gap, RowBand *out,
                  int max) {
    if (max <= 0) return 0;
    int n = 0;
    for (int y = 0; y < rows; y++) {
        size_t at = (size_t)y * width;
        if (same_bytes(was + at, now + at, (size_t)width)) continue;
        if (n && y - out[n - 1].b <= gap) {
            out[n - 1].b = y + 1;
            continue;
        }
        if (n == max) { // one band more than allowed: join across the smallest gap
            int best = 0, best_gap = y - out[n - 1].b; // 0: the gap before this row
            for (int i = 1; i < n; i++)
                if (out[i].a - out[i - 1].b < best_gap) best = i, best_gap = out[i].a - out[i - 1].b;
            if (!best) {
                out[n - 1].b = y + 1;
                continue;
            }
            out[best - 1].b = out[best].b;
            memmove(&out[best], &out[best + 1], (size_t)(n - best - 1) * sizeof *out);
            n--;
        }
        out[n++] = {y, y + 1};
    }
    return n;
}
