// The pixel-stage model, the constant buffer it reads, the swap-chain model order and the
// 24-bit capture layout: natively and under Wine.
#include "video/crt_ref.h"
#include "video/d3d_model.h"
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// A picture of vertical stripes of indices 1..8 (40 columns each) over a grey palette ramp,
// and a white index 9.
struct Pic {
    // One byte per pixel, row after row: 64000 = 320 * 200.
    uint8_t idx[64000];
    // Six-bit components, 0 to 63; src() turns them into the eight-bit rows of pal.
    uint8_t pal6[256][3];
    uint8_t pal[256][4];
    // Alpha 0 throughout, so the overlay leaves the picture as it is until a test fills it in.
    std::vector<uint8_t> ovl = std::vector<uint8_t>(640 * 400 * 4, 0);
    // The result points into this Pic, which must outlive it. Later writes to idx or ovl are seen
    // through those pointers, but a change to pal6 needs another call, because pal is worked out
    // here.
    CrtSource src() {
        crt_palette_row(pal6, pal);
        return {idx, pal, {ovl.data(), 640, 400}, {}, {}};
    }
    Pic() {
        memset(pal6, 0, sizeof pal6);
        // Grey levels 7, 14 up to 56: all different, and darker than the white at 63, so a pixel's
        // value tells which stripe it came from.
        for (int i = 1; i <= 8; i++) pal6[i][0] = pal6[i][1] = pal6[i][2] = (uint8_t)(i * 7);
        pal6[9][0] = pal6[9][1] = pal6[9][2] = 63;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) idx[y * 320 + x] = (uint8_t)(1 + x / 40);
    }
};

// Filter 0 at aspect 0 and full size. The scanline, curvature, mask, vignette and glow settings
// stay switched on, so the tests also show that this filter ignores them.
CrtSettings sharp43() {
    return {0, 60, 30, 1, 1, 1, 0, 100};
}

TEST(CrtParams, FieldsFromTheSettingsAndTheViewRectangle) {
    CrtSettings s = {3, 60, 30, 1, 0, 1, 0, 100};
    CrtParams P = crt_params(1920, 1080, &s);
    float want[20] = {1920, 1080, 240, 0, 1440, 1080, 3, 0.6f, 0.18f, 0.35f, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    // Reading on from outSize treats CrtParams as twenty packed floats, so the order of its
    // members is tested along with their values. A 4:3 view 1080 high is 1440 wide, which puts it
    // at x = (1920 - 1440) / 2 = 240.
    const float *got = &P.outSize[0];
    for (int i = 0; i < 20; i++) EXPECT_FLOAT_EQ(got[i], want[i]) << "float " << i;
    s = {1, 0, 0, 0, 1, 0, 1, 80};
    P = crt_params(960, 720, &s);
    EXPECT_EQ(P.mask, 0.0f);
    EXPECT_FLOAT_EQ(P.vign, 0.35f);
    EXPECT_EQ(P.bloom, 0.0f);
    EXPECT_EQ(P.viewSize[0], 768.0f); // integer scale 3x (960x720), 80 %
}

TEST(CrtPalette, SixBitValuesBecomeEightBitsWithOpaqueAlpha) {
    uint8_t pal6[256][3] = {}, row[256][4];
    pal6[1][0] = 63, pal6[1][1] = 32, pal6[1][2] = 0xFF; // the top bits are not the DAC's
    crt_palette_row(pal6, row);
    EXPECT_EQ(row[1][0], 255);
    // 32 * 255 / 63 = 129.5, cut down to 129.
    EXPECT_EQ(row[1][1], 129);
    EXPECT_EQ(row[1][2], 255);
    EXPECT_EQ(row[1][3], 255);
    // An entry left at zero is still opaque.
    EXPECT_EQ(row[0][3], 255);
}

TEST(CrtRef, SharpShowsTheSourcePixelUnderEachScreenPixelAndBlackBars) {
    Pic p;
    p.idx[0] = 9; // one white pixel in the corner
    CrtSource s = p.src();
    CrtSettings set = sharp43();
    CrtParams P = crt_params(1920, 1080, &set); // picture 1440x1080 at x = 240
    uint8_t c[3];
    for (int x = 0; x < 1920; x += 7) {
        crt_ref_rgb8(&P, &s, x, 540, c);
        // The view covers x = 240 to 1679. A stripe is 40 * 4.5 = 180 screen pixels wide, a whole
        // number, so integer division changes stripe at the same x as the pixel centres do: x =
        // 419 gives column 39 and index 1, x = 420 gives column 40 and index 2.
        int want = x < 240 || x >= 1680 ? 0 : p.pal[1 + (x - 240) * 320 / 1440 / 40][0];
        ASSERT_EQ(c[0], want) << "x " << x;
        ASSERT_EQ(c[0], c[1]);
    }
    crt_ref_rgb8(&P, &s, 240, 0, c);
    EXPECT_EQ(c[0], 255);
    // The centre 243.5 lies 3.5 pixels into the view, still inside the 4.5 of column 0; 245.5 lies
    // 5.5 in, which is column 1. Pixel 244 is left out because its centre falls exactly on the
    // edge.
    crt_ref_rgb8(&P, &s, 243, 0, c); // 4.5 screen pixels per source pixel
    EXPECT_EQ(c[0], 255);
    crt_ref_rgb8(&P, &s, 245, 0, c);
    EXPECT_EQ(c[0], p.pal[1][0]);
    // The last column of the bar stays black although the white pixel starts right beside it.
    crt_ref_rgb8(&P, &s, 239, 0, c);
    EXPECT_EQ(c[0], 0);
}

TEST(CrtRef, SmoothBlendsOnlyAboutOneScreenPixelAtEachSourceEdge) {
    Pic p;
    CrtSource s = p.src();
    CrtSettings set = sharp43();
    set.filter = 1;
    CrtParams P = crt_params(960, 720, &set); // 3 screen pixels per source column
    // Source columns 39 | 40 change colour at screen x = 120.
    uint8_t a[3], b[3], m[3], z[3];
    // The centres 117.5 and 122.5 are 2.5 screen pixels from the edge at 120, outside the blended
    // band, so both must show their stripe's colour unchanged.
    crt_ref_rgb8(&P, &s, 117, 300, a);
    crt_ref_rgb8(&P, &s, 122, 300, b);
    crt_ref_rgb8(&P, &s, 119, 300, m);
    crt_ref_rgb8(&P, &s, 120, 300, z);
    EXPECT_EQ(a[0], p.pal[1][0]);
    EXPECT_EQ(b[0], p.pal[2][0]);
    EXPECT_GT(m[0] + z[0], 2 * p.pal[1][0]); // the band between them is a blend
    EXPECT_LT(m[0] + z[0], 2 * p.pal[2][0]);
}

TEST(CrtRef, ScanlinesDarkenTheLowerHalfOfEachSourceRowByTheirStrength) {
    Pic p;
    CrtSource s = p.src();
    CrtSettings set = sharp43();
    set.filter = 2;
    set.scanline = 100;
    CrtParams P = crt_params(960, 720, &set); // 3.6 screen rows per source row
    uint8_t top[3], low[3];
    // Screen row 0 has its centre at 0.5 / 3.6 = 0.14 of source row 0, in the bright upper half;
    // row 3 is at 3.5 / 3.6 = 0.97 of the same source row, in the dark part.
    crt_ref_rgb8(&P, &s, 10, 0, top);
    crt_ref_rgb8(&P, &s, 10, 3, low);
    EXPECT_EQ(top[0], p.pal[1][0]);
    EXPECT_EQ(low[0], 0);
    set.scanline = 50;
    // P holds numbers worked out from the settings, so it has to be computed again after set
    // changes.
    P = crt_params(960, 720, &set);
    crt_ref_rgb8(&P, &s, 10, 3, low);
    EXPECT_NEAR(low[0], p.pal[1][0] / 2, 1);
}

TEST(CrtRef, CrtWithEverythingOffIsSmoothAwayFromTheEdges) {
    Pic p;
    CrtSource s = p.src();
    CrtSettings soft = {1, 0, 0, 0, 0, 0, 0, 100}, crt = soft;
    crt.filter = 3;
    CrtParams Ps = crt_params(960, 720, &soft), Pc = crt_params(960, 720, &crt);
    // The samples keep at least 10 pixels from the border, beyond the edge fade, which reaches
    // about 3.8 pixels in from the sides and 2.9 from top and bottom at this size.
    for (int y = 10; y < 710; y += 37)
        for (int x = 10; x < 950; x += 13) {
            uint8_t a[3], b[3];
            crt_ref_rgb8(&Ps, &s, x, y, a);
            crt_ref_rgb8(&Pc, &s, x, y, b);
            ASSERT_EQ(memcmp(a, b, 3), 0) << x << "," << y;
        }
    // The edge fades to black within 0.4 % of the picture.
    uint8_t e[3];
    // The centre of column 0 is 0.5 / 960 = 0.05 % of the width in, about an eighth of the way
    // through the fade.
    crt_ref_rgb8(&Pc, &s, 0, 360, e);
    EXPECT_LT(e[0], p.pal[1][0] / 2);
}

TEST(CrtRef, PhosphorMaskTintsColumnsInThreesAndVignetteDarkensCorners) {
    Pic p;
    // With white everywhere, the output is the mask or vignette factor itself.
    for (int i = 0; i < 64000; i++) p.idx[i] = 9;
    CrtSource s = p.src();
    CrtSettings set = {3, 0, 0, 1, 0, 0, 0, 100};
    CrtParams P = crt_params(960, 720, &set);
    float c[3][3];
    // crt_ref_pixel gives floats that may exceed 1, so the 1.063 of a lit channel can be checked
    // before any clamping to bytes. Columns 480, 481 and 482 light red, green and blue in turn.
    for (int k = 0; k < 3; k++) crt_ref_pixel(&P, &s, 480.5f + k, 360.5f, c[k]);
    // 1 + (1.18 * 1 - 1) * 0.35 on the lit channel, 1 + (1.18 * 0.7 - 1) * 0.35 on the others
    EXPECT_NEAR(c[0][0], 1.063f, 1e-4);
    EXPECT_NEAR(c[0][1], 0.93910f, 1e-4);
    EXPECT_NEAR(c[1][1], 1.063f, 1e-4);
    EXPECT_NEAR(c[2][2], 1.063f, 1e-4);
    EXPECT_NEAR(c[2][0], 0.93910f, 1e-4);
    set = {3, 0, 0, 0, 1, 0, 0, 100};
    P = crt_params(960, 720, &set);
    float mid[3], corner[3];
    crt_ref_pixel(&P, &s, 480.5f, 360.5f, mid);
    crt_ref_pixel(&P, &s, 30.5f, 30.5f, corner);
    EXPECT_NEAR(mid[0], 1.0f, 1e-5); // v.x * v.y * 18 > 1 in the middle: no darkening
    // The same formula in double precision: vx is about 0.0308 and vy 0.0406, so the product times
    // 18 is 0.0225 and its 0.35th power about 0.26. In the middle 0.25 * 0.25 * 18 = 1.125 is held
    // at 1.
    double vx = 30.5 / 960 * (1 - 30.5 / 960), vy = 30.5 / 720 * (1 - 30.5 / 720);
    EXPECT_NEAR(corner[0], pow(vx * vy * 18, 0.35), 1e-4);
}

TEST(CrtRef, OverlayIsMixedByItsAlphaOverThePictureOnly) {
    Pic p;
    for (int i = 0; i < 640 * 400; i++) {
        uint8_t *o = &p.ovl[4 * i];
        o[0] = 255, o[1] = 0, o[2] = 0, o[3] = i < 640 * 200 ? 255 : 0; // upper half opaque red
    }
    CrtSource s = p.src();
    CrtSettings set = sharp43();
    CrtParams P = crt_params(1920, 1080, &set);
    uint8_t up[3], low[3], bar[3];
    // Row 100 of 1080 falls in the opaque upper half of the overlay and row 900 in the lower half,
    // whose texels are still red but have alpha 0, so no red may show there. Column 100 is in the
    // left bar, where even opaque overlay must not appear.
    crt_ref_rgb8(&P, &s, 300, 100, up);
    crt_ref_rgb8(&P, &s, 300, 900, low);
    crt_ref_rgb8(&P, &s, 100, 100, bar);
    EXPECT_EQ(std::string((char *)up, 3), std::string("\xff\0\0", 3));
    EXPECT_EQ(low[0], p.pal[1][0]);
    EXPECT_EQ(low[1], p.pal[1][1]);
    EXPECT_EQ(bar[0], 0);
}

// ---------------------------------------------------------------- swap-chain models

struct Tries {
    // Names in the order tried, with "/warp" added for an attempt on the software device.
    std::vector<std::string> seen;
    int ok_at = -1; // attempt number that succeeds
};
// The callback that swap_model_pick tries models with: 0 means success. The name is stored first,
// so size - 1 is the attempt's zero-based number. Failures return a different code for each
// attempt, which lets the test tell which one was reported; ok_at = -1 matches no attempt.
long record(void *ctx, const SwapModel *m, int warp) {
    Tries *t = (Tries *)ctx;
    t->seen.push_back(std::string(m->name) + (warp ? "/warp" : ""));
    return (int)t->seen.size() - 1 == t->ok_at ? 0 : (long)0x887A0004 - (long)t->seen.size();
}

TEST(SwapModels, TriedInOrderWithWarpOnlyAfterBlit) {
    struct Case {
        // ok_at counts attempts, while want_index is a position in g_swap_models. They differ for
        // WARP, which reuses the blit entry: the fifth attempt (ok_at 4) still gives index 3, and
        // so does the second one with blit_only.
        int blit_only, ok_at, want_index;
        std::vector<std::string> want;
    } cases[] = {
        {0, 0, 0, {"flip discard + tearing"}},
        {0, 2, 2, {"flip discard + tearing", "flip discard", "flip sequential"}},
        {0, -1, -1, {"flip discard + tearing", "flip discard", "flip sequential", "blit", "blit/warp"}},
        {0, 4, 3, {"flip discard + tearing", "flip discard", "flip sequential", "blit", "blit/warp"}},
        {1, -1, -1, {"blit", "blit/warp"}},
        {1, 1, 3, {"blit", "blit/warp"}},
    };
    for (const Case &c : cases) {
        Tries t;
        t.ok_at = c.ok_at;
        long err = 0;
        EXPECT_EQ(swap_model_pick(c.blit_only, record, &t, &err), c.want_index);
        EXPECT_EQ(t.seen, c.want);
        if (c.want_index < 0) {
            EXPECT_EQ(err, (long)0x887A0004 - (long)c.want.size()) << "the last failure";
        }
    }
    EXPECT_EQ(g_swap_models[0].flags, 0x800u);
    EXPECT_EQ(g_swap_models[3].effect, 0);
}

// ---------------------------------------------------------------- when Direct3D presents

TEST(D3dPresentDue, OncePerTickForNewPicturesEverySecondTickWhenFrozenAtOnceForTheOverlay) {
    struct Case {
        uint32_t last_seq;
        int32_t last_shown;
        uint32_t seq;
        int32_t now;
        int ovl, want;
        const char *what;
    } cases[] = {
        {10, 100, 11, 101, 0, 1, "a new picture on the next tick"},
        {10, 100, 13, 100, 0, 0, "more pictures within the tick presented last"},
        {10, 100, 10, 101, 0, 0, "no new picture, one tick later"},
        {10, 100, 10, 102, 0, 1, "no new picture for two ticks: frozen, presented again"},
        {10, 100, 10, 100, 1, 1, "the overlay changed"},
        {0, 0, 1, 0, 0, 0, "the first picture before the retrace moved"},
    };
    for (const Case &c : cases) {
        D3dClock k = {c.last_seq, c.last_shown};
        EXPECT_EQ(d3d_present_due(&k, c.seq, c.now, c.ovl), c.want) << c.what;
    }
    // The game blits five pictures per tick for ten ticks: ten presents.
    D3dClock k = {0, 0};
    int presents = 0;
    for (int32_t now = 1; now <= 10; now++)
        for (uint32_t i = 0; i < 5; i++) {
            // Sequence numbers run from 5 to 54 without a repeat, so each call brings a new
            // picture and the tick alone decides.
            uint32_t seq = (uint32_t)now * 5 + i;
            // Recording the present is what makes the other four pictures of the tick not due;
            // without it they would be counted as well.
            if (d3d_present_due(&k, seq, now, 0)) presents++, d3d_present_done(&k, seq, now);
        }
    EXPECT_EQ(presents, 10);
}

// ---------------------------------------------------------------- 24-bit capture layout

TEST(Bmp24, RowsArePaddedToFourBytesAndTheHeaderDescribesATopDownPicture) {
    // 641 * 3 = 1923 bytes are rounded up to 1924, while 640 * 3 = 1920 is already a multiple of
    // four and gets no padding.
    EXPECT_EQ(bmp24_row_size(641), 1924);
    EXPECT_EQ(bmp24_row_size(640), 1920);
    EXPECT_EQ(bmp24_row_size(1), 4);
    EXPECT_EQ(bmp24_row_size(2), 8);
    uint8_t h[54];
    bmp24_header(h, 641, 3);
    uint32_t size, off, hs, bpp;
    int32_t w, ht;
    // The 32-bit fields lie at offsets such as 2 and 10, which are not aligned, so they are copied
    // out and not read through a cast pointer.
    memcpy(&size, h + 2, 4), memcpy(&off, h + 10, 4), memcpy(&hs, h + 14, 4);
    memcpy(&w, h + 18, 4), memcpy(&ht, h + 22, 4);
    bpp = h[28] | h[29] << 8;
    EXPECT_EQ(std::string((char *)h, 2), "BM");
    EXPECT_EQ(size, 54u + 3 * 1924);
    EXPECT_EQ(off, 54u);
    EXPECT_EQ(hs, 40u);
    EXPECT_EQ(w, 641);
    // A negative height marks rows stored from the top down.
    EXPECT_EQ(ht, -3);
    EXPECT_EQ(h[26], 1);
    EXPECT_EQ(bpp, 24u);
    uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8}, row[8];
    // The filler shows that bmp24_row writes the two padding bytes itself: two pixels take 6 bytes
    // of an 8-byte row. Red and blue change places and alpha is dropped.
    memset(row, 0xEE, sizeof row);
    bmp24_row(row, rgba, 2);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 8), (std::vector<uint8_t>{3, 2, 1, 7, 6, 5, 0, 0}));
}

} // namespace
