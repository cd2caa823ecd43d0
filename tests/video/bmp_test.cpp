// The 8-bit BMP file, read back field by field.
#include "video/bmp.h"
#include <gtest/gtest.h>
#include <stdio.h>
#include <vector>
#include "base/bytes.h"

TEST(Bmp, WrittenFileReadsBack) {
    std::vector<uint8_t> vga(64000);
    // Neighbouring rows start 193 apart modulo 256 (row 0 with 0, row 1 with 2241 & 255 = 193), so
    // rows swapped or stored bottom-up would fail the final comparison.
    for (int i = 0; i < 64000; i++) vga[i] = (uint8_t)(i * 7 + i / 320);
    uint8_t pal[256][3];
    // Red and green stay within 0..63, while blue runs to 255 so that the masking to six bits is
    // exercised too.
    for (int i = 0; i < 256; i++)
        pal[i][0] = (uint8_t)(i & 63), pal[i][1] = (uint8_t)(63 - (i & 63)), pal[i][2] = (uint8_t)i;
    pal[1][0] = 63, pal[1][1] = 32, pal[1][2] = 0;

    const char *path = "bmp_test_out.bmp";
    ASSERT_EQ(bmp8_write(path, vga.data(), pal), 1);
    // The 16 spare bytes let an overlong file show up as a larger count instead of being cut to
    // the expected size.
    std::vector<uint8_t> f(BMP8_SIZE + 16);
    FILE *fp = fopen(path, "rb");
    ASSERT_NE(fp, nullptr);
    size_t n = fread(f.data(), 1, f.size(), fp);
    fclose(fp);
    remove(path);
    // 14 + 40 header bytes, 256 * 4 of colour table and 64,000 pixels.
    ASSERT_EQ(n, 65078u);

    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(le32(&f[2]), 65078u);
    EXPECT_EQ(le32(&f[6]), 0u);
    EXPECT_EQ(le32(&f[10]), 1078u);
    const uint8_t *h = &f[14];
    EXPECT_EQ(le32(h), 40u);
    EXPECT_EQ((int32_t)le32(h + 4), 320);
    EXPECT_EQ((int32_t)le32(h + 8), -200); // top-down
    EXPECT_EQ(le16(h + 12), 1u);
    EXPECT_EQ(le16(h + 14), 8u);
    EXPECT_EQ(le32(h + 16), 0u); // no compression
    EXPECT_EQ(le32(h + 20), 0u);
    EXPECT_EQ(le32(h + 24), 0u);
    EXPECT_EQ(le32(h + 28), 0u);
    EXPECT_EQ(le32(h + 32), 256u);
    EXPECT_EQ(le32(h + 36), 0u);
    // colour table blue, green, red, 0: 63 -> 255, 32 -> 129, values above 63 masked
    EXPECT_EQ(le32(&f[54 + 4 * 1]), 0x00FF8100u);
    // The division truncates: blue 200 is masked to 8 and stored as 8 * 255 / 63 = 32.
    for (int i = 0; i < 256; i++) {
        const uint8_t *c = &f[54 + 4 * i];
        ASSERT_EQ(c[0], (pal[i][2] & 63) * 255 / 63) << i;
        ASSERT_EQ(c[1], (pal[i][1] & 63) * 255 / 63) << i;
        ASSERT_EQ(c[2], (pal[i][0] & 63) * 255 / 63) << i;
        ASSERT_EQ(c[3], 0) << i;
    }
    // Rows are 320 bytes, already a multiple of four, so the pixels follow without padding and
    // compare as one block.
    EXPECT_TRUE(std::equal(vga.begin(), vga.end(), f.begin() + 1078));
}

TEST(Bmp, UncreatableFileWritesNothing) {
    std::vector<uint8_t> vga(64000);
    uint8_t pal[256][3] = {};
    EXPECT_EQ(bmp8_write("no_such_folder_zndrx/x.bmp", vga.data(), pal), 0);
    FILE *fp = fopen("no_such_folder_zndrx/x.bmp", "rb");
    EXPECT_EQ(fp, nullptr);
    // EXPECT_EQ does not stop the test, so a file that did open still has to be closed.
    if (fp) fclose(fp);
}

// A picture written again under the same name replaces the old one whole, and no temporary
// file is left beside it.
TEST(Bmp, RewriteReplacesThePictureAndLeavesNoTemporaryFile) {
    std::vector<uint8_t> vga(64000, 1);
    uint8_t pal[256][3] = {};
    const char *path = "bmp_test_again.bmp";
    ASSERT_EQ(bmp8_write(path, vga.data(), pal), 1);
    // A different fill value tells the second picture from the first.
    vga.assign(64000, 2);
    ASSERT_EQ(bmp8_write(path, vga.data(), pal), 1);
    std::vector<uint8_t> f(BMP8_SIZE + 16);
    FILE *fp = fopen(path, "rb");
    ASSERT_NE(fp, nullptr);
    size_t n = fread(f.data(), 1, f.size(), fp);
    fclose(fp);
    remove(path);
    ASSERT_EQ(n, (size_t)BMP8_SIZE);
    // The first pixel lies just past the headers and colour table, and must come from the second
    // write.
    EXPECT_EQ(f[1078], 2);
    fp = fopen("bmp_test_again.bmp.part", "rb");
    EXPECT_EQ(fp, nullptr);
    if (fp) fclose(fp);
}
