// The Overlay menu's pixels: text decoding and blending, accented glyphs and blanks, the panel,
// title, tabs, selected row and scrolling where the layout puts them, in all four languages.
#include "base/config.h"
#include "shell/font.h"
#include "shell/menu.h"
#include "shell/menu_private.h"
#include "video/compose.h"
#include "video/hdtext.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace {

const uint8_t *px(int x, int y) {
    return &ovl_pixels()[(y * OVL_W + x) * 4];
}
// Count of pixels with alpha 255 set by text in colour (r, g, b) inside a rectangle.
int text_pixels(int x0, int y0, int x1, int y1, int r, int g, int b) {
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            const uint8_t *p = px(x, y);
            n += p[0] == r && p[1] == g && p[2] == b && p[3] == 255;
        }
    return n;
}
// Does the glyph of code point cp lie at (x, y) as text of colour (r, g, b) drawn over zero?
bool glyph_at(int x, int y, uint32_t cp, int r, int g, int b) {
    const uint8_t *gl = font_glyph(font_index(cp));
    for (int row = 0; row < 16; row++)
        for (int col = 0; col < 8; col++) {
            const uint8_t *p = px(x + col, y + row);
            bool on = p[0] == r && p[1] == g && p[2] == b && p[3] == 255;
            if (on != (gl[row * 8 + col] != 0)) return false;
        }
    return true;
}

struct Draw : ::testing::Test {
    int saved_lang;
    void SetUp() override {
        saved_lang = g_lang;
        memset(ovl_pixels(), 0, OVL_W * OVL_H * 4);
        g_menu_host = {};
        menu_set_message("");
        g_menu_capture = -1;
        g_lang = 1;
    }
    void TearDown() override {
        g_lang = saved_lang;
        menu_force_open(0);
    }
};

TEST_F(Draw, TextWidthDecodesAsTheDrawingDoes) {
    struct {
        const char *s;
        int w;
    } cases[] = {
        {"", 0},
        {"abc", 24},
        {"Opções", 48},       // ç and õ are one character each
        {"Straße", 48},       // ß is a blank of the normal width
        {"a\tb", 24},         // a control character is one blank
        {"x\xC3", 16},        // a lead byte before the end is one blank
        {"\xE2\x96\xB2", 24}, // a three-byte character is three blanks
    };
    for (auto &c : cases) EXPECT_EQ(text_w(c.s), c.w) << c.s;
}

TEST_F(Draw, GlyphsBlendOverWhatIsThere) {
    ovl_text(100, 50, "A", 0x3060C0); // red C0, green 60, blue 30
    EXPECT_TRUE(glyph_at(100, 50, 'A', 0xC0, 0x60, 0x30));
    // Over a half-transparent grey: coverage 255 replaces the colour, alpha takes the maximum.
    for (int i = 0; i < 8 * 16; i++) {
        uint8_t *d = &ovl_pixels()[((200 + i / 8) * OVL_W + 300 + i % 8) * 4];
        d[0] = d[1] = d[2] = 100;
        d[3] = 110;
    }
    ovl_text(300, 200, "A", 0xFFFFFF);
    const uint8_t *gl = font_glyph(font_index('A'));
    for (int i = 0; i < 128; i++) {
        const uint8_t *p = px(300 + i % 8, 200 + i / 8);
        if (gl[i])
            EXPECT_EQ(p[0] + p[3], 255 + 255);
        else
            EXPECT_EQ(p[0] + p[3], 100 + 110);
    }
}

TEST_F(Draw, AccentedLettersHaveTheirOwnGlyphsAndMissingOnesAreBlank) {
    ovl_text(10, 10, "çãõ", 0xFFFFFF);
    EXPECT_TRUE(glyph_at(10, 10, 0xE7, 255, 255, 255));
    EXPECT_TRUE(glyph_at(18, 10, 0xE3, 255, 255, 255));
    EXPECT_TRUE(glyph_at(26, 10, 0xF5, 255, 255, 255));
    EXPECT_FALSE(glyph_at(10, 10, 'c', 255, 255, 255));
    ovl_text(10, 40, "ßA", 0xFFFFFF);
    EXPECT_EQ(text_pixels(10, 40, 17, 55, 255, 255, 255), 0);
    EXPECT_TRUE(glyph_at(18, 40, 'A', 255, 255, 255));
    // Every listed Latin-1 letter has a glyph of its own, distinct from its plain letter.
    const uint32_t listed[] = {224, 225, 226, 227, 231, 232, 233, 234, 236, 237, 241, 242, 243,
                               244, 245, 249, 250, 252, 161, 191, 192, 193, 194, 195, 199, 200,
                               201, 202, 204, 205, 209, 210, 211, 212, 213, 217, 218, 220};
    for (uint32_t cp : listed) {
        ASSERT_GE(font_index(cp), 95) << cp;
        EXPECT_NE(memcmp(font_glyph(font_index(cp)), font_glyph(0), 128), 0) << cp;
    }
    EXPECT_EQ(font_index(0xDF), -1);
}

TEST_F(Draw, TextPastTheRightEdgeIsCutNotWrapped) {
    ovl_text(632, 100, "MM", 0xFFFFFF);
    EXPECT_GT(text_pixels(632, 100, 639, 115, 255, 255, 255), 0);
    EXPECT_EQ(text_pixels(0, 100, 20, 117, 255, 255, 255), 0); // nothing spilled into the next row
    ovl_text(-4, 300, "M", 0xFFFFFF);                          // columns left of 0 are skipped
    EXPECT_EQ(text_pixels(630, 299, 639, 316, 255, 255, 255), 0);
}

TEST_F(Draw, PanelTitleTabsAndSelectedRowWhereTheLayoutPutsThem) {
    g_menu_tab = TAB_VIDEO;
    g_menu_sel = 2;
    g_menu_top = 0;
    int filter = g_vid[VID_FILTER];
    g_vid[VID_FILTER] = 0;
    menu_build();
    menu_force_open(1);
    ovl_take_changed();
    hd_menu_take_changed();
    menu_redraw();
    EXPECT_EQ(ovl_take_changed(), 1);
    EXPECT_EQ(hd_menu_take_changed(), 1);
    const uint8_t veil[4] = {0, 0, 0, 110}, panel[4] = {12, 14, 34, 235}, gold[4] = {240, 180, 40, 255},
                  band[4] = {60, 70, 140, 255};
    EXPECT_EQ(memcmp(px(0, 0), veil, 4), 0);
    EXPECT_EQ(memcmp(px(59, 200), veil, 4), 0);
    EXPECT_EQ(memcmp(px(580, 200), veil, 4), 0);
    EXPECT_EQ(memcmp(px(62, 200), panel, 4), 0);
    for (int y : {16, 17, 382, 383}) {
        EXPECT_EQ(memcmp(px(60, y), gold, 4), 0) << y;
        EXPECT_EQ(memcmp(px(579, y), gold, 4), 0) << y;
    }
    EXPECT_EQ(memcmp(px(60, 18), panel, 4), 0);
    // Title centred at y 24.
    int tw = text_w("REMASTER OPTIONS MENU");
    int tx = 60 + (520 - tw) / 2;
    EXPECT_TRUE(glyph_at(tx, 24, 'R', 255, 210, 60));
    EXPECT_TRUE(glyph_at(tx + tw - 8, 24, 'U', 255, 210, 60));
    // Tabs: the row centred, the current one on its band.
    int total = text_w("Video") + text_w("Artwork") + text_w("Audio") + text_w("Game") + text_w("Cheats") +
                text_w("Controls") + text_w("System") + 6 * 16;
    int x0 = 60 + (520 - total) / 2;
    EXPECT_EQ(memcmp(px(x0 - 4, 45), band, 4), 0);
    EXPECT_EQ(memcmp(px(x0 + 40 + 3, 62), band, 4), 0);
    EXPECT_EQ(memcmp(px(x0 + 40 + 4, 62), panel, 4), 0);
    EXPECT_TRUE(glyph_at(x0, 46, 'V', 255, 210, 60));
    EXPECT_TRUE(glyph_at(x0 + 40 + 16, 46, 'A', 150, 150, 175));
    // Item 2 (Filter) selected on row 72 + 34: its band across x 68..571, label at 92 in white,
    // value right-aligned to 556.
    int y = 72 + 17 * 2;
    EXPECT_EQ(memcmp(px(68, y - 1), band, 4), 0);
    EXPECT_EQ(memcmp(px(571, y + 15), band, 4), 0);
    EXPECT_EQ(memcmp(px(67, y), panel, 4), 0);
    EXPECT_EQ(memcmp(px(572, y), panel, 4), 0);
    EXPECT_TRUE(glyph_at(92, y, 'F', 255, 255, 255));
    int vw = text_w("< Sharp >");
    EXPECT_TRUE(glyph_at(556 - vw, y, '<', 255, 220, 90));
    EXPECT_TRUE(glyph_at(556 - 8, y, '>', 255, 220, 90));
    EXPECT_TRUE(glyph_at(92, 72, 'D', 200, 200, 210)); // unselected label
    // Footer hint centred at 362.
    int fw = text_w(tr(S_MENU_FOOTER));
    EXPECT_TRUE(glyph_at(60 + (520 - fw) / 2, 362, 'U', 170, 170, 190));
    g_vid[VID_FILTER] = filter;
    // Closing clears the Overlay.
    menu_force_open(0);
    menu_redraw();
    EXPECT_EQ(px(0, 0)[3], 0);
    EXPECT_EQ(px(300, 200)[3], 0);
}

TEST_F(Draw, VersionRightAlignedToItsEdge) {
    g_menu_host.version_name = [] { return "1.5 (official US patch)"; };
    g_menu_tab = TAB_CHEATS;
    menu_build();
    menu_force_open(1);
    menu_redraw();
    int w = text_w("Game 1.5");
    EXPECT_TRUE(glyph_at(568 - w, 24, 'G', 150, 160, 190));
    EXPECT_TRUE(glyph_at(568 - 8, 24, '5', 150, 160, 190));
}

TEST_F(Draw, ControlsSelectionAndTheCaptureHint) {
    g_menu_tab = TAB_CONTROLS;
    g_menu_sel = 9;
    g_menu_top = 0;
    menu_build();
    menu_force_open(1);
    menu_activate();
    int y = 72 + 17 * 9;
    const uint8_t band[4] = {60, 70, 140, 255};
    EXPECT_EQ(memcmp(px(68, y), band, 4), 0);
    EXPECT_EQ(memcmp(px(571, y), band, 4), 0);
    int w = text_w("press a button...");
    EXPECT_TRUE(glyph_at(556 - w, y, 'p', 255, 220, 90));
    int mw = text_w(menu_message());
    EXPECT_TRUE(glyph_at(60 + (520 - mw) / 2, 362, 'P', 170, 170, 190)); // the message replaces the hint
    EXPECT_TRUE(glyph_at(76, 72, 'P', 110, 170, 255));                   // a header, in blue at 76
}

TEST_F(Draw, LongListsScrollSoTheSelectionIsNeverOnTheFirstLine) {
    g_nitems = 30;
    for (int i = 0; i < 30; i++) g_items[i] = {MI_ACTION, "Row", nullptr, nullptr, 0, 0};
    g_items[0].label = "First";
    menu_force_open(1);
    struct {
        int sel, top_before, top_after;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {16, 0, 0}, {17, 0, 1}, {29, 0, 13}, {5, 10, 4}, {29, 20, 20}};
    for (auto &c : cases) {
        g_menu_sel = c.sel;
        g_menu_top = c.top_before;
        menu_draw();
        EXPECT_EQ(g_menu_top, c.top_after) << c.sel;
        int row = c.sel - g_menu_top;
        EXPECT_TRUE(c.sel == 0 || row > 0) << c.sel;
        EXPECT_LT(row, MENU_ROWS);
    }
}

TEST_F(Draw, TheMenuInEveryLanguageWithItsAccents) {
    struct {
        int lang;
        const char *title;
        uint32_t accent;
        int at; // character index of the accent in the title
    } cases[] = {
        {0, "MENU OPZIONI REMASTER", 0, 0},
        {1, "REMASTER OPTIONS MENU", 0, 0},
        {2, "MENU DE OPÇÕES REMASTER", 0xC7, 10},
        {3, "MENÚ DE OPCIONES REMASTER", 0xDA, 3},
    };
    for (auto &c : cases) {
        g_lang = c.lang;
        g_menu_tab = TAB_SYSTEM;
        g_menu_sel = 0;
        menu_build();
        menu_force_open(1);
        menu_redraw();
        int tw = text_w(c.title), tx = 60 + (520 - tw) / 2;
        EXPECT_TRUE(glyph_at(tx, 24, (uint8_t)c.title[0], 255, 210, 60)) << c.lang;
        if (c.accent) {
            EXPECT_TRUE(glyph_at(tx + 8 * c.at, 24, c.accent, 255, 210, 60)) << c.lang;
        }
        // The language item's value is that language's own name.
        static const char *const names[4] = {"< Italiano >", "< English >", "< Português >", "< Español >"};
        int vw = text_w(names[c.lang]);
        EXPECT_TRUE(glyph_at(556 - vw, 72, '<', 255, 220, 90)) << c.lang;
    }
    // The Portuguese value "Português" carries its ê glyph.
    g_lang = 2;
    menu_build();
    menu_redraw();
    int vw = text_w("< Português >");
    EXPECT_TRUE(glyph_at(556 - vw + 8 * 9, 72, 0xEA, 255, 220, 90));
}

// Local time as UTC (1) or the machine's again (0), for the dates the menu shows.
void local_time_utc(int on) {
    static char utc[] = "TZ=UTC", none[] = "TZ=";
    putenv(on ? utc : none);
    tzset();
}

int d_slot() {
    return 2;
}
void d_views(StateSlotView *v) {
    v[1].error = StateError::ok;
    v[1].info.time = 1800000000;
    v[1].has_thumb = 1;
    for (size_t i = 0; i < STATE_THUMB_BYTES; i++) v[1].thumb[i] = (uint8_t)(i * 7 + i / 240);
    v[2].error = StateError::damaged;
}

TEST_F(Draw, GameTabCardsShowEachSlotsPictureOrWhyNotTheChosenOneFramed) {
    local_time_utc(1);
    g_menu_host.state_slot = d_slot;
    g_menu_host.state_views = d_views;
    g_menu_tab = TAB_GAME;
    g_menu_sel = 1;
    menu_build();
    menu_force_open(1);
    menu_redraw();
    const StateSlotView *v = menu_slot_view(2);
    int x = menu_card_x(2), y = MENU_CARD_Y + 18, bad = 0;
    for (int dy = 0; dy < MENU_CARD_H; dy++)
        for (int dx = 0; dx < MENU_CARD_W; dx++) {
            const uint8_t *c = v->thumb + ((dy * 2 / 3) * STATE_THUMB_W + dx * 2 / 3) * 3;
            const uint8_t want[4] = {c[0], c[1], c[2], 255};
            bad += memcmp(px(x + dx, y + dy), want, 4) != 0;
        }
    EXPECT_EQ(bad, 0);
    const uint8_t gold[4] = {240, 180, 40, 255}, dark[4] = {24, 26, 50, 255};
    EXPECT_EQ(memcmp(px(x - 2, y - 2), gold, 4), 0);              // the chosen slot
    EXPECT_NE(memcmp(px(menu_card_x(1) - 2, y - 2), gold, 4), 0); // the others not
    EXPECT_EQ(memcmp(px(menu_card_x(1) + 1, y + 1), dark, 4), 0); // no picture: a dark box
    // Its number and date above, the time below, in the chosen card's gold.
    EXPECT_TRUE(glyph_at(x, MENU_CARD_Y, '2', 255, 220, 90));
    EXPECT_TRUE(glyph_at(x + 8 * 11, MENU_CARD_Y, '5', 255, 220, 90)); // "2 2027-01-15"
    EXPECT_TRUE(glyph_at(x, y + MENU_CARD_H + 3, '0', 255, 220, 90));  // "08:00:00"
    // "empty" in slot 1's box, "refused" in slot 3's (a damaged file), centred.
    struct {
        int slot;
        const char *word;
    } boxes[] = {{1, "empty"}, {3, "refused"}, {4, "empty"}};
    for (const auto &b : boxes) {
        int wx = menu_card_x(b.slot) + (MENU_CARD_W - text_w(b.word)) / 2;
        EXPECT_TRUE(glyph_at(wx, y + (MENU_CARD_H - 16) / 2, (uint8_t)b.word[0], 150, 150, 175)) << b.slot;
    }
    local_time_utc(0);
}

TEST_F(Draw, GameTabInEveryLanguage) {
    const struct {
        int lang;
        const char *save, *empty;
    } cases[] = {
        {0, "Salva nello slot 1", "vuoto"},
        {1, "Save into slot 1", "empty"},
        {2, "Salvar no slot 1", "vazio"},
        {3, "Guardar en la ranura 1", "vacía"},
    };
    for (const auto &c : cases) {
        g_lang = c.lang;
        g_menu_tab = TAB_GAME;
        g_menu_sel = 2;
        menu_build();
        menu_force_open(1);
        menu_redraw();
        EXPECT_STREQ(g_items[2].label, c.save) << c.lang;
        EXPECT_TRUE(glyph_at(92, 72 + 17 * 2, (uint8_t)c.save[0], 255, 255, 255)) << c.lang;
        int wx = menu_card_x(4) + (MENU_CARD_W - text_w(c.empty)) / 2;
        EXPECT_TRUE(
            glyph_at(wx, MENU_CARD_Y + 18 + (MENU_CARD_H - 16) / 2, (uint8_t)c.empty[0], 150, 150, 175))
            << c.lang;
    }
    // Spanish "vacía" carries its í glyph.
    int wx = menu_card_x(4) + (MENU_CARD_W - text_w("vacía")) / 2;
    EXPECT_TRUE(glyph_at(wx + 8 * 3, MENU_CARD_Y + 18 + (MENU_CARD_H - 16) / 2, 0xED, 150, 150, 175));
}

} // namespace
