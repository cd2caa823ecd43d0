// The Direct3D presenter on the machine's own Direct3D 11 (under Wine: llvmpipe): pictures of
// the stand-in's test card captured from the back buffer and compared with the C++ model of
// the pixel stage, the capture file's layout, resizing and minimising, the overlay, a lost
// device and a shader that does not compile.
#include "../common/testlog.h"
#include "base/config.h"
#include "video/compose.h"
#include "video/crt_ref.h"
#include "video/d3d_win32.h"
#include "video/d3d_model.h"
#include "video/hdtext_win32.h"
#include <windows.h>
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Largest difference per channel between the GPU's picture and the model: single-precision
// rounding and the driver's exp/pow/division approximations.
const int TOLERANCE = 2;

// The test card in the forms the tests need: 320x200 palette indices, the palette as read from
// disk, which goes to d3d_frame, and the same palette expanded by crt_palette_row to four bytes
// per colour, which the model samples.
struct Card {
    uint8_t idx[64000];
    uint8_t pal[256][3];
    uint8_t row[256][4];
};

// Reads the card on the first call and returns the same static object afterwards. When a file is
// absent or has the wrong size the result is NULL and loaded stays 0, so the next call tries
// again. SetUp asserts on the result, which is why the other helpers use the pointer unchecked.
Card *card() {
    static Card c;
    static int loaded;
    if (!loaded) {
        std::string i = read_file(ZNDRX_CARD_DIR "/card.bin"), p = read_file(ZNDRX_CARD_DIR "/palette.bin");
        if (i.size() != 64000 || p.size() != 768) return NULL;
        memcpy(c.idx, i.data(), 64000);
        memcpy(c.pal, p.data(), 768);
        crt_palette_row(c.pal, c.row);
        loaded = 1;
    }
    return &c;
}

// One window shared by all the tests: start() creates it on first use and later tests find it in
// whatever size the previous one left, so each picture is taken through capture(), which sets the
// size.
HWND wnd;

// Empties the message queue without waiting, so size and show changes have reached the window
// before the next frame is drawn.
void pump() {
    MSG m;
    while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// The window is a borderless popup, so w x h is also the size of its client area, which the tests
// expect the back buffer to take.
void size_window(int w, int h) {
    SetWindowPos(wnd, HWND_TOP, 0, 0, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    pump();
}

// The window is made once, but Direct3D is started again whenever it is not active. That lets a
// test end with d3d_shutdown() without spoiling the ones after it.
int start(void) {
    if (!wnd) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "ZNDRXD3DTEST";
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, wc.lpszClassName, "d3d test", WS_POPUP | WS_VISIBLE, 0, 0, 960, 720, NULL,
                              NULL, wc.hInstance, NULL);
        pump();
    }
    if (!d3d_active()) d3d_init(wnd);
    return d3d_active();
}

// A 24-bit capture file held in memory. The pixels follow 54 bytes of headers, top row first, each
// row taking row bytes including its padding. px() points at blue, green, red, in that order: at
// 641 pixels wide, px(1, 2) is byte 54 + 2 * 1924 + 3.
struct Bmp {
    int w = 0, h = 0, row = 0;
    std::string data;
    const uint8_t *px(int x, int y) const {
        return (const uint8_t *)data.data() + 54 + (size_t)y * row + 3 * x;
    }
};

// Draws one frame at W x H with the settings in force at the call, then reads the back buffer
// through a temporary file. Settings must therefore be changed before calling it. If the file is
// shorter than its headers the returned size stays 0 x 0.
Bmp capture(int W, int H) {
    size_window(W, H);
    Card *c = card();
    g_vsync_on = 0;
    EXPECT_TRUE(d3d_frame(c->idx, c->pal, 1));
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    strcat(path, "zndrx_d3d_capture.bmp");
    // An older capture is removed first, so a failed d3d_capture cannot pass off the previous
    // picture as the new one.
    DeleteFileA(path);
    EXPECT_TRUE(d3d_capture(path));
    Bmp b;
    b.data = read_file(path);
    DeleteFileA(path);
    if (b.data.size() < 54) return b;
    int32_t w, h;
    memcpy(&w, b.data.data() + 18, 4);
    memcpy(&h, b.data.data() + 22, 4);
    // The file stores its height as a negative number, the BMP sign for rows running from top to
    // bottom; it is negated here to give a usable count.
    b.w = w, b.h = -h, b.row = bmp24_row_size(w);
    return b;
}

// The model's input for the plain card under a wholly transparent overlay. It holds pointers only,
// valid after return because the card and the clear overlay are static. Tests replace the ovl, art
// and side members when they draw those too.
CrtSource card_source(void) {
    static std::vector<uint8_t> clear(OVL_W * OVL_H * 4, 0);
    Card *c = card();
    return {c->idx, c->row, {clear.data(), OVL_W, OVL_H}, {}, {}};
}

// The capture is in BGR order and the model in RGB, hence the 2 - k.
int close_to(const uint8_t *bgr, const uint8_t *rgb) {
    for (int k = 0; k < 3; k++)
        if (abs((int)bgr[2 - k] - (int)rgb[k]) > TOLERANCE) return 0;
    return 1;
}

// Pixels that differ from the model by more than the tolerance. Where a pixel's centre falls
// exactly on the edge of a source pixel the GPU may round either way: the model's value a
// hundredth of a pixel to either side is accepted too.
long mismatches(const Bmp &b, const CrtParams *P, const CrtSource *s, std::string *first) {
    // A picture without rows would give 0 here, so a caller relies on the checks in capture() or
    // on its own size assertions to know there was something to compare.
    long bad = 0;
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++) {
            uint8_t want[3];
            crt_ref_rgb8(P, s, x, y, want);
            if (close_to(b.px(x, y), want)) continue;
            int ok = 0;
            static const float d[4][2] = {{-0.01f, 0}, {0.01f, 0}, {0, -0.01f}, {0, 0.01f}};
            for (int k = 0; k < 4 && !ok; k++) {
                float f[3];
                // Adding 0.5 gives the pixel's centre, which the offset then moves. One shifted
                // sample has to match in all three channels; channels from different samples are
                // not combined.
                crt_ref_pixel(P, s, x + 0.5f + d[k][0], y + 0.5f + d[k][1], f);
                uint8_t v[3];
                // Clamps to 0..1 and rounds to the nearest byte: 0.5 becomes 128, and 1.2 becomes
                // 255.
                for (int i = 0; i < 3; i++)
                    v[i] = (uint8_t)((f[i] < 0 ? 0 : f[i] > 1 ? 1 : f[i]) * 255.0f + 0.5f);
                ok = close_to(b.px(x, y), v);
            }
            if (ok) continue;
            // The count is the left operand, so it goes up even when first is NULL; only the first
            // bad pixel is described.
            if (!bad++ && first) {
                char t[160];
                snprintf(t, sizeof t, "first at (%d,%d): got %d,%d,%d want %d,%d,%d", x, y, b.px(x, y)[2],
                         b.px(x, y)[1], b.px(x, y)[0], want[0], want[1], want[2]);
                *first = t;
            }
        }
    return bad;
}

class D3d : public testing::Test {
  protected:
    // The settings are globals that tests overwrite, so each test begins by putting them all back.
    // The assertions stop a test before its body when the card or the device is not available.
    void SetUp() override {
        ASSERT_TRUE(card()) << "the stand-in's card.bin and palette.bin";
        ASSERT_TRUE(start()) << "Direct3D 11 did not start";
        g_vid[VID_FILTER] = 0, g_vid[VID_SCANLINE] = 60, g_vid[VID_CURVATURE] = 30;
        g_vid[VID_MASK] = g_vid[VID_VIGNETTE] = g_vid[VID_GLOW] = 1;
        g_vid[VID_ASPECT] = 0, g_game_size = 100;
    }
    // Builds the model's parameters from the same globals the presenter reads, so call it with the
    // settings unchanged since the capture it is compared with.
    CrtParams params(int W, int H) {
        CrtSettings s = {g_vid[VID_FILTER],   g_vid[VID_SCANLINE], g_vid[VID_CURVATURE], g_vid[VID_MASK],
                         g_vid[VID_VIGNETTE], g_vid[VID_GLOW],     g_vid[VID_ASPECT],    g_game_size};
        return crt_params(W, H, &s);
    }
};

struct Look {
    const char *name;
    int filter, scan, mask, glow, vign;
};
// The last two entries share filter 3 and differ only in mask, glow and vignette, so a failure in
// just one of them tells the extras from the basic CRT picture.
const Look looks[] = {
    {"Sharp", 0, 60, 1, 1, 1},     {"Smooth", 1, 60, 1, 1, 1},
    {"Scanlines", 2, 60, 1, 1, 1}, {"CrtMaskGlowVignette", 3, 60, 1, 1, 1},
    {"CrtPlain", 3, 60, 0, 0, 0},
};

TEST_F(D3d, EveryFilterAndAspectModeMatchesTheModelWithBlackBars) {
    const int sizes[2][2] = {{960, 720}, {1920, 1080}};
    for (auto &sz : sizes)
        for (const Look &l : looks)
            for (int aspect = 0; aspect < 3; aspect++) {
                g_vid[VID_FILTER] = l.filter, g_vid[VID_SCANLINE] = l.scan, g_vid[VID_MASK] = l.mask;
                g_vid[VID_GLOW] = l.glow, g_vid[VID_VIGNETTE] = l.vign, g_vid[VID_ASPECT] = aspect;
                Bmp b = capture(sz[0], sz[1]);
                ASSERT_EQ(b.w, sz[0]);
                ASSERT_EQ(b.h, sz[1]);
                CrtParams P = params(sz[0], sz[1]);
                CrtSource s = card_source();
                std::string first;
                EXPECT_EQ(mismatches(b, &P, &s, &first), 0)
                    << l.name << " aspect " << aspect << " at " << sz[0] << "x" << sz[1] << ": " << first;
                // The bars are black, exactly.
                if (P.viewPos[0] > 0) {
                    // Compared byte for byte, because mismatches() would let a bar be off by up to
                    // TOLERANCE. The outermost columns of every fifth row are sampled.
                    for (int y = 0; y < b.h; y += 5) {
                        ASSERT_EQ(memcmp(b.px(0, y), "\0\0\0", 3), 0) << l.name;
                        ASSERT_EQ(memcmp(b.px(b.w - 1, y), "\0\0\0", 3), 0) << l.name;
                    }
                }
            }
}

TEST_F(D3d, SharpIntegerScaleShowsWholeUnblendedSourcePixels) {
    g_vid[VID_ASPECT] = 1;
    // Width, height, and the largest whole multiple of 320x240 that fits: 1080 / 240 is 4.5, so 4.
    const int sizes[2][3] = {{960, 720, 3}, {1920, 1080, 4}};
    Card *c = card();
    for (auto &sz : sizes) {
        // The view is centred: at 1920x1080 it is 1280x960 placed at (320, 60), while at 960x720
        // it fills the window.
        int n = sz[2], vw = 320 * n, vh = 240 * n, vx = (sz[0] - vw) / 2, vy = (sz[1] - vh) / 2;
        Bmp b = capture(sz[0], sz[1]);
        ASSERT_EQ(b.w, sz[0]);
        long bad = 0;
        for (int y = 0; y < b.h; y++)
            for (int x = 0; x < b.w; x++) {
                uint8_t want[3] = {0, 0, 0};
                // Outside the view want stays black. Inside, with n = 4, screen row 64 gives 9 *
                // 200 / 1920 = 0 and row 65 gives 11 * 200 / 1920 = 1, so source row 0 covers five
                // screen rows.
                if (x >= vx && x < vx + vw && y >= vy && y < vy + vh) {
                    // n screen columns per source column; 200 rows spread over 240 n, each
                    // screen row showing the source row under its centre.
                    int sx = (x - vx) / n, sy = (2 * (y - vy) + 1) * 200 / (2 * vh);
                    memcpy(want, c->row[c->idx[sy * 320 + sx]], 3);
                }
                const uint8_t *g = b.px(x, y);
                // No tolerance here: any blending between neighbouring source pixels has to show
                // up as a difference.
                if (g[2] != want[0] || g[1] != want[1] || g[0] != want[2]) bad++;
            }
        EXPECT_EQ(bad, 0) << sz[0] << "x" << sz[1];
    }
}

// 641 pixels take 1923 bytes, and BMP rows are rounded up to a multiple of four, which leaves
// exactly one padding byte to check.
TEST_F(D3d, A641PixelWideBackBufferGivesPaddedRowsOf1924Bytes) {
    Bmp b = capture(641, 480);
    ASSERT_EQ(b.w, 641);
    EXPECT_EQ(b.row, 1924);
    EXPECT_EQ(b.data.size(), 54u + 480u * 1924u);
    for (int y = 0; y < 480; y++)
        ASSERT_EQ(b.data[54 + (size_t)y * 1924 + 1923], 0) << "padding of row " << y;
    // The picture is there: the card's top-left corner marker (red) at the view's origin.
    CrtParams P = params(641, 480);
    // One pixel in from the origin, to stay clear of the view's edge.
    const uint8_t *p = b.px((int)P.viewPos[0] + 1, (int)P.viewPos[1] + 1);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[1], 0);
}

TEST_F(D3d, ResizedAndMinimisedWindowsKeepPresenting) {
    LogCapture log;
    Bmp b = capture(800, 600);
    EXPECT_EQ(g_bb_w, 800);
    EXPECT_EQ(g_bb_h, 600);
    CrtParams P = params(800, 600);
    CrtSource s = card_source();
    EXPECT_EQ(mismatches(b, &P, &s, NULL), 0);
    ShowWindow(wnd, SW_MINIMIZE);
    pump();
    RECT rc;
    GetClientRect(wnd, &rc);
    Card *c = card();
    for (int i = 0; i < 5; i++) EXPECT_TRUE(d3d_frame(c->idx, c->pal, 2 + i));
    // The 1x1 back buffer is expected only where minimising really left an empty client area,
    // which depends on the system.
    if (rc.right == 0 && rc.bottom == 0) {
        EXPECT_EQ(g_bb_w, 1);
        EXPECT_EQ(g_bb_h, 1);
    }
    ShowWindow(wnd, SW_RESTORE);
    b = capture(1024, 768);
    P = params(1024, 768);
    EXPECT_EQ(mismatches(b, &P, &s, NULL), 0);
    EXPECT_EQ(d3d_active(), 1);
    EXPECT_EQ(log.text(), "") << "no error along the way";
}

TEST_F(D3d, TheOverlayIsMixedOverThePictureOnceUploaded) {
    std::vector<uint8_t> ovl(OVL_W * OVL_H * 4);
    for (int y = 0; y < OVL_H; y++)
        for (int x = 0; x < OVL_W; x++) {
            uint8_t *o = &ovl[(y * OVL_W + x) * 4];
            // Columns below 320 are opaque; the others have an alpha of half the row number, 50 on
            // row 100, so both replacement and mixing are exercised.
            o[0] = (uint8_t)x, o[1] = (uint8_t)y, o[2] = 200, o[3] = x < 320 ? 255 : (uint8_t)(y / 2);
        }
    memcpy(ovl_pixels(), ovl.data(), ovl.size());
    ovl_changed();
    Bmp b = capture(1920, 1080);
    // Drawing the frame must have taken the change mark down, or the overlay would be uploaded
    // again on each present.
    EXPECT_EQ(ovl_is_changed(), 0);
    CrtParams P = params(1920, 1080);
    CrtSource s = card_source();
    s.ovl.px = ovl.data();
    std::string first;
    EXPECT_EQ(mismatches(b, &P, &s, &first), 0) << first;
    // The overlay pixels outlive the test. They are cleared, marked as changed and drawn once more
    // so that later tests find the clear overlay that card_source() assumes.
    memset(ovl_pixels(), 0, OVL_W * OVL_H * 4);
    ovl_changed();
    capture(960, 720);
}

// An RGBA picture of smooth gradients whose alpha runs from transparent to opaque.
std::vector<uint8_t> gradient(int w, int h, int opaque) {
    std::vector<uint8_t> px((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t *p = &px[((size_t)y * w + x) * 4];
            // The divisors make the last column and row reach 255, and require w and h to be at
            // least 2.
            p[0] = (uint8_t)(x * 255 / (w - 1)), p[1] = (uint8_t)(y * 255 / (h - 1)), p[2] = 90;
            p[3] = opaque ? 255 : (uint8_t)((x + y) * 255 / (w + h - 2));
        }
    return px;
}

// Owns a texture and its view, and keeps the pixels uploaded to it so the model can sample the
// very same picture.
struct Bound {
    ID3D11Texture2D *t = NULL;
    ID3D11ShaderResourceView *v = NULL;
    std::vector<uint8_t> px;
    Bound(int w, int h, int opaque) : px(gradient(w, h, opaque)) {
        t = d3d_tex(w, h, DXGI_FORMAT_R8G8B8A8_UNORM, &v);
        d3d_upload(t, px.data(), w * 4, h);
    }
    ~Bound() {
        if (v) v->Release();
        if (t) t->Release();
    }
};

TEST_F(D3d, ArtworkPanelsAndTheHighResolutionMenuAreComposedAsTheModelSays) {
    const int W = 1920, H = 1080;
    size_window(W, H);
    struct Case {
        const char *what;
        int art_w, art_h, art_opaque, fit, side, menu;
    } cases[] = {
        {"artwork with transparency filling the screen", 80, 45, 0, 0, 0, 0},
        {"opaque artwork, whole, with black bars", 64, 64, 1, 1, 0, 0},
        {"move-list panels beside the picture", 0, 0, 0, 0, 1, 0},
        {"the high-resolution menu over everything, panels included", 0, 0, 0, 0, 1, 1},
    };
    for (const Case &c : cases) {
        // Cases without artwork still build a 2x2 picture, the smallest gradient() can make, but
        // never bind it.
        Bound art(c.art_w ? c.art_w : 2, c.art_h ? c.art_h : 2, c.art_opaque);
        Bound side(W, H, 0), menu(W, H, 0);
        if (c.art_w) {
            g_s_art = art.v, g_d3d_art_w = c.art_w, g_d3d_art_h = c.art_h, g_d3d_art_alpha = !c.art_opaque;
            g_art_fit = c.fit;
        }
        if (c.side) g_s_side = side.v, g_d3d_side_on = 1;
        if (c.menu) {
            hd_menu_test_view(menu.v); // the menu step binds this picture instead of its own
            ovl_set_shown(1);
        }
        Bmp b = capture(W, H);
        CrtParams P = params(W, H);
        if (c.art_w) crt_art_rect(&P, c.art_w, c.art_h, c.fit, !c.art_opaque);
        P.sideOn = c.side ? 1.0f : 0.0f;
        // 2 selects the window-sized menu picture as the overlay, 1 the ordinary overlay.
        P.ovlOn = c.menu ? 2.0f : 1.0f;
        CrtSource s = card_source();
        if (c.art_w) s.art = {art.px.data(), c.art_w, c.art_h};
        if (c.side) s.side = {side.px.data(), W, H};
        if (c.menu) s.ovl = {menu.px.data(), W, H};
        std::string first;
        EXPECT_EQ(mismatches(b, &P, &s, &first), 0) << c.what << ": " << first;
        // The views belong to the Bound objects, released at the end of this pass, so the
        // presenter's pointers to them are dropped first.
        g_s_art = g_s_side = NULL;
        hd_menu_test_view(NULL);
        g_d3d_art_w = g_d3d_art_h = g_d3d_art_alpha = g_d3d_side_on = 0;
        ovl_set_shown(0);
        g_art_fit = 0;
    }
    // The artwork rectangle: the whole image with bars, or the screen filled.
    CrtParams P = params(W, H);
    // Shown whole, a square image is limited by the height: 1080 wide, starting at (1920 - 1080) /
    // 2 = 420. Filling the screen, it is 1920 high and starts at (1080 - 1920) / 2 = -420.
    crt_art_rect(&P, 64, 64, 1, 0);
    EXPECT_EQ(P.artSize[0], 1080.0f);
    EXPECT_EQ(P.artPos[0], 420.0f);
    crt_art_rect(&P, 64, 64, 0, 0);
    EXPECT_EQ(P.artSize[1], 1920.0f);
    EXPECT_EQ(P.artPos[1], -420.0f);
}

TEST_F(D3d, ALostDeviceIsRecreatedOnceThenGdiTakesOver) {
    LogCapture log;
    // The first loss returns 1 with a new device already running; the second, below, returns 0 and
    // leaves Direct3D off.
    EXPECT_EQ(d3d_present_failed(DXGI_ERROR_DEVICE_REMOVED), 1);
    EXPECT_EQ(d3d_active(), 1);
    std::string t = log.text();
    EXPECT_NE(t.find("video: dispositivo D3D11 perso ("), std::string::npos) << t;
    EXPECT_NE(t.find("video: Direct3D 11 attivo (livello 0x"), std::string::npos) << t;
    Bmp b = capture(960, 720); // the new device draws
    CrtParams P = params(960, 720);
    CrtSource s = card_source();
    EXPECT_EQ(mismatches(b, &P, &s, NULL), 0);

    EXPECT_EQ(d3d_present_failed(DXGI_ERROR_DEVICE_RESET), 0);
    EXPECT_EQ(d3d_active(), 0);
    EXPECT_NE(log.text().find("video: Direct3D 11 abbandonato -> GDI"), std::string::npos) << log.text();
    Card *c = card();
    EXPECT_EQ(d3d_frame(c->idx, c->pal, 9), 0) << "nothing is drawn with a device given up";
    d3d_shutdown(); // the next test starts afresh
}

TEST_F(D3d, AShaderThatDoesNotCompileLeavesTheWindowToGdiWithTheCompilersMessage) {
    LogCapture log;
    d3d_shutdown();
    static const char bad[] = "float4 PS(float4 p : SV_Position) : SV_Target { return undefined_name; }\n"
                              "float4 VS(uint v : SV_VertexID) : SV_Position { return 0; }\n";
    // The length leaves out the string's terminating zero.
    d3d_use_source(bad, sizeof bad - 1);
    EXPECT_EQ(d3d_init(wnd), 0);
    // Must come before the last d3d_init of this test, which is expected to succeed with the
    // presenter's own shader.
    d3d_use_source(NULL, 0);
    std::string t = log.text();
    size_t at = t.find("video: errore shader: ");
    // An assertion, since the search below starts from this position.
    ASSERT_NE(at, std::string::npos) << t;
    EXPECT_NE(t.find("undefined_name", at), std::string::npos) << "the compiler's own words: " << t;
    EXPECT_EQ(d3d_active(), 0);
    EXPECT_EQ(g_dev, nullptr) << "everything made is released";
    EXPECT_TRUE(d3d_init(wnd));
}

} // namespace
