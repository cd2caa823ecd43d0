// The artwork list (order, duplicates, the 32-file limit), the size limits, the transparency
// test and the sizes read from picture headers that netpbm's writers made.
#include "video/art.h"
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>

// Calls the artwork functions with literal input and compares their results. The header tests need
// file bytes: fixture loads a whole file into a string, and art_peek_size then pulls pieces of it
// through the str_read_at callback, so a cut-off file is just a shorter string. A fixture that
// can't be opened comes back empty, and those tests stop on that before they judge any size.
TEST(ArtList, KeepsListingOrderAndCountsAFileOfTwoPatternsOnce) {
    ArtList l = {};
    // "*.png", then "*.jpg" (which also finds photo.jpeg by its short name), then "*.jpeg".
    const char *listed[] = {"b.png", "A.png", "photo.jpeg", "x.jpg", "PHOTO.JPEG", "photo.jpeg", "a.PNG"};
    // PHOTO.JPEG, the second photo.jpeg and a.PNG differ from earlier names at most in case, so
    // each returns 0 and the first spelling stays.
    int want[] = {1, 1, 1, 1, 0, 0, 0};
    for (int i = 0; i < 7; i++) EXPECT_EQ(art_list_add(&l, listed[i]), want[i]) << listed[i];
    ASSERT_EQ(l.n, 4);
    EXPECT_STREQ(l.names[0], "b.png");
    EXPECT_STREQ(l.names[1], "A.png");
    EXPECT_STREQ(l.names[2], "photo.jpeg");
    EXPECT_STREQ(l.names[3], "x.jpg");
}

TEST(ArtList, OffersAtMost32Files) {
    ArtList l = {};
    char name[32];
    for (int i = 0; i < 33; i++) {
        snprintf(name, sizeof name, "p%02d.png", i);
        EXPECT_EQ(art_list_add(&l, name), i < 32 ? 1 : 0) << name;
    }
    EXPECT_EQ(l.n, 32);
    EXPECT_STREQ(l.names[31], "p31.png");
}

TEST(ArtLimits, SizesAndAlpha) {
    struct {
        uint32_t w, h;
        int ok;
    } sizes[] = {{1, 1, 1},    {8192, 8192, 1}, {0, 10, 0},       {10, 0, 0},
                 {8193, 1, 0}, {1, 8193, 0},    {30000, 30000, 0}};
    for (auto &s : sizes) EXPECT_EQ(art_size_ok(s.w, s.h), s.ok) << s.w << "x" << s.h;
    uint8_t px[4 * 3] = {9, 9, 9, 255, 9, 9, 9, 250, 9, 9, 9, 255};
    EXPECT_EQ(art_has_alpha(px, 3), 0); // 250 and more everywhere: opaque
    // Byte 7 is the alpha of the second pixel (bytes 4 to 7); one step from 250 to 249 there is
    // enough for the whole picture to have alpha.
    px[7] = 249;
    EXPECT_EQ(art_has_alpha(px, 3), 1);
}

TEST(ArtDir, BesideTheProgram) {
    char out[260];
    art_dir_build(out, sizeof out, "C:\\Games\\ZNDRX\\zndrx.exe");
    EXPECT_STREQ(out, "C:\\Games\\ZNDRX\\artwork");
    art_dir_build(out, sizeof out, "zndrx.exe");
    EXPECT_STREQ(out, "artwork");
}

static int str_read_at(void *ctx, uint32_t off, uint8_t *buf, int n) {
    const std::string *s = (const std::string *)ctx;
    // Must come before the subtraction below: the sizes are unsigned, so with 20 bytes and offset
    // 24 the remainder would wrap to a huge count.
    if (off >= s->size()) return 0;
    size_t k = s->size() - off < (size_t)n ? s->size() - off : (size_t)n;
    memcpy(buf, s->data() + off, k);
    return (int)k;
}

static std::string fixture(const char *name) {
    std::string path = std::string(ZNDRX_ART_FIXTURES) + "/" + name, s;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

TEST(ArtHeader, ReadsTheSizeThatTheWriterWasGiven) {
    struct {
        const char *file;
        uint32_t w, h;
    } cases[] = {
        {"wide.png", 9000, 3},     {"small.png", 37, 21},      {"tall.bmp", 2, 9000},
        {"small_os2.bmp", 45, 17}, {"small_exif.jpg", 40, 30}, {"small_prog.jpg", 41, 33},
        {"wide.jpg", 9001, 2},
    };
    for (auto &c : cases) {
        std::string d = fixture(c.file);
        ASSERT_FALSE(d.empty()) << c.file;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(art_peek_size(str_read_at, &d, &w, &h), 1) << c.file;
        EXPECT_EQ(w, c.w) << c.file;
        EXPECT_EQ(h, c.h) << c.file;
    }
}

TEST(ArtHeader, CutOrUnknownFilesAreLeftToTheDecoder) {
    std::string png = fixture("small.png"), jpg = fixture("small_exif.jpg");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpg.empty());
    // The PNG's first 20 bytes end right after the width field, so the height is missing and no
    // size may be reported.
    std::string cases[] = {png.substr(0, 20), jpg.substr(0, 600), "this is a note, not a picture", ""};
    for (auto &d : cases) {
        uint32_t w = 0, h = 0;
        EXPECT_EQ(art_peek_size(str_read_at, &d, &w, &h), 0) << d.size();
    }
}
