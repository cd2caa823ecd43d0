// Identification and relocation of the game image, and the files that must not start.
#include "loader/loader_win32.h"
#include "tests/common/testlog.h"
#include <gtest/gtest.h>
#include <string.h>
#include <vector>

namespace {

// A profile matches only when size and CRC both agree: the last two lookups are each off by one in
// a single value and must give null.
TEST(Profile, EachBuildIsFoundBySizeAndCrc) {
    EXPECT_STREQ(profile_find(1818624, 0xE656242B)->version_name, "1.6 (official patches 1.5 + 1.6)");
    EXPECT_STREQ(profile_find(1908736, 0x8720F0DC)->version_name, "1.5 (official US patch)");
    EXPECT_STREQ(profile_find(1900544, 0xBF996840)->version_name, "1.0 (original CD)");
    EXPECT_EQ(profile_find(1818624, 0xE656242C), nullptr);
    EXPECT_EQ(profile_find(1818625, 0xE656242B), nullptr);
    EXPECT_EQ(profile_find(1900544, 0xBF996840)->midi_play, 0u); // the original has no MIDI music
}

TEST(Crc, StandardCheckValue) {
    EXPECT_EQ(crc32_buf("123456789", 9), 0xCBF43926u);
}

// The value is stored in the host's byte order, which on x86 is the little-endian order of PE
// files. memcpy allows unaligned offsets such as 0x280E, and the caller must keep the whole value
// inside the vector.
void put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    memcpy(&b[at], &v, 2);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    memcpy(&b[at], &v, 4);
}

TEST(Relocate, AddsDeltaToType3EntriesOnly) {
    LogCapture log;
    std::vector<uint8_t> img(0x3000, 0);
    put32(img, 0x1010, 0x00101234);
    put32(img, 0x1020, 0x00105678);
    put32(img, 0x1030, 0x11111111); // type 0 padding entry points here: untouched
    put32(img, 0x2004, 0x00102000);
    // block 1: page 0x1000, entries 3:010, 3:020, 0:030 (padding)
    size_t r = 0x2800;
    put32(img, r, 0x1000);
    // A block's size counts its 8-byte header and 2 bytes per entry, here 14, so the next block
    // starts at r + 14.
    put32(img, r + 4, 8 + 3 * 2);
    // The top 4 bits of an entry are the type, the low 12 the offset in the page: 0x3010 is type 3
    // at 0x1000 + 0x010.
    put16(img, r + 8, 0x3010);
    put16(img, r + 10, 0x3020);
    put16(img, r + 12, 0x0030);
    // block 2 (after 14 bytes, as its size says): page 0x2000, entry 3:004, then a type 10 entry
    put32(img, r + 14, 0x2000);
    put32(img, r + 18, 8 + 2 * 2);
    put16(img, r + 22, 0x3004);
    // Neither patched nor counted, so the result below stays 3.
    put16(img, r + 24, 0xA008);
    uint8_t *base = img.data();
    // Both addresses are cut to 32 bits and the subtraction wraps, so the delta is 0x4000 wherever
    // the vector was allocated.
    uint32_t image_base = (uint32_t)(uintptr_t)base - 0x4000; // delta 0x4000
    // The table is 26 bytes long, 14 for the first block and 12 for the second.
    EXPECT_EQ(relocate(base, 0x3000, image_base, 0x2800, 26), 3);
    uint32_t v;
    memcpy(&v, &img[0x1010], 4);
    EXPECT_EQ(v, 0x00105234u);
    memcpy(&v, &img[0x1020], 4);
    EXPECT_EQ(v, 0x00109678u);
    memcpy(&v, &img[0x1030], 4);
    EXPECT_EQ(v, 0x11111111u);
    memcpy(&v, &img[0x2004], 4);
    EXPECT_EQ(v, 0x00106000u);
    EXPECT_NE(log.text().find("rilocazioni applicate: 3 (delta 0x4000)"), std::string::npos);
}

TEST(Relocate, NothingAtThePreferredBase) {
    LogCapture log;
    std::vector<uint8_t> img(0x100, 0);
    // The stated base is the buffer's own address, which makes the delta 0.
    EXPECT_EQ(relocate(img.data(), 0x100, (uint32_t)(uintptr_t)img.data(), 0x10, 0x10), 0);
    EXPECT_NE(log.text().find("rilocazioni applicate: 0 (delta 0x0)"), std::string::npos);
}

TEST(Relocate, EntriesPointingPastTheImageAreNotWritten) {
    LogCapture log;
    std::vector<uint8_t> img(0x1100, 0);
    put32(img, 0x1000, 0x0000);
    put32(img, 0x1004, 8 + 2);
    // The patched dword covers 0xFFE to 0x1001, so its upper half lands in this block's own page
    // field. That is harmless to the count because the block has no second entry and the next
    // header starts at 0x100A.
    put16(img, 0x1008, 0x3FFE); // 0xFFE + 4 > size 0x1100? no: page 0 + 0xFFE is inside
    put32(img, 0x100A, 0x1000);
    put32(img, 0x100E, 8 + 2);
    put16(img, 0x1012, 0x30FE); // page 0x1000 + 0xFE = 0x10FE: 4 bytes would end past 0x1100
    // A base of 0 makes the delta the buffer's address, which is not 0. Only the first of the two
    // entries counts.
    EXPECT_EQ(relocate(img.data(), 0x1100, 0, 0x1000, 0x14), 1);
}

void write_file(const char *name, const std::vector<uint8_t> &b) {
    FILE *f = fopen(name, "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

TEST(ImageLoad, BadFilesDoNotStart) {
    // This changes the current directory of the process, so it must come before the files are
    // written and loaded by bare name.
    temp_cwd("img");
    std::vector<uint8_t> tiny(10, 'M');
    std::vector<uint8_t> far_pe(0x200, 0);
    far_pe[0] = 'M', far_pe[1] = 'Z';
    put32(far_pe, 0x3C, 0x7FFFFFF0); // PE header offset far outside the file
    std::vector<uint8_t> edge_pe = far_pe;
    // 0x1FE + 4 is 0x202, two bytes more than the file's 0x200.
    put32(edge_pe, 0x3C, 0x1FE); // signature would run past the end
    std::vector<uint8_t> pe_unknown = far_pe;
    put32(pe_unknown, 0x3C, 0x80);
    // With a valid signature the file passes the PE check and is refused only because no profile
    // matches it.
    memcpy(&pe_unknown[0x80], "PE\0\0", 4);
    char unknown_line[80];
    // The CRC must be taken after the last change to pe_unknown, since image_load reports that of
    // the bytes written to disk.
    snprintf(unknown_line, sizeof unknown_line, "unknown ZANDORAX.EXE: 512 bytes, CRC32 %08x",
             crc32_buf(pe_unknown.data(), pe_unknown.size()));
    struct Case {
        const std::vector<uint8_t> *bytes;
        int result;
        const char *line;
    } cases[] = {
        {&tiny, IMG_FAIL, "not a PE file"},
        {&far_pe, IMG_FAIL, "not a PE file"},
        {&edge_pe, IMG_FAIL, "not a PE file"},
        {&pe_unknown, IMG_UNKNOWN, unknown_line},
    };
    for (const Case &c : cases) {
        // A new capture for each case keeps a line logged by an earlier one from satisfying the
        // search.
        LogCapture log;
        write_file("GAME.EXE", *c.bytes);
        EXPECT_EQ(image_load("GAME.EXE"), c.result);
        EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
        EXPECT_EQ(V, nullptr);
    }
    LogCapture log;
    EXPECT_EQ(image_load("MISSING.EXE"), IMG_FAIL);
    EXPECT_NE(log.text().find("impossibile aprire MISSING.EXE"), std::string::npos);
}

} // namespace
