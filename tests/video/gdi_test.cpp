// The GDI presenter's output, read back from a 32-bit DIB section it drew into; save_bmp and
// the F12 screenshot.
#include "base/paths.h"
#include <windows.h>
#include "base/text_win32.h"
#include "machine/machine.h"
#include "tests/common/testlog.h"
#include "base/config.h"
#include "video/bmp.h"
#include "video/frame_hooks_win32.h"
#include "video/screenshot.h"
#include "video/compose.h"
#include "video/frame.h"
#include "video/gdi_win32.h"
#include "video/view.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const uint32_t MAGENTA = 0xFF00FF; // what the surface holds before the frame

// A W x H top-down 32-bit surface in a memory device context.
struct Surface {
    HDC dc = NULL;
    HBITMAP bmp = NULL, old = NULL;
    uint32_t *px = nullptr;
    int W, H;
    Surface(int w, int h) : W(w), H(h) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(NULL);
        void *bits = nullptr;
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
        px = (uint32_t *)bits;
        old = (HBITMAP)SelectObject(dc, bmp);
        for (int i = 0; i < w * h; i++) px[i] = MAGENTA;
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    uint32_t at(int x, int y) {
        GdiFlush();
        return px[y * W + x] & 0xFFFFFF;
    }
};

// Test card: four quadrants with palette entries 1 to 4.
//   1 = (63, 0, 0) red 255     2 = (0, 32, 0) green 129
//   3 = (0, 0, 63) blue 255    4 = (32, 32, 32) grey 129
const uint32_t Q[5] = {0, 0xFF0000, 0x008100, 0x0000FF, 0x818181};

struct Card {
    std::vector<uint8_t> vga, ovl;
    uint8_t pal[256][3] = {};
    Card() : vga(64000), ovl(OVL_W * OVL_H * 4) {
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) vga[y * 320 + x] = (uint8_t)(1 + (x >= 160) + 2 * (y >= 100));
        pal[1][0] = 63, pal[2][1] = 32, pal[3][2] = 63, pal[4][0] = pal[4][1] = pal[4][2] = 32;
        // An opaque overlay colour over the left half of the picture, transparent on the right.
        for (int cy = 0; cy < OVL_H; cy++)
            for (int cx = 0; cx < OVL_W / 2; cx++) {
                uint8_t *o = &ovl[(cy * OVL_W + cx) * 4];
                o[0] = 10, o[1] = 20, o[2] = 30, o[3] = 255;
            }
    }
    GdiSource src(int menu_open) { return {vga.data(), pal, ovl.data(), menu_open, 0}; }
};

// The quadrant colour expected at a point of the view rectangle (x0, y0, w, h).
uint32_t quadrant(int x, int y, int x0, int y0, int w, int h) {
    return Q[1 + (x - x0 >= w / 2) + 2 * (y - y0 >= h / 2)];
}

} // namespace

TEST(Gdi, FourByThreeClientHasNoBarsAndMappedColours) {
    g_game_size = 100;
    Card card;
    Surface s(960, 720);
    GdiSource src = card.src(0);
    gdi_draw(s.dc, s.W, s.H, &src);
    int black = 0, magenta = 0;
    for (int y = 0; y < s.H; y++)
        for (int x = 0; x < s.W; x++) {
            uint32_t c = s.at(x, y);
            black += c == 0, magenta += c == MAGENTA;
        }
    EXPECT_EQ(black, 0);
    EXPECT_EQ(magenta, 0);
    // 63 -> 255 and 32 -> 129 in every corner and every quadrant centre.
    struct P {
        int x, y;
        uint32_t c;
    };
    const P points[] = {{0, 0, Q[1]},     {959, 0, Q[2]},   {0, 719, Q[3]},   {959, 719, Q[4]},
                        {240, 180, Q[1]}, {720, 180, Q[2]}, {240, 540, Q[3]}, {720, 540, Q[4]}};
    for (const P &p : points) EXPECT_EQ(s.at(p.x, p.y), p.c) << p.x << "," << p.y;
}

TEST(Gdi, BarsAroundThePicture) {
    g_game_size = 100;
    struct Case {
        int W, H, G;
        int x, y, w, h; // the picture
    };
    const Case cases[] = {
        {1920, 1080, 100, 240, 0, 1440, 1080}, // left and right
        {1280, 1024, 100, 0, 32, 1280, 960},   // top and bottom
        {961, 720, 100, 0, 0, 960, 720},       // the one-pixel column on the right
        {960, 720, 80, 96, 72, 768, 576},      // all four sides
    };
    Card card;
    for (const Case &c : cases) {
        g_game_size = c.G;
        Surface s(c.W, c.H);
        GdiSource src = card.src(0);
        gdi_draw(s.dc, s.W, s.H, &src);
        for (int y = 0; y < c.H; y += 3)
            for (int x = 0; x < c.W; x += 3) {
                bool in = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                uint32_t want = in ? quadrant(x, y, c.x, c.y, c.w, c.h) : 0;
                // nearest-neighbour rounding may pick either colour on a quadrant seam
                if (in && (abs(x - (c.x + c.w / 2)) < 3 || abs(y - (c.y + c.h / 2)) < 3)) continue;
                ASSERT_EQ(s.at(x, y), want) << c.W << "x" << c.H << " G " << c.G << " at " << x << "," << y;
            }
        // The picture's edges and the first bar pixels exactly.
        if (c.x > 0) {
            EXPECT_EQ(s.at(c.x - 1, c.H / 4 + c.y), 0u);
            EXPECT_EQ(s.at(c.x, c.H / 4 + c.y), Q[1]);
        }
        EXPECT_EQ(s.at(c.x + c.w - 1, c.y + c.h - 1), Q[4]);
        if (c.x + c.w < c.W) {
            EXPECT_EQ(s.at(c.x + c.w, c.y + c.h - 1), 0u);
        }
        if (c.y + c.h < c.H) {
            EXPECT_EQ(s.at(c.x + c.w - 1, c.y + c.h), 0u);
        }
    }
    g_game_size = 100;
}

// One-pixel columns of two colours: every source column reaches the picture, in order, at the
// column under each pixel's centre, and again after the view changed size.
TEST(Gdi, EverySourceColumnIsShownAfterAResizeToo) {
    g_game_size = 100;
    Card card;
    for (int i = 0; i < 64000; i++) card.vga[i] = (uint8_t)(1 + 2 * ((i % 320) & 1)); // red, blue
    const int sizes[][2] = {{960, 720}, {1000, 750}, {960, 720}};
    for (const auto &sz : sizes) {
        Surface s(sz[0], sz[1]);
        GdiSource src = card.src(0);
        gdi_draw(s.dc, s.W, s.H, &src);
        int bad = 0;
        for (int y : {0, s.H / 2, s.H - 1})
            for (int x = 0; x < s.W; x++) {
                int sx = (int)((x + 0.5) * 320 / s.W);
                if (s.at(x, y) != Q[1 + 2 * (sx & 1)] && !bad++)
                    ADD_FAILURE() << s.W << "x" << s.H << " at " << x << "," << y << ": " << std::hex
                                  << s.at(x, y);
            }
        EXPECT_EQ(bad, 0) << s.W << "x" << s.H;
    }
}

TEST(Gdi, MenuOpenShowsTheOverlayByAlpha) {
    g_game_size = 100;
    Card card;
    Surface s(1280, 800); // picture (107, 0, 1067, 800): 4:3 of the height
    GdiSource src = card.src(1);
    gdi_draw(s.dc, s.W, s.H, &src);
    const uint32_t ovl = 0x0A141E; // red 10, green 20, blue 30 at alpha 255
    EXPECT_EQ(s.at(300, 200), ovl);
    EXPECT_EQ(s.at(300, 600), ovl);
    EXPECT_EQ(s.at(900, 200), Q[2]); // alpha 0: the game pixel unchanged
    EXPECT_EQ(s.at(900, 600), Q[4]);
    EXPECT_EQ(s.at(50, 400), 0u); // the bars stay black
    EXPECT_EQ(s.at(1230, 400), 0u);
}

TEST(Gdi, MenuClosedShowsNoOverlay) {
    g_game_size = 100;
    Card card;
    for (auto &b : card.ovl) b = 0xFF; // opaque white over everything
    Surface s(640, 480);
    GdiSource src = card.src(0);
    gdi_draw(s.dc, s.W, s.H, &src);
    EXPECT_EQ(s.at(100, 100), Q[1]);
    EXPECT_EQ(s.at(500, 100), Q[2]);
    EXPECT_EQ(s.at(100, 400), Q[3]);
    EXPECT_EQ(s.at(500, 400), Q[4]);
}

TEST(Gdi, WindowFrameShowsTheGivenPictureWithTheAspectSetting) {
    Card card;
    static FrameSnap snap;
    memcpy(snap.vga, card.vga.data(), sizeof snap.vga);
    memcpy(snap.pal, card.pal, sizeof snap.pal);
    memset(ovl_pixels(), 0xFF, OVL_W * OVL_H * 4);
    ovl_set_shown(0);
    g_game_size = 100;
    g_vid[VID_ASPECT] = VIEW_STRETCH;
    HWND w =
        CreateWindowExA(0, "STATIC", "gdi", WS_POPUP | WS_VISIBLE, 0, 0, 400, 100, NULL, NULL, NULL, NULL);
    ASSERT_NE(w, (HWND)NULL);
    gdi_frame(w, &snap);
    HDC dc = GetDC(w);
    // stretched over the whole client area: no bars even at 4:1
    EXPECT_EQ(GetPixel(dc, 2, 2) & 0xFFFFFF, 0x0000FFu); // COLORREF is 0x00BBGGRR: red 255
    EXPECT_EQ(GetPixel(dc, 397, 97) & 0xFFFFFF, 0x818181u);
    ReleaseDC(w, dc);
    DestroyWindow(w);
    g_vid[VID_ASPECT] = 0;
    memset(ovl_pixels(), 0, OVL_W * OVL_H * 4);
}

// ---------------------------------------------------------------- presenting only what changed

namespace {
// Where two W x H pictures first differ, or "" when they are the same.
std::string first_difference(Surface &a, Surface &b, int W, int H) {
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (a.at(x, y) != b.at(x, y)) {
                char m[96];
                snprintf(m, sizeof m, "at %d,%d: %06x, whole %06x", x, y, a.at(x, y), b.at(x, y));
                return m;
            }
    return "";
}

void change_rows(Card &card, int a, int b, uint8_t index) {
    for (int y = a; y < b; y++)
        for (int x = (y * 7) % 5; x < 320; x += 9) card.vga[y * 320 + x] = index;
}
} // namespace

// A sequence of presents into one surface, most of them drawing only changed bands, shows after
// every step exactly what a whole present of that step's picture shows.
TEST(Gdi, PresentsOfChangedRowsShowWhatAWholePresentShows) {
    g_game_size = 100;
    Card card;
    card.pal[5][0] = 40, card.pal[5][2] = 10; // the colours drawn into changed rows
    card.pal[6][1] = 50;
    static GdiShown shown;
    shown.valid = 0;
    Surface s(1001, 750);
    struct Step {
        const char *what;
        int W, H, menu;
        void (*change)(Card &, GdiShown &, Surface &);
    };
    const Step steps[] = {
        {"first present", 960, 720, 0, [](Card &, GdiShown &, Surface &) {}},
        {"one row", 960, 720, 0, [](Card &c, GdiShown &, Surface &) { change_rows(c, 57, 58, 5); }},
        {"rows at the top and bottom edges", 960, 720, 0,
         [](Card &c, GdiShown &, Surface &) {
             change_rows(c, 0, 1, 6);
             change_rows(c, 199, 200, 6);
         }},
        {"two bands", 960, 720, 0,
         [](Card &c, GdiShown &, Surface &) {
             change_rows(c, 10, 13, 6);
             change_rows(c, 176, 200, 5);
         }},
        {"five bands", 960, 720, 0,
         [](Card &c, GdiShown &, Surface &) {
             for (int r : {20, 60, 100, 140, 180}) change_rows(c, r, r + 2, 2);
         }},
        {"the same picture", 960, 720, 0, [](Card &, GdiShown &, Surface &) {}},
        {"a palette change", 960, 720, 0,
         [](Card &c, GdiShown &, Surface &) {
             c.pal[1][1] = 20; // the red quadrant, no row changed
         }},
        {"a row after the palette change", 960, 720, 0,
         [](Card &c, GdiShown &, Surface &) { change_rows(c, 120, 121, 1); }},
        {"a resize", 1000, 750, 0, [](Card &c, GdiShown &, Surface &) { change_rows(c, 130, 131, 5); }},
        {"rows at the new size", 1000, 750, 0,
         [](Card &c, GdiShown &, Surface &) { change_rows(c, 33, 36, 6); }},
        {"one column wider, the same view: a bar", 1001, 750, 0,
         [](Card &c, GdiShown &, Surface &) { change_rows(c, 60, 61, 6); }},
        {"and back", 1000, 750, 0, [](Card &, GdiShown &, Surface &) {}},
        {"a forced repaint over damage", 1000, 750, 0,
         [](Card &, GdiShown &sh, Surface &sf) {
             for (int i = 0; i < sf.W * sf.H; i++) sf.px[i] = MAGENTA;
             sh.valid = 0;
         }},
        {"the menu opening", 1000, 750, 1, [](Card &, GdiShown &, Surface &) {}},
        {"the menu unchanged", 1000, 750, 1, [](Card &, GdiShown &, Surface &) {}},
        {"the menu drawn anew", 1000, 750, 1,
         [](Card &c, GdiShown &, Surface &) {
             for (int i = 3; i < OVL_W * 40 * 4; i += 4) c.ovl[i] = 128;
         }},
        {"the menu closing", 1000, 750, 0, [](Card &, GdiShown &, Surface &) {}},
        {"one row once more", 1000, 750, 0,
         [](Card &c, GdiShown &, Surface &) { change_rows(c, 101, 102, 5); }},
    };
    for (const Step &st : steps) {
        st.change(card, shown, s);
        GdiSource src = card.src(st.menu);
        gdi_present(s.dc, st.W, st.H, &src, &shown);
        Surface whole(st.W, st.H);
        gdi_draw(whole.dc, st.W, st.H, &src);
        EXPECT_EQ(first_difference(s, whole, st.W, st.H), "") << st.what;
    }
}

// The window's presents of an unchanged picture draw nothing, but after gdi_repaint (what the
// window does for WM_PAINT), or after a pause in the presents, the next one draws it whole.
TEST(Gdi, ARepaintRequestRedrawsTheWholeWindow) {
    Card card;
    static FrameSnap snap;
    memcpy(snap.vga, card.vga.data(), sizeof snap.vga);
    memcpy(snap.pal, card.pal, sizeof snap.pal);
    ovl_set_shown(0);
    g_game_size = 100;
    g_vid[VID_ASPECT] = VIEW_STRETCH;
    HWND w =
        CreateWindowExA(0, "STATIC", "gdi", WS_POPUP | WS_VISIBLE, 0, 0, 400, 100, NULL, NULL, NULL, NULL);
    ASSERT_NE(w, (HWND)NULL);
    gdi_frame(w, &snap);
    HDC dc = GetDC(w);
    RECT all = {0, 0, 400, 100};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH)); // something drew over the window
    gdi_repaint();
    gdi_frame(w, &snap);
    EXPECT_EQ(GetPixel(dc, 2, 2) & 0xFFFFFF, 0x0000FFu); // red 255 again
    EXPECT_EQ(GetPixel(dc, 397, 97) & 0xFFFFFF, 0x818181u);
    // Drawn over again, then not presented for longer than presents are ever apart: whole.
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    Sleep(400);
    gdi_frame(w, &snap);
    EXPECT_EQ(GetPixel(dc, 2, 2) & 0xFFFFFF, 0x0000FFu);
    ReleaseDC(w, dc);
    DestroyWindow(w);
    g_vid[VID_ASPECT] = 0;
}

// ---------------------------------------------------------------- save_bmp and F12

namespace {
std::string read_file(const std::string &path) {
    return ::read_file(path.c_str());
}

std::string temp_dir(const char *tag) {
    char dir[MAX_PATH], sub[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    snprintf(sub, sizeof sub, "%szndrx_%s_%lu", dir, tag, GetCurrentProcessId());
    CreateDirectoryA(sub, NULL);
    return sub;
}
} // namespace

TEST(Screenshot, SaveBmpWritesThePublishedPictureNotTheOneInProgress) {
    Card card;
    frame_reset();
    frame_publish(card.vga.data(), card.pal, 7, 1);
    memset(g_vga, 0x33, sizeof g_vga); // the game draws on, and changes its palette
    port_out(0x3C8, 0, 1);
    for (int i = 0; i < 768; i++) port_out(0x3C9, 0x11, 1);
    std::string dir = temp_dir("bmp"), path = dir + "\\shot_00070.bmp";
    ASSERT_EQ(save_bmp(path.c_str()), 1);
    std::string f = read_file(path);
    std::vector<uint8_t> want(BMP8_SIZE);
    bmp8_build(want.data(), card.vga.data(), card.pal);
    ASSERT_EQ(f.size(), (size_t)BMP8_SIZE);
    EXPECT_EQ(memcmp(f.data(), want.data(), BMP8_SIZE), 0);
    EXPECT_EQ((uint8_t)f[54 + 4 * 1 + 2], 255); // entry 1: red 63 -> 255
    EXPECT_EQ((uint8_t)f[54 + 4 * 2 + 1], 129); // entry 2: green 32 -> 129
    DeleteFileA(path.c_str());

    LogCapture log;
    std::string bad = dir + "\\missing\\x.bmp";
    EXPECT_EQ(save_bmp(bad.c_str()), 0);
    EXPECT_EQ(GetFileAttributesA(bad.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(log.text().find("save_bmp: impossibile scrivere " + bad + "\n"), std::string::npos)
        << log.text();
    RemoveDirectoryA(dir.c_str());
}

TEST(Screenshot, Names) {
    char out[260];
    EXPECT_EQ(screenshot_name(out, sizeof out, "C:\\z", 2026, 3, 7, 9, 5, 1, 1), 1);
    EXPECT_STREQ(out, "C:\\z\\screenshots\\zndrx_20260307_090501.bmp");
    EXPECT_EQ(screenshot_name(out, sizeof out, "C:\\z", 2026, 12, 31, 23, 59, 59, 2), 1);
    EXPECT_STREQ(out, "C:\\z\\screenshots\\zndrx_20261231_235959_2.bmp");
    std::string base = "C:\\" + std::string(230, 'b'); // 230 + 3 + 39 characters: too long
    EXPECT_EQ(screenshot_name(out, sizeof out, base.c_str(), 2026, 1, 1, 0, 0, 0, 1), 0);
    EXPECT_STREQ(out, "");
}

TEST(Screenshot, AFailedPictureIsStillLoggedWithItsName) {
    std::string dir = temp_dir("f12fail");
    snprintf(g_base_dir, sizeof g_base_dir, "%s", dir.c_str());
    // A file where the folder should be: the picture cannot be written.
    FILE *f = fopen((dir + "\\screenshots").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    LogCapture log;
    EXPECT_EQ(screenshot_take(), 0);
    std::string text = log.text();
    EXPECT_NE(text.find("screenshot: " + dir + "\\screenshots\\zndrx_"), std::string::npos) << text;
    DeleteFileA((dir + "\\screenshots").c_str());
    RemoveDirectoryA(dir.c_str());
}

TEST(Screenshot, OnTheUiThreadTheHeldPictureIsSaved) {
    Card card;
    frame_reset();
    frame_publish(card.vga.data(), card.pal, 1, 1);
    g_ui_tid = GetCurrentThreadId();
    frame_acquire(); // what the presenter shows
    std::vector<uint8_t> other(64000, 0x44);
    frame_publish(other.data(), card.pal, 2, 1); // newer, not presented yet
    std::string dir = temp_dir("bmpui"), path = dir + "\\ui.bmp";
    ASSERT_EQ(save_bmp(path.c_str()), 1);
    g_ui_tid = 0;
    std::string f = read_file(path);
    ASSERT_EQ(f.size(), (size_t)BMP8_SIZE);
    EXPECT_EQ(memcmp(f.data() + 1078, card.vga.data(), 64000), 0);
    DeleteFileA(path.c_str());
    RemoveDirectoryA(dir.c_str());
}

TEST(Screenshot, F12IntoTheScreenshotsFolder) {
    Card card;
    frame_reset();
    frame_publish(card.vga.data(), card.pal, 1, 1);
    std::string dir = temp_dir("f12");
    snprintf(g_base_dir, sizeof g_base_dir, "%s", dir.c_str());
    LogCapture log;
    // Two pictures in quick succession: both kept, whether or not the second changed.
    ASSERT_EQ(screenshot_take(), 1);
    ASSERT_EQ(screenshot_take(), 1);
    std::string text = log.text();
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\screenshots\\*.bmp").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do names.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    ASSERT_EQ(names.size(), 2u);
    for (const std::string &n : names) {
        // zndrx_YYYYMMDD_HHMMSS.bmp or zndrx_YYYYMMDD_HHMMSS_2.bmp
        EXPECT_TRUE(n.size() == 25 || n.size() == 27) << n;
        EXPECT_EQ(n.substr(0, 6), "zndrx_") << n;
        EXPECT_EQ(n[14], '_') << n;
        std::string full = dir + "\\screenshots\\" + n;
        EXPECT_NE(text.find("screenshot: " + full + "\n"), std::string::npos) << text;
        EXPECT_EQ(read_file(full).size(), (size_t)BMP8_SIZE);
        DeleteFileA(full.c_str());
    }
    RemoveDirectoryA((dir + "\\screenshots").c_str());
    RemoveDirectoryA(dir.c_str());
}
