// The GDI frame's pixels: palette mapping, the doubled picture and the overlay mixed by alpha.
#include "video/compose.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(Compose, PaletteValuesBecomeEightBitColours) {
    struct Case {
        uint8_t dac, want;
    };
    // Above 63 only the low six bits count, as on the DAC.
    const Case cases[] = {{63, 255}, {32, 129}, {0, 0}, {1, 4}, {31, 125}, {62, 250}, {0x7F, 255}, {0x40, 0}};
    for (const Case &c : cases) {
        uint8_t pal[256][3] = {}, table[256][4];
        pal[5][0] = c.dac; // red
        pal[6][1] = c.dac; // green
        pal[7][2] = c.dac; // blue
        colour_table(pal, table);
        EXPECT_EQ(table[5][2], c.want) << int(c.dac); // stored blue, green, red, 0
        EXPECT_EQ(table[5][0], 0);
        EXPECT_EQ(table[6][1], c.want) << int(c.dac);
        EXPECT_EQ(table[7][0], c.want) << int(c.dac);
        EXPECT_EQ(table[7][2], 0);
        EXPECT_EQ(table[5][3] | table[6][3] | table[7][3], 0);
    }
}

namespace {
struct Scene {
    std::vector<uint8_t> vga, ovl;
    std::vector<uint32_t> comp;
    uint8_t pal[256][3], table[256][4];
    Scene() : vga(64000), ovl(OVL_W * OVL_H * 4), comp(OVL_W * OVL_H, 0xDEADBEEF) {
        for (int i = 0; i < 64000; i++) vga[i] = (uint8_t)(i % 320 + 7 * (i / 320));
        for (int i = 0; i < 256; i++)
            pal[i][0] = (uint8_t)i, pal[i][1] = (uint8_t)(i * 3), pal[i][2] = (uint8_t)(255 - i);
        colour_table(pal, table);
    }
    uint32_t game(int cx, int cy) const { // the doubled game pixel as B, G, R, 0
        const uint8_t *c = table[vga[(cy / 2) * 320 + cx / 2]];
        return c[0] | c[1] << 8 | c[2] << 16;
    }
    void paint(int cx, int cy, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t *o = &ovl[(cy * OVL_W + cx) * 4];
        o[0] = r, o[1] = g, o[2] = b, o[3] = a;
    }
    uint32_t at(int cx, int cy) const {
        const uint8_t *p = (const uint8_t *)&comp[cy * OVL_W + cx];
        return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
    }
};
} // namespace

TEST(Compose, TransparentOverlayShowsTheDoubledPicture) {
    Scene s;
    // Colour but alpha 0 everywhere: it must not tint anything.
    for (int cy = 0; cy < OVL_H; cy++)
        for (int cx = 0; cx < OVL_W; cx++) s.paint(cx, cy, 255, 255, 255, 0);
    compose_menu(s.vga.data(), s.table, s.ovl.data(), s.comp.data());
    for (int cy = 0; cy < OVL_H; cy++)
        for (int cx = 0; cx < OVL_W; cx++) ASSERT_EQ(s.at(cx, cy), s.game(cx, cy)) << cx << "," << cy;
    // Each source pixel covers a 2x2 block: (1,1) and (2,2) come from different pixels.
    EXPECT_EQ(s.at(0, 0), s.at(1, 1));
    EXPECT_NE(s.at(1, 1), s.at(2, 2));
}

TEST(Compose, OpaqueOverlayShowsOnlyItsColour) {
    Scene s;
    for (int cy = 0; cy < OVL_H; cy++)
        for (int cx = 0; cx < OVL_W; cx++) s.paint(cx, cy, (uint8_t)cx, (uint8_t)cy, 77, 255);
    compose_menu(s.vga.data(), s.table, s.ovl.data(), s.comp.data());
    for (int cy = 0; cy < OVL_H; cy++)
        for (int cx = 0; cx < OVL_W; cx++)
            ASSERT_EQ(s.at(cx, cy), 77u | (uint32_t)(cy & 255) << 8 | (uint32_t)(cx & 255) << 16)
                << cx << "," << cy;
}

TEST(Compose, PartialAlphaMixesWithIntegerDivision) {
    Scene s;
    s.pal[s.vga[0]][0] = 63, s.pal[s.vga[0]][1] = 0, s.pal[s.vga[0]][2] = 0; // game pixel red 255
    colour_table(s.pal, s.table);
    s.paint(1, 0, 200, 100, 0, 128);
    s.paint(0, 1, 200, 100, 0, 1);
    s.paint(1, 1, 200, 100, 0, 254);
    compose_menu(s.vga.data(), s.table, s.ovl.data(), s.comp.data());
    // red (200*128 + 255*127) / 255 = 227, green 100*128 / 255 = 50, blue 0
    EXPECT_EQ(s.at(1, 0), 0u | 50u << 8 | 227u << 16);
    // alpha 1: red (200 + 255*254) / 255 = 254, green 100 / 255 = 0
    EXPECT_EQ(s.at(0, 1), 0u | 0u << 8 | 254u << 16);
    // alpha 254: red (200*254 + 255) / 255 = 200, green 100*254 / 255 = 99
    EXPECT_EQ(s.at(1, 1), 0u | 99u << 8 | 200u << 16);
    EXPECT_EQ(s.at(0, 0), 255u << 16); // untouched neighbour
}

TEST(Compose, ExpandedFrameIsThePictureThroughTheColourTable) {
    Scene s;
    std::vector<uint32_t> out(64000);
    expand_frame(s.vga.data(), s.table, out.data());
    for (int i : {0, 1, 319, 320, 31999, 63999}) EXPECT_EQ(out[i], s.game(2 * (i % 320), 2 * (i / 320))) << i;
}

// Every destination pixel shows the source pixel under its centre; sizes change between cases
// (the same width from another source width too), as a resized window does.
TEST(Compose, NearestScalingShowsThePixelUnderEachCentre) {
    struct Case {
        int sw, sh, dw, dh;
    };
    const Case cases[] = {
        {320, 200, 960, 720},  // 3 x 3.6: rows repeat three or four times
        {320, 200, 640, 400},  // whole factors across: 2, 4
        {320, 200, 1280, 960},
        {640, 400, 960, 720},  // the menu picture into the same view
        {320, 200, 1000, 750}, // columns 3 or 4 wide
        {640, 400, 1067, 800}, // 4:3 of a 1280x800 screen
        {320, 200, 200, 125},  // a window smaller than the picture
        {1, 1, 5, 3},
    };
    for (const Case &c : cases) {
        std::vector<uint32_t> src((size_t)c.sw * c.sh), dst((size_t)c.dw * c.dh, 0xDEADBEEF);
        for (size_t i = 0; i < src.size(); i++) src[i] = (uint32_t)i;
        scale_nearest(src.data(), c.sw, c.sh, dst.data(), c.dw, c.dh);
        int bad = 0;
        for (int y = 0; y < c.dh; y++)
            for (int x = 0; x < c.dw; x++) {
                int sx = (int)((x + 0.5) * c.sw / c.dw), sy = (int)((y + 0.5) * c.sh / c.dh);
                if (dst[(size_t)y * c.dw + x] != (uint32_t)(sy * c.sw + sx) && !bad++)
                    ADD_FAILURE() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " at " << x << ","
                                  << y << ": " << dst[(size_t)y * c.dw + x];
            }
        EXPECT_EQ(bad, 0);
    }
}

TEST(Compose, ScalingBeyondTheLimitDrawsNothing) {
    std::vector<uint32_t> src(4, 7), dst(4, 1);
    scale_nearest(src.data(), 2, 2, dst.data(), SCALE_MAX + 1, 1);
    scale_nearest(src.data(), 2, 2, dst.data(), 2, 0);
    EXPECT_EQ(dst, std::vector<uint32_t>(4, 1));
}

// Every partial alpha against every game colour level of a channel: the mix is the integer
// division (overlay * a + game * (255 - a)) / 255 in each channel, none leaking into another.
TEST(Compose, EveryPartialAlphaMixesEachChannelExactly) {
    Scene s;
    for (int i = 0; i < 64000; i++) s.vga[i] = (uint8_t)(i % 320 / 5); // 64 colours across
    for (int i = 0; i < 256; i++)
        s.pal[i][0] = (uint8_t)i, s.pal[i][1] = (uint8_t)(63 - (i & 63)), s.pal[i][2] = (uint8_t)(i * 7);
    colour_table(s.pal, s.table);
    for (int cy = 0; cy < OVL_H; cy++)
        for (int cx = 0; cx < OVL_W; cx++)
            s.paint(cx, cy, (uint8_t)(cx * 3 + cy), (uint8_t)(255 - cy), (uint8_t)(cx ^ cy),
                    (uint8_t)(1 + (cx + cy) % 254));
    compose_menu(s.vga.data(), s.table, s.ovl.data(), s.comp.data());
    int bad = 0;
    for (int cy = 0; cy < OVL_H; cy++)
        for (int cx = 0; cx < OVL_W; cx++) {
            const uint8_t *o = &s.ovl[(cy * OVL_W + cx) * 4];
            uint32_t g = s.game(cx, cy), a = o[3], want = 0;
            for (int ch = 0; ch < 3; ch++) // stored blue, green, red: the overlay's bytes 2, 1, 0
                want |= ((o[2 - ch] * a + (g >> 8 * ch & 0xFF) * (255 - a)) / 255) << 8 * ch;
            if (s.at(cx, cy) != want && !bad++)
                ADD_FAILURE() << cx << "," << cy << " alpha " << a << ": " << std::hex << s.at(cx, cy)
                              << " want " << want;
        }
    EXPECT_EQ(bad, 0);
}

// The destination rows scaled_rows names are exactly those whose centre falls on the source
// rows asked for, for every band of a few sizes (enlarged, the menu picture, reduced).
TEST(Compose, ScaledRowsAreTheRowsShowingTheBand) {
    const int sizes[][2] = {{200, 720}, {200, 750}, {400, 720}, {200, 1080}, {200, 125}, {200, 200}, {200, 1}};
    for (const auto &sz : sizes) {
        int sh = sz[0], dh = sz[1];
        for (int a = 0; a < sh; a += 3)
            for (int b = a + 1; b <= sh; b += 7) {
                int y0, y1;
                scaled_rows(sh, dh, a, b, &y0, &y1);
                for (int y = 0; y < dh; y++) {
                    int sy = (int)((2LL * y + 1) * sh / (2LL * dh));
                    bool shows = sy >= a && sy < b, named = y >= y0 && y < y1;
                    ASSERT_EQ(named, shows) << sh << "->" << dh << " rows " << a << ".." << b << " at " << y
                                            << " (named " << y0 << ".." << y1 << ")";
                }
            }
    }
}

TEST(Compose, ChangedBandsJoinCloseRowsAndKeepAtMostMax) {
    struct Case {
        std::vector<int> rows; // rows changed (of 200)
        int gap, max;
        std::vector<RowBand> want;
    };
    const Case cases[] = {
        {{}, 8, 4, {}},
        {{0}, 8, 4, {{0, 1}}},
        {{199}, 8, 4, {{199, 200}}},
        {{176, 177, 178, 199}, 8, 4, {{176, 179}, {199, 200}}}, // 20 rows apart: two bands
        {{10, 19}, 8, 4, {{10, 20}}},                           // 8 unchanged rows between: joined
        {{10, 20}, 8, 4, {{10, 11}, {20, 21}}},                 // 9: not
        {{0, 50, 100, 150, 199}, 8, 4, {{0, 1}, {50, 51}, {100, 101}, {150, 200}}}, // the last gap is smallest
        {{0, 10, 100, 150, 199}, 8, 4, {{0, 11}, {100, 101}, {150, 151}, {199, 200}}},
        {{0, 100, 199}, 8, 1, {{0, 200}}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> was(320 * 200, 7), now = was;
        for (int r : c.rows) now[r * 320 + (r * 37) % 320] ^= 0x80; // one pixel anywhere in the row
        RowBand out[8];
        int n = changed_bands(was.data(), now.data(), 320, 200, c.gap, out, c.max);
        std::string got, want;
        for (int i = 0; i < n; i++) got += std::to_string(out[i].a) + ".." + std::to_string(out[i].b) + " ";
        for (const RowBand &b : c.want) want += std::to_string(b.a) + ".." + std::to_string(b.b) + " ";
        EXPECT_EQ(got, want) << "gap " << c.gap << " max " << c.max;
    }
}

// A single changed byte anywhere is seen: in each 16-byte lane of a 64-byte block, in the tail
// after the last whole block, at the first and last byte.
TEST(Compose, SameBytesSeesEveryDifference) {
    for (size_t n : std::vector<size_t>{0, 1, 15, 63, 64, 65, 127, 320, 1000, (size_t)OVL_W * OVL_H * 4}) {
        std::vector<uint8_t> a(n), b;
        for (size_t i = 0; i < n; i++) a[i] = (uint8_t)(i * 7 + 3);
        b = a;
        EXPECT_TRUE(same_bytes(a.data(), b.data(), n)) << n;
        for (size_t at : {(size_t)0, (size_t)5, (size_t)17, (size_t)38, (size_t)63, n / 2, n - 1}) {
            if (at >= n) continue;
            b[at] ^= 0x10;
            EXPECT_FALSE(same_bytes(a.data(), b.data(), n)) << n << " at " << at;
            EXPECT_FALSE(same_bytes(b.data(), a.data(), n)) << n << " at " << at;
            b[at] = a[at];
        }
    }
}
