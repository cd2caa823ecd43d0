// Where the picture goes: every view rectangle case, and the bars around it.
#include "video/view.h"
#include <gtest/gtest.h>

TEST(View, Rectangles) {
    struct Case {
        int W, H, mode, G;
        ViewRect want;
    };
    const Case cases[] = {
        {1920, 1080, VIEW_4_3, 100, {240, 0, 1440, 1080}},
        {1920, 1080, VIEW_INTEGER, 100, {320, 60, 1280, 960}}, // n = 4
        {1280, 1024, VIEW_4_3, 100, {0, 32, 1280, 960}},       // narrower than 4:3
        {960, 720, VIEW_4_3, 80, {96, 72, 768, 576}},
        {960, 720, VIEW_4_3, 100, {0, 0, 960, 720}},     // exactly 4:3
        {300, 200, VIEW_INTEGER, 100, {0, 0, 300, 200}}, // smaller than 320x240: the whole surface
        {640, 480, VIEW_INTEGER, 100, {0, 0, 640, 480}},
        {639, 480, VIEW_INTEGER, 100, {159, 120, 320, 240}},  // n = 2 does not fit: n = 1
        {1000, 1000, VIEW_INTEGER, 50, {260, 320, 480, 360}}, // n = 3 at half size
        {1920, 1080, VIEW_STRETCH, 100, {0, 0, 1920, 1080}},
        {1920, 1080, VIEW_STRETCH, 50, {480, 270, 960, 540}},
        {1920, 1080, 7, 100, {240, 0, 1440, 1080}}, // unknown mode: 4:3
        {1920, 1080, -1, 100, {240, 0, 1440, 1080}},
        {961, 720, VIEW_4_3, 100, {0, 0, 960, 720}}, // odd leftover: x rounds down
        {800, 601, VIEW_4_3, 100, {0, 0, 800, 600}},
        {960, 720, VIEW_4_3, 150, {-240, -180, 1440, 1080}}, // above 100: larger than the surface
        {960, 720, VIEW_4_3, 101, {-4, -3, 969, 727}},       // negative offsets round toward zero
        {0, 0, VIEW_4_3, 100, {0, 0, 0, 0}},                 // minimised window
        {640, 0, VIEW_INTEGER, 100, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        ViewRect r = view_rect_sized(c.W, c.H, c.mode, c.G);
        EXPECT_EQ(r.x, c.want.x) << c.W << "x" << c.H << " mode " << c.mode << " G " << c.G;
        EXPECT_EQ(r.y, c.want.y) << c.W << "x" << c.H << " mode " << c.mode << " G " << c.G;
        EXPECT_EQ(r.w, c.want.w) << c.W << "x" << c.H << " mode " << c.mode << " G " << c.G;
        EXPECT_EQ(r.h, c.want.h) << c.W << "x" << c.H << " mode " << c.mode << " G " << c.G;
    }
}

TEST(View, Bars) {
    struct Case {
        int W, H;
        ViewRect v;
        int n;
        ViewRect bars[4];
    };
    const Case cases[] = {
        {960, 720, {0, 0, 960, 720}, 0, {}},
        {1920, 1080, {240, 0, 1440, 1080}, 2, {{0, 0, 240, 1080}, {1680, 0, 240, 1080}}},
        {1280, 1024, {0, 32, 1280, 960}, 2, {{0, 0, 1280, 32}, {0, 992, 1280, 32}}},
        {961, 720, {0, 0, 960, 720}, 1, {{960, 0, 1, 720}}}, // the one-pixel strip on the right
        {960, 720, {-240, -180, 1440, 1080}, 0, {}},         // overflowing picture: no bars
        {960,
         720,
         {96, 72, 768, 576},
         4,
         {{0, 0, 96, 720}, {864, 0, 96, 720}, {0, 0, 960, 72}, {0, 648, 960, 72}}},
    };
    for (const Case &c : cases) {
        ViewRect bars[4];
        int n = view_bars(c.W, c.H, c.v, bars);
        ASSERT_EQ(n, c.n) << c.W << "x" << c.H;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(bars[i].x, c.bars[i].x) << c.W << "x" << c.H << " bar " << i;
            EXPECT_EQ(bars[i].y, c.bars[i].y) << c.W << "x" << c.H << " bar " << i;
            EXPECT_EQ(bars[i].w, c.bars[i].w) << c.W << "x" << c.H << " bar " << i;
            EXPECT_EQ(bars[i].h, c.bars[i].h) << c.W << "x" << c.H << " bar " << i;
        }
    }
}
