// Case-insensitive comparison and the UTF-8 / UTF-16 conversions: ASCII folding only, prefixes
// and lengths, every class of bad UTF-8, surrogate pairs both ways, and buffers that are too small.
#include "base/text.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(Text, CaseInsensitiveComparison) {
    struct Case {
        const char *a, *b;
        int eq;
    };
    const Case cases[] = {
        {"RESOURCE.CFG", "resource.cfg", 1},
        {"", "", 1},
        {"abc", "abcd", 0}, // a prefix is not the whole
        {"abcd", "abc", 0},
        {"[", "{", 0},                 // 0x5B and 0x7B differ by 32 but are not letters
        {"\xC9T\xC9", "\xE9t\xE9", 0}, // bytes above 127 are not folded (no locale)
        {"\xC9t", "\xC9T", 1},
    };
    for (const Case &c : cases) EXPECT_EQ(text_ieq(c.a, c.b), c.eq) << c.a << " / " << c.b;
}

TEST(Text, CaseInsensitivePrefix) {
    EXPECT_EQ(text_ieqn("FILE \"x\"", "file", 4), 1);
    EXPECT_EQ(text_ieqn("TRACK", "TRACE", 4), 1);
    EXPECT_EQ(text_ieqn("TRACK", "TRACE", 5), 0);
    EXPECT_EQ(text_ieqn("COM", "com", 9), 1); // both end at the same place before n
    EXPECT_EQ(text_ieqn("CO", "com", 3), 0);
}

static std::vector<uint16_t> to16(const char *s, size_t cap = 64) {
    std::vector<uint16_t> out(cap, 0x5555);
    size_t n = utf8_to_utf16(s, out.data(), cap);
    EXPECT_EQ(out[n], 0) << "not 0-ended";
    out.resize(n);
    return out;
}

TEST(Text, Utf8ToUtf16) {
    struct Case {
        const char *in;
        std::vector<uint16_t> want;
    };
    const Case cases[] = {
        {"Az", {'A', 'z'}},
        {"\xC3\xA8", {0xE8}},                   // è
        {"\xE2\x96\xB2", {0x25B2}},             // ▲
        {"\xF0\x9F\x8E\xAE", {0xD83C, 0xDFAE}}, // U+1F3AE as a surrogate pair
        {"a\x80z", {'a', 0xFFFD, 'z'}},         // a continuation byte alone
        {"\xC0\xAF", {0xFFFD}},                 // an overlong "/"
        {"\xED\xA0\x80", {0xFFFD}},             // a surrogate written as UTF-8
        {"\xF4\x90\x80\x80", {0xFFFD}},         // above U+10FFFF
        {"\xE2\x96", {0xFFFD}},                 // cut short at the end
        {"\xE2\x96z", {0xFFFD, 'z'}},           // cut short before an ASCII letter
        {"\xFF", {0xFFFD}},                     // never a lead byte
    };
    for (const Case &c : cases) EXPECT_EQ(to16(c.in), c.want) << c.in;
    EXPECT_TRUE(to16(nullptr).empty());
}

TEST(Text, Utf8ToUtf16StopsBeforeWhatDoesNotFit) {
    EXPECT_EQ(to16("abc", 3), (std::vector<uint16_t>{'a', 'b'}));
    // Room for 'a' and one unit more: the pair is left out whole, never half written.
    EXPECT_EQ(to16("a\xF0\x9F\x8E\xAE", 3), (std::vector<uint16_t>{'a'}));
    EXPECT_TRUE(to16("abc", 1).empty());
}

static std::string to8(std::vector<uint16_t> in, size_t cap = 64) {
    std::string out(cap, '#');
    size_t n = utf16_to_utf8(in.data(), in.size(), &out[0], cap);
    EXPECT_EQ(out[n], 0) << "not 0-ended";
    return out.substr(0, n);
}

TEST(Text, Utf16ToUtf8) {
    struct Case {
        std::vector<uint16_t> in;
        const char *want;
    };
    const Case cases[] = {
        {{'S', 'e', 'g'}, "Seg"},
        {{0xE8}, "\xC3\xA8"},
        {{0x25BC}, "\xE2\x96\xBC"},
        {{0xD83C, 0xDFAE}, "\xF0\x9F\x8E\xAE"},
        {{0xD83C}, "\xEF\xBF\xBD"},                     // a high surrogate at the end
        {{0xD83C, 'x'}, "\xEF\xBF\xBDx"},               // a high surrogate before a plain unit
        {{0xDFAE, 0xD83C}, "\xEF\xBF\xBD\xEF\xBF\xBD"}, // the pair in the wrong order
    };
    for (const Case &c : cases) EXPECT_EQ(to8(c.in), c.want);
}

TEST(Text, Utf16ToUtf8StopsBeforeWhatDoesNotFit) {
    EXPECT_EQ(to8({'a', 0xE8}, 3), "a"); // "è" needs two bytes, one is left beside the 0
    EXPECT_EQ(to8({'a', 0xE8}, 4), "a\xC3\xA8");
}
