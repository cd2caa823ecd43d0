// The high-resolution menu picture: compositing, upper-casing, both text looks from a coverage
// bitmap and the menu's layout on a fixed-width fake text engine.
#include "video/hdtext.h"
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

// A transparent RGBA surface in plain memory, with no device context. The HdSurface points into
// px, so px must not be resized, and a copy of a Surf would still draw into the original's pixels.
// Reads are not bounds-checked.
struct Surf {
    std::vector<uint8_t> px;
    HdSurface s;
    Surf(int w, int h) : px((size_t)w * h * 4, 0) { s = {px.data(), w, h, nullptr}; }
    const uint8_t *at(int x, int y) const { return &px[((size_t)y * s.w + x) * 4]; }
    std::vector<int> rgba(int x, int y) const {
        const uint8_t *p = at(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
};

TEST(HdPut, SourceOverStraightAlpha) {
    Surf t(2, 1);
    hd_put(&t.s, 0, 0, 0, 0, 0, 120);
    EXPECT_EQ(t.rgba(0, 0), (std::vector<int>{0, 0, 0, 120}));
    hd_put(&t.s, 0, 0, 12, 12, 30, 238); // the panel over the dimmed screen
    // The new alpha is 238 + 120 * 17 / 255 = 246. Straight alpha means the colour is divided by
    // it again: 12 * 238 / 246 = 11.6 and 30 * 238 / 246 = 29.02, both cut to whole numbers.
    EXPECT_EQ(t.rgba(0, 0), (std::vector<int>{11, 11, 29, 246}));
    hd_put(&t.s, 0, 0, 240, 180, 40, 255);
    EXPECT_EQ(t.rgba(0, 0), (std::vector<int>{240, 180, 40, 255}));
    hd_put(&t.s, 1, 0, 9, 9, 9, 0); // nothing for alpha 0, outside or negative
    // The surface is only 8 bytes long: (2, 0) and (0, 1) both fall at byte 8, just past its end,
    // and (-1, 0) falls before its start. The coordinates therefore have to be tested before an
    // address is formed.
    hd_put(&t.s, 2, 0, 9, 9, 9, 255);
    hd_put(&t.s, -1, 0, 9, 9, 9, 255);
    hd_put(&t.s, 0, 1, 9, 9, 9, 255);
    EXPECT_EQ(t.rgba(1, 0), (std::vector<int>{0, 0, 0, 0}));
}

// In UTF-8 the small letters here are C3 A0 and up, and their capitals lie 0x20 lower in the
// second byte. The division sign (C3 B7) sits among them and would turn into the multiplication
// sign, and C3 BF would turn into a sharp s, so both must pass unchanged.
TEST(HdUpper, TabLabels) {
    const struct {
        const char *in, *want;
    } cases[] = {
        {"Video", "VIDEO"},
        {"Áudio", "ÁUDIO"},     // already upper
        {"àèìòùçñ", "ÀÈÌÒÙÇÑ"}, // Latin-1 small letters
        {"a÷b", "A÷B"},         // the division sign has no capital
        {"ÿ", "ÿ"},             // outside the range
        {"Trucchi 1-2", "TRUCCHI 1-2"},
        {"", ""},
    };
    char out[64];
    for (auto &c : cases) {
        hd_upper(out, c.in);
        EXPECT_STREQ(out, c.want) << c.in;
    }
    // hd_upper is not told the size of the buffer, so it has to stop by itself: 100 letters give
    // 62, which with the terminator fit the 64 bytes of out.
    std::string longer(100, 'x');
    hd_upper(out, longer.c_str());
    EXPECT_EQ(strlen(out), 62u);
}

// A one-pixel glyph: the title look puts the outline within the disc of R and the shadow d
// pixels down-right; at 52 pixels and more both grow.
TEST(HdCover, OutlineAndShadowBySize) {
    const struct { int cy, R, d; } cases[] = {{20, 1, 2}, {51, 1, 2}, {52, 2, 3}, {78, 3, 4}};
    for (auto &c : cases) {
        // The glyph pixel has m + 5 empty pixels before it and m + 6 after it, so the bitmap's
        // edge cuts off neither outline nor shadow. The margin cancels out in the placement: 20 -
        // m - 1 + m + 5 puts the glyph at (24, 24) for every size.
        int m = hd_margin(1, c.cy), cw = 2 * m + 12, ch = cw;
        std::vector<uint8_t> cov((size_t)cw * ch, 0);
        int gx = m + 5, gy = m + 5; // glyph pixel in the bitmap
        cov[gy * cw + gx] = 255;
        Surf t(64, 64);
        int x = 20, y = 20; // cell origin; bitmap (0, 0) lands at (x - m - 1, y - m - 1)
        hd_cover(&t.s, cov.data(), cw, ch, c.cy, m, x, y, 1, 0, 0, 0);
        int sx = x - m - 1 + gx, sy = y - m - 1 + gy;
        // Four pixels each way reach the furthest mark expected, the shadow at d = 4, and also
        // prove that nothing is drawn between the marks.
        for (int dy = -4; dy <= 4; dy++)
            for (int dx = -4; dx <= 4; dx++) {
                if (!dx && !dy) continue;
                // The disc's limit is R * d, a little more than R squared, which rounds it out.
                // For R = 1 the limit 2 takes in the diagonal neighbours; for R = 2 the limit 6
                // takes (1, 2) at 5 but not (2, 2) at 8. The shadow pixel, at 2 * d * d, is always
                // outside it.
                bool ring = dx * dx + dy * dy <= c.R * c.d, shadow = dx == c.d && dy == c.d;
                std::vector<int> p = t.rgba(sx + dx, sy + dy);
                if (ring)
                    EXPECT_EQ(p, (std::vector<int>{60, 12, 0, 255})) << c.cy << " at " << dx << "," << dy;
                else if (shadow)
                    EXPECT_EQ(p, (std::vector<int>{0, 0, 0, 153})) << c.cy << " shadow";
                else
                    EXPECT_EQ(p[3], 0) << c.cy << " at " << dx << "," << dy;
            }
        // The glyph itself in the gradient's colour of its row.
        uint32_t g = hd_gradient((double)(sy - y - c.cy / 6) / (5 * c.cy / 6 - c.cy / 6));
        // The glyph's row is 4 below the cell's top. At cy 20 the integer divisions give a
        // gradient from row 3 to row 16, so u = 1/13; at cy 52 it starts at row 8 and u is
        // negative, which gives the top colour.
        EXPECT_EQ(t.rgba(sx, sy),
                  (std::vector<int>{(int)(g >> 16), (int)(g >> 8 & 255), (int)(g & 255), 255}));
    }
    // Plain text: only the coverage, in the colour asked for.
    std::vector<uint8_t> cov(16, 0);
    cov[2 * 4 + 2] = 128; // bitmap (2, 2): the cell's top-left with a margin of 1
    Surf t(8, 8);
    // Bitmap pixel (2, 2) lands at 3 - 1 - 1 + 2 = 3 in both directions, and over an empty surface
    // its coverage of 128 becomes the alpha unchanged.
    hd_cover(&t.s, cov.data(), 4, 4, 2, 1, 3, 3, 0, 255, 220, 90);
    EXPECT_EQ(t.rgba(3, 3), (std::vector<int>{255, 220, 90, 128}));
    EXPECT_EQ(t.rgba(4, 3)[3], 0);
}

// Values outside 0 to 1 take the nearest end colour. 0.99 must still be blended, one to three
// steps per channel short of the last colour: 221, 42, 19 against 220, 39, 20.
TEST(HdCover, GradientBands) {
    const struct {
        double u;
        uint32_t want;
    } cases[] = {{-0.1, 0xFFFAAA}, {0, 0xFFFAAA},    {0.35, 0xFFD228},
                 {0.7, 0xFF780F},  {0.99, 0xDD2A13}, {1.5, 0xDC2714}};
    for (auto &c : cases) EXPECT_EQ(hd_gradient(c.u), c.want) << c.u;
}

// k is the smaller of H / 100 and W / 150, and the panel is 140k by 88k, cut to whole pixels and
// centred. At 1920x1080 k = 10.8 gives 1512 x 950 at ((1920 - 1512) / 2, (1080 - 950) / 2) = (204,
// 65). At 100x300 140k would be 93, so the limit W - 8 = 92 applies.
TEST(HdGeom, PanelPlacement) {
    const struct {
        const char *what;
        int W, H;
        double k;
        int pw, ph, px, py;
    } cases[] = {
        {"1920x1080", 1920, 1080, 10.8, 1512, 950, 204, 65},
        {"tall window: k from the width", 600, 1400, 4.0, 560, 352, 20, 524},
        {"never wider than W - 8", 100, 300, 100.0 / 150, 92, 58, 4, 121},
        {"640x400", 640, 400, 4.0, 560, 352, 40, 24},
    };
    for (auto &c : cases) {
        HdGeom g = hd_geom(c.W, c.H);
        EXPECT_DOUBLE_EQ(g.k, c.k) << c.what;
        EXPECT_EQ(g.pw, c.pw) << c.what;
        EXPECT_EQ(g.ph, c.ph) << c.what;
        EXPECT_EQ(g.px, c.px) << c.what;
        EXPECT_EQ(g.py, c.py) << c.what;
    }
}

// The fake engine: a character is height / 2 wide; text calls are recorded.
struct Call {
    std::string text;
    int x, y, style, r, g, b, height;
};
struct FakeFont {
    int title, height;
};
// Records what the menu asks the engine to do. live goes up with each font made and down with each
// one freed, so anything but 0 after a render is a leak or a double free. find returns the first
// call with exactly this text; the pointer is into calls and does not survive another render into
// the same Rec.
struct Rec {
    std::vector<Call> calls;
    int live = 0;
    const Call *find(const std::string &t) const {
        for (auto &c : calls)
            if (c.text == t) return &c;
        return nullptr;
    }
};
static void *r_font(void *ctx, int title, int h) {
    ((Rec *)ctx)->live++;
    return new FakeFont{title, h};
}
static void r_free(void *ctx, void *f) {
    ((Rec *)ctx)->live--;
    delete (FakeFont *)f;
}
// Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so a three-byte
// angle mark is one character wide. The product is halved last, so 8 characters at height 25
// measure 100, not 96.
static int r_width(void *, void *f, const char *t) {
    int n = 0;
    for (const char *p = t; *p; p++) n += ((unsigned char)*p & 0xC0) != 0x80;
    return n * ((FakeFont *)f)->height / 2;
}
// Nothing is drawn, so the pixel checks below see only the panel, borders, frames and pictures.
static void r_text(void *ctx, HdSurface *, void *f, const char *t, int x, int y, int style, int r, int g,
                   int b) {
    ((Rec *)ctx)->calls.push_back({t, x, y, style, r, g, b, ((FakeFont *)f)->height});
}

// A menu with its recorder and default texts; a test changes m and items, then calls render. ops
// points to rec and m.top to top inside the same object, so a MenuRun must not be copied.
struct MenuRun {
    Rec rec;
    HdTextOps ops{&rec, r_font, r_free, r_width, r_text};
    std::vector<HdMenuItem> items;
    int top = 0;
    HdMenu m{};
    MenuRun() {
        m.title = "REMASTER OPTIONS MENU";
        const char *tabs[6] = {"Video", "Artwork", "Audio", "Cheats", "Controls", "System"};
        // Copies six pointers; m{} has zeroed the rest, so a further tab entry stays null.
        memcpy(m.tabs, tabs, sizeof tabs);
        m.help = "Up/Down: select";
        m.game_fmt = "Game %s";
        m.msg = "";
        m.top = &top;
    }
    // The item pointer is taken only here, because assigning to items after construction can move
    // its storage.
    void render(Surf &s) {
        m.items = items.data();
        m.nitems = (int)items.size();
        hd_menu_render(&s.s, &m, &ops);
    }
};

TEST(HdMenu, At1920x1080) {
    Surf s(1920, 1080);
    MenuRun run;
    run.items = {{0, "Display", ""}, {1, "Filter", "Sharp"}, {2, "Volume", "80%"}, {4, "Close", ""}};
    run.m.sel = 1;
    run.m.tab = 2;
    run.m.version = "1.6 (patched)";
    run.render(s);
    // Dimmed screen, panel, gold borders 4 rows high (int(0.35k) + 1).
    EXPECT_EQ(s.rgba(203, 65), (std::vector<int>{0, 0, 0, 120}));
    // The panel covers x 204 to 1715 and y 65 to 1014. The top border is int(0.35 * 10.8) + 1 = 4
    // rows, 65 to 68, so row 69 already shows the panel over the dimmed screen, and column 1716
    // and row 1015 only the dimming.
    EXPECT_EQ(s.rgba(204, 65), (std::vector<int>{240, 180, 40, 255}));
    EXPECT_EQ(s.rgba(1715, 68), (std::vector<int>{240, 180, 40, 255}));
    EXPECT_EQ(s.rgba(1716, 68), (std::vector<int>{0, 0, 0, 120}));
    EXPECT_EQ(s.rgba(1000, 69), (std::vector<int>{11, 11, 29, 246}));
    EXPECT_EQ(s.rgba(1000, 1014), (std::vector<int>{240, 180, 40, 255}));
    EXPECT_EQ(s.rgba(1000, 1015), (std::vector<int>{0, 0, 0, 120}));

    const Call *title = run.rec.find("REMASTER OPTIONS MENU");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->style, 1);
    EXPECT_EQ(title->height, 66);
    EXPECT_EQ(title->y, 65 + 23);
    // 21 characters at 66 / 2 = 33 pixels make 693, which centred in 1512 starts 409 from the
    // panel's left edge.
    EXPECT_EQ(title->x, 204 + (1512 - 21 * 33) / 2);
    const Call *ver = run.rec.find("Game 1.6");
    ASSERT_TRUE(ver) << "the version name is cut at its first space";
    // Right-aligned: 8 characters at height 25 are 100 wide and end 21 pixels inside the panel's
    // right edge.
    EXPECT_EQ(ver->x + 8 * 25 / 2, 204 + 1512 - 21);
    // The current tab in the title look, the others plain.
    ASSERT_TRUE(run.rec.find("AUDIO"));
    EXPECT_EQ(run.rec.find("AUDIO")->style, 1);
    EXPECT_EQ(run.rec.find("VIDEO")->style, 0);
    EXPECT_EQ(run.rec.find("VIDEO")->r, 140);
    // The selected choice: white label, gold value in its angle marks, right-aligned.
    const Call *label = run.rec.find("Filter"), *val = run.rec.find("\xE2\x80\xB9  Sharp  \xE2\x80\xBA");
    ASSERT_TRUE(label && val);
    EXPECT_EQ(label->r, 255);
    EXPECT_EQ(label->x, 204 + 64);
    EXPECT_EQ(val->r, 255);
    EXPECT_EQ(val->g, 215);
    // Measuring with the recorded height keeps the right-edge check independent of the size the
    // menu picks for values.
    FakeFont vf{0, val->height};
    EXPECT_EQ(val->x + r_width(nullptr, &vf, val->text.c_str()), 204 + 1512 - 64);
    EXPECT_EQ(run.rec.find("\xE2\x80\xB9  80%  \xE2\x80\xBA")->g, 185);
    EXPECT_EQ(run.rec.find("Display")->r, 110); // header
    EXPECT_EQ(run.rec.find("Display")->x, 204 + 64 - 21);
    // An action without a value shows only its label.
    for (auto &c : run.rec.calls) EXPECT_NE(c.text, "") << "an empty value is not drawn";
    EXPECT_TRUE(run.rec.find("Close"));
    // Few items: no scroll arrows; the help line in grey.
    EXPECT_FALSE(run.rec.find("\xE2\x96\xB2"));
    EXPECT_FALSE(run.rec.find("\xE2\x96\xBC"));
    EXPECT_EQ(run.rec.find("Up/Down: select")->r, 165);
    EXPECT_EQ(run.rec.live, 0) << "every font is deleted";
}

TEST(HdMenu, StatusLineInGold) {
    Surf s(1920, 1080);
    MenuRun run;
    run.items = {{1, "Filter", "Sharp"}};
    run.m.msg = "Press the button on player 1's gamepad (Esc cancels)";
    run.render(s);
    const Call *c = run.rec.find(run.m.msg);
    ASSERT_TRUE(c);
    EXPECT_EQ((std::vector<int>{c->r, c->g, c->b}), (std::vector<int>{255, 220, 90}));
    // The status message takes the place of the help line; the two are not shown together.
    EXPECT_FALSE(run.rec.find("Up/Down: select"));
    // A line too wide for the panel is set smaller so that it fits.
    MenuRun wide;
    wide.items = run.items;
    std::string longer(200, 'w');
    wide.m.help = longer.c_str();
    wide.render(s);
    const Call *h = wide.rec.find(longer);
    ASSERT_TRUE(h);
    EXPECT_LT(h->height, 24);
    // 200 characters are 100 times the height wide, so only a height of 15 or less fits the panel.
    EXPECT_LE(200 * h->height / 2, 1512);
    EXPECT_GE(h->x, 204);
}

TEST(HdMenu, ScrollsWithTheSelection) {
    std::vector<HdMenuItem> many;
    std::vector<std::string> names;
    for (int i = 0; i < 40; i++) names.push_back("Item " + std::to_string(i));
    // A second loop, because the items keep pointers into names: adding to names while they were
    // taken could move the strings and leave the earlier pointers dangling.
    for (int i = 0; i < 40; i++) many.push_back({1, names[i].c_str(), "No"});
    const struct {
        // A selection below the window scrolls just far enough to become the last row; one above
        // it becomes the first, so selecting 5 with the list at 30 moves it to 5. Each arrow shows
        // only while items are hidden on its side.
        int sel, top_before, want_top;
        bool up, down;
    } cases[] = {
        {0, 0, 0, false, true},
        {39, 0, 40 - 0, true, false}, // want_top filled in from the visible count below
        {5, 30, 5, true, true},
    };
    for (auto &c : cases) {
        Surf s(1920, 1080);
        MenuRun run;
        run.items = many;
        run.m.sel = c.sel;
        run.top = c.top_before;
        run.render(s);
        int visible = 0;
        for (auto &call : run.rec.calls) visible += call.text.rfind("Item ", 0) == 0;
        // With too few rows, or all 40 on show, the scrolling cases would prove nothing.
        ASSERT_GT(visible, 5);
        ASSERT_LT(visible, 40);
        int want = c.sel == 39 ? 40 - visible : c.want_top;
        EXPECT_EQ(run.top, want) << "sel " << c.sel;
        EXPECT_TRUE(run.rec.find(names[c.sel])) << "the selection stays visible";
        EXPECT_EQ(run.rec.find("\xE2\x96\xB2") != nullptr, c.up) << "sel " << c.sel;
        EXPECT_EQ(run.rec.find("\xE2\x96\xBC") != nullptr, c.down) << "sel " << c.sel;
    }
}

TEST(HdMenu, PicturesUnderTheListScaledTheChosenOneFramedInGold) {
    Surf s(1920, 1080);
    MenuRun run;
    run.items = {{0, "SAVE STATES", ""}, {5, "Slot", "2: 2027-01-15 08:00:00"}, {4, "Save into slot 2", ""}};
    run.m.sel = 1;
    std::vector<uint8_t> rgb(80 * 50 * 3);
    // Neighbouring pixels differ by 21 in each channel and neighbouring rows by 145 (modulo 256),
    // so a sample taken one pixel or row off shows up as a wrong colour.
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = (uint8_t)(i * 7 + i / 240);
    HdPicture pics[4] = {{nullptr, 80, 50, "1", "", "empty", 0},
                         {rgb.data(), 80, 50, "2 2027-01-15", "08:00:00", nullptr, 1},
                         {nullptr, 80, 50, "3", "", "refused", 0},
                         {nullptr, 80, 50, "4", "", "empty", 0}};
    run.m.pics = pics;
    run.m.npics = 4;
    run.render(s);
    const Call *top = run.rec.find("2 2027-01-15"), *bottom = run.rec.find("08:00:00"),
               *save = run.rec.find("Save into slot 2"), *one = run.rec.find("1");
    ASSERT_TRUE(top && bottom && save && one);
    EXPECT_GT(top->y, save->y); // under the list
    EXPECT_EQ((std::vector<int>{top->r, top->g, top->b}), (std::vector<int>{255, 220, 90}));
    EXPECT_EQ((std::vector<int>{one->r, one->g, one->b}), (std::vector<int>{200, 200, 210}));
    EXPECT_TRUE(run.rec.find("refused"));
    EXPECT_TRUE(run.rec.find("empty"));
    // The picture: from the text above it down to the one below, the 80 x 50 pixels scaled by the
    // nearest one; framed in gold just outside.
    int x0 = top->x, y0 = -1, y1 = bottom->y;
    // Finds the frame's top edge by its gold, going down a column 40 pixels inside the picture.
    // The loop after it steps over the frame's thickness to the first picture row; the width and
    // height are then counted up to the frame's opposite sides.
    for (int y = top->y; y < y1 && y0 < 0; y++)
        if (s.rgba(x0 + 40, y) == (std::vector<int>{240, 180, 40, 255})) y0 = y;
    ASSERT_GE(y0, 0);
    while (s.rgba(x0 + 40, y0) == (std::vector<int>{240, 180, 40, 255})) y0++;
    int x = x0, w = 0, h = 0;
    while (s.rgba(x + w, y0 + 5) != (std::vector<int>{240, 180, 40, 255})) w++;
    while (s.rgba(x + 5, y0 + h) != (std::vector<int>{240, 180, 40, 255})) h++;
    EXPECT_GT(w, 200);
    // The proportions 80:50 may be off by one row of height, which is worth 80 in this product: a
    // width of 320 expects 200 rows and accepts 199 to 201.
    EXPECT_NEAR(h * 80, w * 50, 80);
    int bad = 0;
    for (int dy = 0; dy < h; dy += 7)
        for (int dx = 0; dx < w; dx += 5) {
            // The expected source pixel, multiplied before dividing so that the position is cut
            // only once: at a width of 320, dx = 5 reads column 400 / 320 = 1.
            const uint8_t *c = &rgb[((size_t)(dy * 50 / h) * 80 + dx * 80 / w) * 3];
            bad += s.rgba(x + dx, y0 + dy) != (std::vector<int>{c[0], c[1], c[2], 255});
        }
    EXPECT_EQ(bad, 0);
}
