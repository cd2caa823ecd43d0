// The artwork list (order, duplicates, the 32-file limit), the size limits, the transparency
// test and the sizes read from picture headers that netpbm's writers made, also with stray
// bytes between JPEG segments (checked against libjpeg's own reading natively).
#include "video/art.h"
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>
#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>
#endif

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

static std::string fixture_at(const std::string &path) {
    std::string s;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

static std::string fixture(const char *name) {
    return fixture_at(std::string(ZNDRX_ART_FIXTURES) + "/" + name);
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

// The offset just past the n-th segment after the start of image (n = 0: just past the SOI).
static size_t after_segment(const std::string &jpg, int n) {
    size_t at = 2;
    for (int i = 0; i < n; i++) at += 2 + ((size_t)(uint8_t)jpg[at + 2] << 8 | (uint8_t)jpg[at + 3]);
    return at;
}

#ifndef _WIN32
// The size libjpeg (netpbm's jpegtopnm) decodes from the file, "WxH", and whether it warned of
// extraneous bytes: the decoders' own reading of the same bytes.
static std::string decoded_size(const std::string &jpg, int *warned) {
    char path[] = "/tmp/art_stray_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return "";
    FILE *f = fdopen(fd, "wb");
    fwrite(jpg.data(), 1, jpg.size(), f);
    fclose(f);
    std::string cmd = std::string("jpegtopnm ") + path + " 2>" + path + ".err | pnmfile", out;
    FILE *p = popen(cmd.c_str(), "r");
    char line[256];
    while (p && fgets(line, sizeof line, p)) out += line;
    if (p) pclose(p);
    std::string err = fixture_at(std::string(path) + ".err");
    *warned = err.find("extraneous bytes before marker") != std::string::npos;
    remove(path);
    remove((std::string(path) + ".err").c_str());
    unsigned w = 0, h = 0;
    size_t at = out.find(", ");
    if (at == std::string::npos || sscanf(out.c_str() + at, ", %u by %u", &w, &h) != 2) return out;
    return std::to_string(w) + "x" + std::to_string(h);
}
#endif

TEST(ArtHeader, JpegStrayBytesBetweenSegmentsAreSkippedAsDecodersDo) {
    struct {
        const char *file;
        int segment;       // the stray bytes go after this many segments
        std::string stray; // bytes other than 0xFF, a stuffed 0xFF 0x00, fill bytes before the marker
        uint32_t w, h;
    } cases[] = {
        {"small_exif.jpg", 2, std::string("\x00\x11\x22", 3), 40, 30},
        {"small_prog.jpg", 1, std::string("\x12\xFF\x00\x34\xFF\xFF", 6), 41, 33},
        {"wide.jpg", 0, std::string("junk before the first segment"), 9001, 2},
    };
    for (auto &c : cases) {
        std::string d = fixture(c.file);
        ASSERT_FALSE(d.empty()) << c.file;
        d.insert(after_segment(d, c.segment), c.stray);
        uint32_t w = 0, h = 0;
        EXPECT_EQ(art_peek_size(str_read_at, &d, &w, &h), 1) << c.file;
        EXPECT_EQ(w, c.w) << c.file;
        EXPECT_EQ(h, c.h) << c.file;
#ifndef _WIN32
        int warned = 0;
        EXPECT_EQ(decoded_size(d, &warned), std::to_string(c.w) + "x" + std::to_string(c.h)) << c.file;
        EXPECT_TRUE(warned) << c.file;
#endif
    }
}

TEST(ArtHeader, FilesThatStateNoSizeAreRefused) {
    std::string png = fixture("small.png"), jpg = fixture("small_exif.jpg");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpg.empty());
    // A JPEG of 5,000 comment segments before its frame: decoders read it, its size is not
    // found within the segments the reader looks at.
    std::string comments;
    for (int i = 0; i < 5000; i++) comments += std::string("\xFF\xFE\x00\x03x", 5);
    std::string many = jpg;
    many.insert(2, comments);
    std::string cases[] = {png.substr(0, 20),
                           jpg.substr(0, 600),
                           jpg.substr(0, 2) + std::string(1000, '\0'),
                           many,
                           "this is a note, not a picture",
                           ""};
    for (auto &d : cases) {
        uint32_t w = 0, h = 0;
        EXPECT_EQ(art_peek_size(str_read_at, &d, &w, &h), 0) << d.size();
    }
}
