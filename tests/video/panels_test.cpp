// Move-list panels: the zones beside the picture, the redraw key, the layout of both panels on
// a fixed-width fake text engine, and the colours a zone is backed with.
#include "video/panels.h"
#include "base/texts.h"
#include "video/view.h"
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

// Checks the move-list panels from placement to finished pixels by calling the panel code
// directly. panel_zone is compared with fixed rectangles, and panel_decide is driven through a run
// of input changes that share one state. For layout, a Pair ties two canvases to a Fake text
// engine through the PanelTextOps callbacks: f_fonts sets the size that f_measure reads, and
// f_draw leaves a record that texts() splits by side. The last tests cover face choice, the pixels
// of pc_finish and the g_moves table, from which many expected texts are taken.
TEST(PanelZone, Geometry) {
    struct Case {
        const char *what;
        int W, H, G;
        PanelArt art;
        PanelZone left, right;
    };
    // A whole 21:9 artwork also bounds the zone's height: 2560x1080 at 1920 wide is 1920 * 1080 /
    // 2560 = 810 high, so it starts at 135 and the zone's top moves from 64 to 183. On the 4:3
    // screen x1 lies left of x0, so callers must compare widths as signed numbers.
    const Case cases[] = {
        {"1920x1080, 4:3 at full size",
         1920,
         1080,
         100,
         {0, 0, 0, 0},
         {20, 64, 220, 1015},
         {1700, 64, 1900, 1015}},
        {"4:3 screen: nothing beside the picture",
         1024,
         768,
         100,
         {0, 0, 0, 0},
         {10, 46, -10, 721},
         {1034, 46, 1013, 721}},
        {"4:3 screen, game at 80 %",
         1440,
         1080,
         80,
         {0, 0, 0, 0},
         {15, 64, 129, 1015},
         {1311, 64, 1425, 1015}},
        {"wide screen", 2560, 1080, 100, {0, 0, 0, 0}, {26, 64, 533, 1015}, {2026, 64, 2533, 1015}},
        {"21:9 artwork, whole",
         1920,
         1080,
         100,
         {1, 2560, 1080, 1},
         {20, 183, 220, 896},
         {1700, 183, 1900, 896}},
        {"21:9 artwork, filling",
         1920,
         1080,
         100,
         {1, 2560, 1080, 0},
         {10, 64, 213, 1015},
         {1706, 64, 1910, 1015}},
        {"4:3 artwork is not a frame",
         1920,
         1080,
         100,
         {1, 1600, 1200, 1},
         {20, 64, 220, 1015},
         {1700, 64, 1900, 1015}},
        {"artwork without a view",
         1920,
         1080,
         100,
         {0, 2560, 1080, 1},
         {20, 64, 220, 1015},
         {1700, 64, 1900, 1015}},
    };
    for (const Case &c : cases) {
        ViewRect v = view_rect_sized(c.W, c.H, VIEW_4_3, c.G);
        PanelZone l = panel_zone(c.W, c.H, v.x, v.w, 0, &c.art),
                  r = panel_zone(c.W, c.H, v.x, v.w, 1, &c.art);
        EXPECT_EQ(l.x0, c.left.x0) << c.what;
        EXPECT_EQ(l.y0, c.left.y0) << c.what;
        EXPECT_EQ(l.x1, c.left.x1) << c.what;
        EXPECT_EQ(l.y1, c.left.y1) << c.what;
        EXPECT_EQ(r.x0, c.right.x0) << c.what;
        EXPECT_EQ(r.y0, c.right.y0) << c.what;
        EXPECT_EQ(r.x1, c.right.x1) << c.what;
        EXPECT_EQ(r.y1, c.right.y1) << c.what;
    }
    // The 4:3 screen leaves less than W / 20: the panel step reports no room.
    ViewRect v = view_rect_sized(1024, 768, VIEW_4_3, 100);
    // The table's 1024x768 case gives -10 - 10 = -20 for the left width, well under 1024 / 20 =
    // 51.
    PanelZone l = panel_zone(1024, 768, v.x, v.w, 0, nullptr);
    EXPECT_LT(l.x1 - l.x0, 1024 / 20);
}

// Player 1 choosing with the cursor on c, on a 1920x1080 screen. What is not set stays zero, so
// edition, artwork and player 2 start out neutral.
static PanelInputs selecting(int c) {
    PanelInputs in{};
    in.panels = 1;
    in.image_loaded = 1;
    in.select_state[0] = 1;
    in.cursor[0] = (uint8_t)c;
    in.W = 1920, in.H = 1080, in.vx = 240, in.lang = 1;
    return in;
}

// Each present decides: hidden, kept (no redraw) or redrawn; only a change redraws.
TEST(PanelKey, RedrawOnlyOnChange) {
    // Stands for nothing drawn yet, so the first call that may show the panels has to answer
    // PANEL_REDRAW.
    PanelState st{0xFFFFFFFFu, 0};
    // -1 is no valid result, so the checks for 3 and 0 below prove that panel_decide wrote both.
    int c = -1, flag = -1;
    PanelInputs in = selecting(3);
    in.select_state[0] = 0;
    EXPECT_EQ(panel_decide(&in, &st, &c, &flag), PANEL_HIDE) << "before character selection";
    // A running code timer counts as selection even with both select states at zero, and on either
    // player's side: the character still comes from cursor[0], as panels is 1.
    in.code_timer[1] = 5;
    EXPECT_EQ(panel_decide(&in, &st, &c, &flag), PANEL_REDRAW);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(flag, 0);
    in.code_timer[1] = 0; // the latch holds once selection was seen
    EXPECT_EQ(panel_decide(&in, &st, &c, &flag), PANEL_KEEP);
    EXPECT_EQ(panel_decide(&in, &st, &c, &flag), PANEL_KEEP);

    struct Step {
        const char *what;
        void (*change)(PanelInputs *);
        int want;
    };
    // The steps build on each other through the same inputs and state, so their order matters.
    // Following player 2 lands on character 9 because an earlier step put cursor[1] there. After a
    // hide the same inputs must give PANEL_REDRAW, not PANEL_KEEP, which is why cursor 9 and
    // panels 2 are set again to their former values.
    const Step steps[] = {
        {"cursor moves", [](PanelInputs *p) { p->cursor[0] = 4; }, PANEL_REDRAW},
        {"same again", [](PanelInputs *) {}, PANEL_KEEP},
        {"player 2's cursor is not followed", [](PanelInputs *p) { p->cursor[1] = 9; }, PANEL_KEEP},
        {"older edition", [](PanelInputs *p) { p->edition[0] = 8; }, PANEL_REDRAW},
        {"edition 9 is the same flag", [](PanelInputs *p) { p->edition[0] = 9; }, PANEL_KEEP},
        {"language", [](PanelInputs *p) { p->lang = 0; }, PANEL_REDRAW},
        {"Japanese names", [](PanelInputs *p) { p->jp = 1; }, PANEL_REDRAW},
        {"view moves", [](PanelInputs *p) { p->vx = 300; }, PANEL_REDRAW},
        {"back buffer size", [](PanelInputs *p) { p->W = 2560; }, PANEL_REDRAW},
        {"artwork loaded",
         [](PanelInputs *p) {
             // fit stays 0 here so that the next step changes nothing but the fit.
             p->art = {1, 2560, 1080, 0};
         },
         PANEL_REDRAW},
        {"artwork fit", [](PanelInputs *p) { p->art.fit = 1; }, PANEL_REDRAW},
        {"follow player 2", [](PanelInputs *p) { p->panels = 2; }, PANEL_REDRAW},
        {"cursor past the roster", [](PanelInputs *p) { p->cursor[1] = 17; }, PANEL_HIDE},
        {"back on the roster redraws", [](PanelInputs *p) { p->cursor[1] = 9; }, PANEL_REDRAW},
        {"panels off", [](PanelInputs *p) { p->panels = 0; }, PANEL_HIDE},
        {"on again redraws", [](PanelInputs *p) { p->panels = 2; }, PANEL_REDRAW},
        {"no game image", [](PanelInputs *p) { p->image_loaded = 0; }, PANEL_HIDE},
    };
    for (const Step &s : steps) {
        s.change(&in);
        EXPECT_EQ(panel_decide(&in, &st, &c, &flag), s.want) << s.what;
    }
    // The hidden character never has the older-edition flag.
    PanelInputs h = selecting(16);
    // The same edition value raises the flag for character 15 below, so the 0 for character 16
    // comes from the character alone.
    h.edition[0] = 8;
    PanelState hs{0xFFFFFFFFu, 0};
    ASSERT_EQ(panel_decide(&h, &hs, &c, &flag), PANEL_REDRAW);
    EXPECT_EQ(flag, 0);
    h.cursor[0] = 15;
    ASSERT_EQ(panel_decide(&h, &hs, &c, &flag), PANEL_REDRAW);
    EXPECT_EQ(flag, 1);
}

// A fixed-width text engine: a character is h / 2 pixels wide, a line h high, words wrap at
// spaces; it records what was drawn where.
struct Drawn {
    int font;
    std::string text;
    // Canvas pixels; left also tells the panels apart, see texts().
    int left, top;
};
struct Fake {
    // Size last given to f_fonts. f_measure takes its line height from it, so fonts must be made
    // before measuring.
    int a = 0;
    std::vector<Drawn> drawn;
    int fonts_made = 0, fonts_freed = 0;
};
// Counts UTF-8 characters, not bytes, by skipping continuation bytes (10xxxxxx). The bullet E2 80
// A2 counts as one.
static int glyphs(const char *s, size_t n) {
    int k = 0;
    for (size_t i = 0; i < n; i++) k += ((unsigned char)s[i] & 0xC0) != 0x80;
    return k;
}
// Greedy wrapping. With h = 20, left = 0 and right = 100 a character is 10 wide: "SUPER" takes 50,
// and a space plus "COMBO" would reach 110, so it wraps and the result is mr = 50, mb = top + 40.
static int f_measure(void *ctx, int font, const char *text, int left, int top, int right, int *mr, int *mb) {
    Fake *f = (Fake *)ctx;
    int h = panel_font(font, f->a).height, cw = h / 2 > 0 ? h / 2 : 1;
    // Starting at one line gives an empty text the height of a line and no width.
    int x = 0, lines = 1, widest = 0;
    const char *p = text;
    while (*p) {
        const char *e = strchr(p, ' ');
        size_t n = e ? (size_t)(e - p) : strlen(p);
        int w = glyphs(p, n) * cw;
        // Only a word that follows another can wrap. A first word wider than the column stays
        // whole and pushes mr past right, which is how the caller can notice that it does not fit.
        if (x > 0 && left + x + cw + w > right) lines++, x = 0;
        x += (x > 0 ? cw : 0) + w;
        if (x > widest) widest = x;
        p += n;
        while (*p == ' ') p++;
    }
    *mr = left + widest;
    *mb = top + lines * h;
    return 1;
}
static void f_draw(void *ctx, int font, const char *text, int left, int top, int) {
    ((Fake *)ctx)->drawn.push_back({font, text, left, top});
}
static void f_fonts(void *ctx, int a) {
    ((Fake *)ctx)->a = a;
    ((Fake *)ctx)->fonts_made++;
}
static void f_done(void *ctx) {
    ((Fake *)ctx)->fonts_freed++;
}
// Forgets what was drawn so far, so a retry at another size does not leave two layouts in the
// record.
static void f_clear(void *ctx) {
    ((Fake *)ctx)->drawn.clear();
}

struct Pair {
    Fake fake;
    // Points at this object's own fake, so a copied Pair would still draw into the first one's
    // record. The callbacks must stay in the order of the PanelTextOps fields.
    PanelTextOps ops{&fake, f_fonts, f_done, f_clear, f_measure, f_draw};
    PanelCanvas L{}, R{};
    // The 1920x1080 zones of a 4:3 picture with their margins.
    Pair(int zw = 200, int W = 1920, int H = 1080) {
        // A twelfth of the zone, at least 6: 200 gives 16, while 60 and 40 give 6. The tests that
        // call panels_fit pass the same margin by hand.
        int m = zw > 71 ? zw / 12 : 6;
        L.width = R.width = W, L.height = R.height = H;
        L.left = 20 + m, L.right = 20 + zw - m, L.top = 64 + m;
        R.left = 1700 + m, R.right = 1700 + zw - m, R.top = 64 + m;
    }
    // Texts of one panel in drawing order, 1 being the right one. The right zone starts at 1700,
    // and the left one ends far before that.
    std::vector<std::string> texts(int side) const {
        std::vector<std::string> v;
        for (const Drawn &d : fake.drawn)
            if ((d.left >= 1700) == (side == 1)) v.push_back(d.text);
        return v;
    }
};

TEST(Panels, LayoutOfBothPanels) {
    int saved = g_lang;
    Pair p;
    ASSERT_EQ(panels_draw(&p.L, &p.R, &p.ops, 12, 0, 0, 1015 - 16, 1, 0), 1);
    std::vector<std::string> left = p.texts(0), right = p.texts(1);
    ASSERT_EQ(left.size(), 6u);
    EXPECT_EQ(left[0], "Rykan");
    EXPECT_EQ(left[1], "TIPS & TRICKS");
    // Tips start at cell 15 with the languages side by side, so language 1 has its first tip in
    // cell 16.
    EXPECT_EQ(left[2], "\xE2\x80\xA2 " + std::string(g_moves[0][15 + 1]));
    EXPECT_EQ(left[5], tr_cell(g_str[S_PANEL_LEGEND], 1));
    std::vector<std::string> want = {"Rykan", "SUPER COMBO", g_moves[0][1], g_moves[0][2], "SPECIAL MOVES"};
    // From cell 3 on, names and inputs alternate up to the first null or cell 14, so a character
    // has at most six special moves.
    for (int i = 3; i < 15 && g_moves[0][i]; i++) want.push_back(g_moves[0][i]);
    EXPECT_EQ(right, want);
    // Inputs are indented by the size; each paragraph's colour is recorded for its rows.
    for (const Drawn &d : p.fake.drawn)
        if (d.font == PF_INPUT) {
            // The size is 12, so inputs start at 1716 + 12 = 1728. An input drawn in the left
            // panel would fail here too.
            EXPECT_EQ(d.left, p.R.left + 12);
        }
    EXPECT_EQ(p.R.spans[0].r, 0xFF);
    EXPECT_EQ(p.R.spans[0].g, 0xCC);
    EXPECT_EQ(p.fake.fonts_made, p.fake.fonts_freed);
    g_lang = saved;
}

TEST(Panels, EditionsNamesAndLanguages) {
    struct Case {
        const char *what;
        int c, flag, lang, jp;
        const char *title, *heading;
        bool super_combo, note;
    };
    // The older edition drops the super combo and puts a note in the left panel instead. Character
    // 16 has no super combo either, but gets no note, since its flag is 0.
    const Case cases[] = {
        {"older edition", 0, 1, 1, 0, "Super Rykan", "TIPS & TRICKS", false, true},
        {"hidden character", 16, 0, 1, 0, "Morvath", "TIPS & TRICKS", false, false},
        {"Japanese name", 16, 0, 0, 1, "Zeltor", "TRUCCHI E CONSIGLI", false, false},
        {"Japanese name of 6", 6, 0, 2, 1, "Gorvex", "DICAS E TRUQUES", true, false},
        {"world name of 6", 6, 0, 3, 0, "Brakka", "TRUCOS Y CONSEJOS", true, false},
    };
    for (const Case &c : cases) {
        Pair p;
        // 0x40000000 lies far below any screen, so the height never limits these layouts.
        panels_draw(&p.L, &p.R, &p.ops, 10, c.c, c.flag, 0x40000000, c.lang, c.jp);
        std::vector<std::string> left = p.texts(0), right = p.texts(1);
        EXPECT_EQ(left[0], c.title) << c.what;
        EXPECT_EQ(right[0], c.title) << c.what;
        EXPECT_EQ(left[1], c.heading) << c.what;
        EXPECT_EQ(left[2], "\xE2\x80\xA2 " + std::string(g_moves[c.c][15 + c.lang])) << c.what;
        bool sc = false, note = false;
        for (auto &t : right) sc |= t == "SUPER COMBO";
        for (auto &t : left) note |= t == tr_cell(g_str[S_PANEL_SUPER_NOTE], c.lang);
        EXPECT_EQ(sc, c.super_combo) << c.what;
        EXPECT_EQ(note, c.note) << c.what;
    }
}

// The largest size whose panels fit above the zone's bottom wins; a column too narrow for a
// word ends at size 8, drawn in full anyway.
TEST(Panels, ShrinkToFit) {
    Pair p;
    int limit = 64 + 16 + 260; // a zone much shorter than the screen's
    int a = panels_fit(&p.L, &p.R, &p.ops, 200, 16, 1080, limit, 4, 0, 1, 0);
    EXPECT_GT(a, 8);
    EXPECT_LT(a, 18) << "the zone's width alone allows 18";
    // Drawing moves top down past each paragraph, so afterwards it holds the end of the text.
    EXPECT_LE(p.L.top, limit);
    EXPECT_LE(p.R.top, limit);
    EXPECT_FALSE(p.L.overflow || p.R.overflow);
    Pair q;
    // One size larger must fail on fresh canvases; otherwise panels_fit stopped too early.
    EXPECT_EQ(panels_draw(&q.L, &q.R, &q.ops, a + 1, 4, 0, limit, 1, 0), 0)
        << "size " << a + 1 << " fits too";
    EXPECT_EQ(q.L.top, 64 + 16) << "a failed attempt restores the tops";

    // A word wider than its column fails the attempt even without a bottom limit.
    Pair thin(40);
    // The column is 40 - 2 * 6 = 28 pixels wide.
    EXPECT_EQ(panels_draw(&thin.L, &thin.R, &thin.ops, 10, 0, 0, 0x40000000, 1, 0), 0);
    EXPECT_TRUE(thin.L.overflow);

    Pair narrow(60);
    int n = panels_fit(&narrow.L, &narrow.R, &narrow.ops, 60, 6, 1080, 1015 - 6, 4, 0, 1, 0);
    EXPECT_EQ(n, 8);
    EXPECT_FALSE(narrow.fake.drawn.empty());
    // The fonts made last were those of the size returned, so the record shows that layout.
    EXPECT_EQ(narrow.fake.a, 8);
}

TEST(Panels, FaceChoice) {
    auto only_dejavu = [](void *, const char *f) { return strcmp(f, "DejaVu Sans") == 0 ? 1 : 0; };
    auto none = [](void *, const char *) { return 0; };
    EXPECT_STREQ(pc_face(g_panel_text_faces, 3, only_dejavu, nullptr), "DejaVu Sans");
    // Even when no face is reported as present, a name comes back for the caller to use.
    EXPECT_STREQ(pc_face(g_panel_symbol_faces, 4, none, nullptr), "Segoe UI Symbol");
}

// Backing a zone: text coverage in its paragraph's colour, the background dimmed to 28 %.
TEST(Panels, FinishColoursAndBacks) {
    PanelCanvas cv{};
    cv.width = 8, cv.height = 4;
    cv.spans[0] = {0, 2, 255, 204, 64};
    cv.spans[1] = {1, 2, 150, 215, 255}; // the later span wins on row 1
    cv.nspans = 2;
    // The 7s mark pixels that pc_finish must leave alone.
    std::vector<uint8_t> pic(8 * 4 * 4, 0), out(8 * 4 * 4, 7);
    auto at = [&](std::vector<uint8_t> &v, int x, int y) { return &v[(y * 8 + x) * 4]; };
    memset(at(pic, 2, 0), 255, 3);                      // full coverage
    // One byte of 128 must count as coverage 128; an average of three bytes would give only 42.
    at(pic, 3, 1)[1] = 128;                             // half, in one byte only
    memset(at(pic, 4, 3), 255, 3);                      // a row without a span: white
    memset(at(pic, 7, 0), 255, 3);                      // outside the zone
    pc_finish(&cv, pic.data(), out.data(), 1, 0, 7, 9); // y1 past the canvas is clipped
    // Bytes are red, green, blue, alpha, with colour not multiplied by alpha. Bare backing is
    // black at 184, letting 71 / 255 = 28 % through. At coverage 128 alpha is 184 + 71 * 128 / 255
    // = 219, and red is 150 * 128 / 219 = 87. Column 7 stays untouched because x1 is exclusive.
    const struct {
        int x, y;
        uint8_t px[4];
    } want[] = {
        {2, 0, {255, 204, 64, 255}},  {1, 0, {0, 0, 0, 184}}, {3, 1, {87, 125, 149, 219}},
        {4, 3, {255, 255, 255, 255}}, {7, 0, {7, 7, 7, 7}},   {0, 2, {7, 7, 7, 7}},
    };
    for (auto &w : want)
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(at(out, w.x, w.y)[i], w.px[i]) << w.x << "," << w.y << " byte " << i;
}

// The table itself: every character has a name, moves with inputs and all twelve tips.
TEST(MoveTable, Complete) {
    // A row holds the name in cell 0, the super combo and its inputs in 1 and 2, six pairs of move
    // and inputs in 3 to 14, and the tips in 15 to 26.
    for (int c = 0; c < MOVE_CHARS; c++) {
        ASSERT_NE(g_moves[c][0], nullptr) << c;
        // Both cells or neither: a name without inputs, or the reverse, would leave half an entry
        // in the panel.
        EXPECT_EQ(g_moves[c][1] == nullptr, g_moves[c][2] == nullptr) << c;
        EXPECT_NE(g_moves[c][3], nullptr) << c;
        for (int i = 3; i < 15; i += 2)
            EXPECT_EQ(g_moves[c][i] == nullptr, g_moves[c][i + 1] == nullptr) << c;
        for (int i = 15; i < 27; i++) EXPECT_NE(g_moves[c][i], nullptr) << c << " tip " << i;
    }
    EXPECT_EQ(g_moves[MOVE_HIDDEN][1], nullptr);
    EXPECT_STREQ(move_title(14, 1), "Kresh");
    EXPECT_STREQ(move_title(15, 1), "Nuvo");
    EXPECT_STREQ(move_title(14, 0), g_moves[14][0]);
    // 17 is the first index past the roster, the same value that makes panel_decide hide the
    // panels.
    EXPECT_EQ(move_title(17, 0), nullptr);
}
