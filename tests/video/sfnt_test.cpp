// The embedded fonts' check on the program's own font files (made by the build from the npm
// packages' WOFF files) and on damaged copies of them.
#include "video/sfnt.h"
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>

namespace {

std::string slurp(const char *path) {
    std::string s;
    if (FILE *f = fopen(path, "rb")) {
        char b[4096];
        size_t n;
        while ((n = fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
        fclose(f);
    }
    return s;
}

uint32_t be32(const std::string &s, size_t at) {
    const unsigned char *p = (const unsigned char *)s.data() + at;
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
void put32(std::string &s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) s[at + i] = (char)(v >> (24 - 8 * i));
}

// Offset of a table's data.
size_t table(const std::string &f, const char *tag) {
    unsigned n = (unsigned char)f[4] << 8 | (unsigned char)f[5];
    for (unsigned i = 0; i < n; i++)
        if (!memcmp(f.data() + 12 + 16 * i, tag, 4)) return be32(f, 12 + 16 * i + 8);
    return 0;
}

// head.checkSumAdjustment made right again after an edit, as a font editor saves it.
void resum(std::string &f) {
    size_t adj = table(f, "head") + 8;
    put32(f, adj, 0);
    std::string p = f + std::string(-f.size() & 3, '\0');
    uint32_t sum = 0;
    for (size_t i = 0; i < p.size(); i += 4) sum += be32(p, i);
    put32(f, adj, 0xB1B0AFBA - sum);
}

SfntInfo check(const std::string &f, int want_ok) {
    SfntInfo info;
    EXPECT_EQ(parse_sfnt((const uint8_t *)f.data(), f.size(), &info), want_ok) << info.why;
    return info;
}

TEST(Sfnt, TheEmbeddedFontsHoldAndNameTheirFamilies) {
    std::string a = slurp(ZNDRX_FONT_ANTON), b = slurp(ZNDRX_FONT_BARLOW);
    ASSERT_GT(a.size(), 10000u);
    ASSERT_GT(b.size(), 10000u);
    EXPECT_STREQ(check(a, 1).family, "Anton");
    EXPECT_STREQ(check(b, 1).family, "Barlow Semi Condensed SemiBold");
}

TEST(Sfnt, DamagedFilesAreRefusedWithTheReason) {
    const std::string good = slurp(ZNDRX_FONT_BARLOW);
    ASSERT_GT(good.size(), 10000u);
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x40; // a glyph's outline
    std::string dir = good;
    dir[4] = 0x7F; // 32,000-odd tables
    std::string away = good;
    put32(away, 12 + 8, (uint32_t)good.size() - 8); // the first table starts 8 bytes before the end
    const struct {
        const char *what;
        std::string data;
        const char *why;
    } cases[] = {
        {"empty", "", "shorter than a TrueType header"},
        {"header cut", good.substr(0, 11), "shorter than a TrueType header"},
        {"the packaged WOFF file", slurp(ZNDRX_WOFF_BARLOW), "not a TrueType file"},
        {"directory cut", good.substr(0, 40), "table directory past the end"},
        {"too many tables", dir, "table directory past the end"},
        {"cut in half", good.substr(0, good.size() / 2), "a table lies outside the file"},
        {"table past the end", away, "a table lies outside the file"},
        {"one byte changed", flipped, "checksum wrong (damaged)"},
        {"last word lost", good.substr(0, good.size() - 4), "a table lies outside the file"},
    };
    for (const auto &c : cases) {
        SfntInfo info;
        EXPECT_EQ(parse_sfnt((const uint8_t *)c.data.data(), c.data.size(), &info), 0) << c.what;
        EXPECT_STREQ(info.why, c.why) << c.what;
        EXPECT_STREQ(info.family, "") << c.what;
    }
}

// An edited font whose checksum was made right again: the family it names is what counts.
TEST(Sfnt, TheFamilyNameIsReadFromTheWindowsRecord) {
    std::string f = slurp(ZNDRX_FONT_ANTON);
    ASSERT_GT(f.size(), 10000u);
    size_t name = table(f, "name");
    unsigned count = (unsigned char)f[name + 2] << 8 | (unsigned char)f[name + 3];
    unsigned soff = (unsigned char)f[name + 4] << 8 | (unsigned char)f[name + 5];
    size_t fam = 0;
    for (unsigned i = 0; i < count; i++) {
        size_t r = name + 6 + 12 * i;
        if (f[r + 1] == 3 && f[r + 7] == 1) fam = r;
    }
    ASSERT_NE(fam, 0u);
    size_t text = name + soff + ((unsigned char)f[fam + 10] << 8 | (unsigned char)f[fam + 11]);
    std::string renamed = f;
    renamed[text + 7] = 'e'; // "Anton" in UTF-16BE: the 'o' is at byte 7
    resum(renamed);
    EXPECT_STREQ(check(renamed, 1).family, "Anten");
    std::string nameless = f;
    nameless[fam + 7] = 7; // the family record becomes a trademark notice
    resum(nameless);
    EXPECT_STREQ(check(nameless, 0).why, "no Windows family name");
}

} // namespace
