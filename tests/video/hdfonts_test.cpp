// The embedded fonts inside the real zndrx.exe: both resources pass the start-up check,
// register with GDI under the faces the menu asks for and hold the menu's characters; the GDI
// text engine draws with them where the layout says; a damaged or missing font is refused
// with its log line.
#include "../common/testlog.h"
#include "video/hdtext_win32.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string.h>
#include <string>
#include <vector>

namespace {

HMODULE as_data(const char *path) {
    return LoadLibraryExA(path, NULL, LOAD_LIBRARY_AS_DATAFILE);
}

const uint8_t *resource(HMODULE m, int id, DWORD *n) {
    HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10));
    *n = r ? SizeofResource(m, r) : 0;
    return r ? (const uint8_t *)LockResource(LoadResource(m, r)) : NULL;
}

int CALLBACK count_family(const LOGFONTW *, const TEXTMETRICW *, DWORD type, LPARAM lp) {
    if (type & TRUETYPE_FONTTYPE) ++*(int *)lp;
    return 1;
}

int families_named(const wchar_t *face) {
    LOGFONTW lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    wcscpy(lf.lfFaceName, face);
    HDC dc = GetDC(NULL);
    int n = 0;
    EnumFontFamiliesExW(dc, &lf, count_family, (LPARAM)&n, 0);
    ReleaseDC(NULL, dc);
    return n;
}

// The program's fonts registered once for the whole test program, as the first menu render does.
struct Registered {
    HMODULE exe = as_data(ZNDRX_EXE);
    int fonts = 0;
    Registered() {
        for (int id : {101, 102}) {
            DWORD n, count = 0;
            const uint8_t *p = resource(exe, id, &n);
            if (p && AddFontMemResourceEx((void *)p, n, NULL, &count) && count == 1) fonts++;
        }
    }
};
Registered &registered() {
    static Registered r;
    return r;
}

TEST(HdFonts, TheProgramsFontsPassTheCheckAndRegisterUnderTheirFaces) {
    int before = families_named(L"Anton") + families_named(L"Barlow Semi Condensed SemiBold");
    HMODULE exe = registered().exe;
    ASSERT_TRUE(exe);
    LogCapture log;
    EXPECT_EQ(hd_fonts_check(exe), 1);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(registered().fonts, 2);
    EXPECT_EQ(before, 0); // the machine has neither: what GDI finds below is the program's
    EXPECT_GE(families_named(L"Anton"), 1);
    EXPECT_GE(families_named(L"Barlow Semi Condensed SemiBold"), 1);
    for (const wchar_t *face : {L"Anton", L"Barlow Semi Condensed SemiBold"}) {
        HFONT f = CreateFontW(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                              CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, face);
        HDC dc = CreateCompatibleDC(NULL);
        HGDIOBJ old = SelectObject(dc, f);
        wchar_t got[64] = {};
        GetTextFaceW(dc, 64, got);
        EXPECT_STREQ(got, face);
        // Every letter of Latin-1 (tabs are upper-cased, titles are capitals) and, in the text
        // face, the value and scroll marks.
        std::wstring want;
        for (wchar_t c = 0xC0; c <= 0xFF; c++)
            if (c != 0xD7 && c != 0xF7) want += c;
        want += L"\u00A1\u00BF";
        if (wcscmp(face, L"Anton") != 0) want += L"\u2039\u203A\u25B2\u25BC";
        std::vector<WORD> idx(want.size());
        ASSERT_EQ(
            GetGlyphIndicesW(dc, want.c_str(), (int)want.size(), idx.data(), GGI_MARK_NONEXISTING_GLYPHS),
            want.size());
        for (size_t i = 0; i < want.size(); i++) EXPECT_NE(idx[i], 0xFFFF) << (unsigned)want[i];
        SelectObject(dc, old);
        DeleteObject(f);
        DeleteDC(dc);
    }
}

struct Canvas {
    std::vector<uint8_t> px;
    HdSurface s;
    HDC dc = CreateCompatibleDC(NULL);
    HdTextOps ops = hd_gdi_ops(dc);
    Canvas(int w, int h) : px((size_t)w * h * 4, 0) { s = {px.data(), w, h, dc}; }
    ~Canvas() { DeleteDC(dc); }
    const uint8_t *at(int x, int y) const { return &px[((size_t)y * s.w + x) * 4]; }
    // Bounding box of the pixels drawn (alpha > 0): x0, y0, x1, y1 inclusive.
    std::vector<int> box() const {
        int x0 = s.w, y0 = s.h, x1 = -1, y1 = -1;
        for (int y = 0; y < s.h; y++)
            for (int x = 0; x < s.w; x++)
                if (at(x, y)[3])
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        return {x0, y0, x1, y1};
    }
};

TEST(HdFonts, PlainTextLandsInItsCellInItsColour) {
    ASSERT_EQ(registered().fonts, 2);
    Canvas c(400, 120);
    void *f = c.ops.font(c.ops.ctx, 0, 40);
    ASSERT_TRUE(f);
    int w = c.ops.width(c.ops.ctx, f, "Aspect ratio");
    EXPECT_GT(w, 100);
    EXPECT_LT(w, 300);
    EXPECT_EQ(c.ops.width(c.ops.ctx, f, ""), 0);
    c.ops.text(c.ops.ctx, &c.s, f, "Aspect ratio", 50, 30, 0, 255, 220, 90);
    std::vector<int> b = c.box();
    // Inside the cell (50, 30) .. (50 + w, 30 + the line's height), the ink near its left edge.
    EXPECT_GE(b[0], 50);
    EXPECT_LE(b[0], 56);
    EXPECT_LE(b[2], 50 + w);
    EXPECT_GE(b[1], 30);
    EXPECT_LE(b[3], 30 + 52);
    int solid = 0;
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 400; x++) {
            const uint8_t *p = c.at(x, y);
            if (p[3]) {
                EXPECT_TRUE(p[0] == 255 && p[1] == 220 && p[2] == 90) << x << "," << y;
            }
            solid += p[3] == 255;
        }
    EXPECT_GT(solid, 300); // antialiased edges, solid stems
    c.ops.font_free(c.ops.ctx, f);
}

TEST(HdFonts, TheTitleLookHasItsGradientOutlineAndShadow) {
    ASSERT_EQ(registered().fonts, 2);
    Canvas c(600, 140);
    void *f = c.ops.font(c.ops.ctx, 1, 66); // the title at 1920x1080
    ASSERT_TRUE(f);
    c.ops.text(c.ops.ctx, &c.s, f, "MENU", 40, 30, 1, 0, 0, 0);
    SIZE sz;
    HGDIOBJ old = SelectObject(c.dc, (HFONT)f);
    GetTextExtentPoint32W(c.dc, L"MENU", 4, &sz);
    SelectObject(c.dc, old);
    // Solid letter pixels take the gradient colour of their row: pale gold high, red low.
    int b0 = sz.cy / 6, b1 = 5 * sz.cy / 6, high = 0, low = 0, outline = 0;
    for (int y = 0; y < 140; y++) {
        double u = (double)(y - 30 - b0) / (b1 - b0);
        uint32_t want = hd_gradient(u);
        for (int x = 0; x < 600; x++) {
            const uint8_t *p = c.at(x, y);
            if (p[3] != 255) continue;
            uint32_t col = (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
            outline += col == 0x3C0C00;
            if (col == want) {
                high += u < 0.35;
                low += u > 0.7;
            }
        }
    }
    EXPECT_GT(high, 200);
    EXPECT_GT(low, 200);
    EXPECT_GT(outline, 50);
    c.ops.font_free(c.ops.ctx, f);
}

// The scroll marks added to the text font are solid triangles: the up mark widens downwards.
TEST(HdFonts, TheScrollMarksAreTriangles) {
    ASSERT_EQ(registered().fonts, 2);
    for (int down = 0; down < 2; down++) {
        Canvas c(100, 100);
        void *f = c.ops.font(c.ops.ctx, 0, 60);
        c.ops.text(c.ops.ctx, &c.s, f, down ? "\xE2\x96\xBC" : "\xE2\x96\xB2", 10, 10, 0, 255, 255, 255);
        std::vector<int> b = c.box();
        ASSERT_GT(b[3] - b[1], 20) << down;
        auto width = [&](int y) {
            int n = 0;
            for (int x = 0; x < 100; x++) n += c.at(x, y)[3] > 128;
            return n;
        };
        int upper = width(b[1] + (b[3] - b[1]) / 5), lower = width(b[3] - (b[3] - b[1]) / 5);
        EXPECT_GT(down ? upper : lower, 2 * (down ? lower : upper)) << down;
        c.ops.font_free(c.ops.ctx, f);
    }
}

std::string temp_copy(const std::string &bytes, const char *name) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    std::string p = std::string(dir) + name;
    FILE *o = fopen(p.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), o);
    fclose(o);
    return p;
}

TEST(HdFonts, ADamagedOrMissingFontIsRefusedWithItsLogLine) {
    std::string exe = read_file(ZNDRX_EXE), barlow = read_file(ZNDRX_FONT_BARLOW);
    ASSERT_GT(barlow.size(), 10000u);
    size_t at = exe.find(barlow);
    ASSERT_NE(at, std::string::npos);
    std::string damaged = exe;
    damaged[at + barlow.size() / 2] ^= 0x21; // a glyph's outline
    std::string path = temp_copy(damaged, "zndrx_damaged_font.exe");
    HMODULE m = as_data(path.c_str());
    ASSERT_TRUE(m);
    {
        LogCapture log;
        EXPECT_EQ(hd_fonts_check(m), 0);
        EXPECT_EQ(log.text(),
                  "menu: embedded font 102 (Barlow Semi Condensed SemiBold) damaged: checksum wrong "
                  "(damaged) -> 640x400 menu\n");
    }
    FreeLibrary(m);
    DeleteFileA(path.c_str());
    LogCapture log; // this test program has no font resources at all
    EXPECT_EQ(hd_fonts_check(GetModuleHandleA(NULL)), 0);
    EXPECT_EQ(log.text(),
              "menu: embedded font 101 (Anton) missing -> 640x400 menu\n"
              "menu: embedded font 102 (Barlow Semi Condensed SemiBold) missing -> 640x400 menu\n");
}

} // namespace
