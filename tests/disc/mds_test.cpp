// Alcohol descriptors: lead-in points, file-name blocks, lengths from first sectors.
#include <gtest/gtest.h>

#include "desc_writers.h"
#include "support.h"

// Descriptors are built in memory by make_mds(), written as g.mds beside a small g.mdf, and opened
// into this shared image. The tests start with well-formed descriptors, then cut one at every
// length, point single fields outside the file, and give sector sizes too small to read. The byte
// positions they use follow from the layout: an 88-byte header, a 24-byte session, then 80 bytes
// per track block.
static DiscImage g_img;

TEST(Mds, Tracks) {
    // A track's length is the next track's first sector minus its own, and the last track ends at
    // session_end: with starts 0 and 1000 and an end of 1500, the lengths are 1000 and 500. Where
    // the next start isn't larger, as with 10 then 5, the length is 0 instead of a wrapped
    // unsigned number. Points 0, 100 and 0xA0 to 0xA2 are not tracks and give no row.
    struct {
        const char *name;
        std::vector<MdsBlock> blocks;
        uint32_t session_end;
        std::vector<MdsName> names;
        const char *want;
    } cases[] = {
        {"lead_in_skipped",
         {{0xAA, 0xA0, 0, 0, 0, -1},
          {0xAA, 0xA1, 0, 0, 0, -1},
          {0xAA, 0xA2, 0, 0, 0, -1},
          {0xAA, 1, 2352, 0, 0, -1},
          {0xA9, 2, 2352, 1000, 2352000, -1}},
         1500,
         {},
         "1 data 0 0 2352 16 1000 0 g.mdf\n2 audio 0 2352000 2352 24 500 0 g.mdf\n"},
        {"star_name_keeps_stem",
         {{0xAA, 1, 2048, 0, 0, 0}},
         4,
         {{"*.mdf", false}},
         "1 data 0 0 2048 0 4 0 g.mdf\n"},
        {"eight_bit_name",
         {{0xAA, 1, 2352, 0, 0, 0}},
         4,
         {{"other.bin", false}},
         "1 data 0 0 2352 16 4 0 other.bin\n"},
        {"mode2_2336", {{0xAB, 1, 2336, 0, 0, -1}}, 4, {}, "1 data 0 0 2336 8 4 0 g.mdf\n"},
        {"utf16_name",
         {{0xEC, 1, 2448, 0, 0, 0}},
         4,
         {{"wide name.img", true}},
         "1 data 0 0 2448 16 4 0 wide name.img\n"},
        {"empty_name", {{0xAA, 1, 2352, 0, 0, 0}}, 4, {{"", false}}, "1 data 0 0 2352 16 4 0 g.mdf\n"},
        {"mode2_probed", {{0xEC, 1, 2352, 0, 0, -1}}, 3, {}, "1 data 0 0 2352 24 3 0 g.mdf\n"},
        {"session_end_not_larger",
         {{0xA9, 1, 2352, 10, 0, -1}, {0xA9, 2, 2352, 5, 0, -1}},
         5,
         {},
         "1 audio 0 0 2352 24 0 0 g.mdf\n2 audio 0 0 2352 24 0 0 g.mdf\n"},
        {"only_lead_in",
         {{0xAA, 0xA0, 0, 0, 0, -1}, {0xAA, 0, 0, 0, 0, -1}, {0xAA, 100, 0, 0, 0, -1}},
         5,
         {},
         ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string d = scratch(std::string("mds_") + c.name);
        put(d + "g.mds", make_mds(c.blocks, c.session_end, c.names));
        // For mode 0xEC the data offset depends on the sectors in the .mdf: raw_sectors(2, 3)
        // leads to 24 here, while raw_sectors(1, 4) leads to 16 in utf16_name.
        std::vector<uint8_t> data =
            std::string(c.name) == "mode2_probed" ? raw_sectors(2, 3) : raw_sectors(1, 4);
        put(d + "g.mdf", data);
        int r = disc_open((d + "g.mds").c_str(), &g_img);
        // An empty track list is also how a row says that the open must fail.
        EXPECT_EQ(c.want[0] != 0, r != 0);
        EXPECT_EQ(c.want, table(g_img));
        for (int i = 0; i < g_img.count; i++) {
            // The expected rows hold bare file names, so this checks separately that each path
            // starts with the scratch folder.
            EXPECT_EQ(0u, std::string(g_img.tracks[i].path).find(d));
        }
    }
}

// Every prefix of a descriptor: a clean refusal or the tracks whose blocks are whole, never more.
TEST(Mds, TruncatedDescriptors) {
    std::string d = scratch("mds_cut");
    std::vector<uint8_t> full =
        make_mds({{0xAA, 0xA0, 0, 0, 0, -1}, {0xAA, 1, 2352, 0, 0, 0}, {0xA9, 2, 2352, 2, 4704, 1}}, 4,
                 {{"*.mdf", false}, {"a.bin", true}});
    put(d + "g.mdf", raw_sectors(1, 4));
    put(d + "a.bin", raw_sectors(1, 4));
    // 88 + 24 + 240 = 352; the file-name data comes after this.
    const size_t blocks_end = 88 + 24 + 3 * 80;
    for (size_t n = 0; n <= full.size(); n++) {
        SCOPED_TRACE(n);
        put(d + "g.mds", std::vector<uint8_t>(full.begin(), full.begin() + n));
        int r = disc_open((d + "g.mds").c_str(), &g_img);
        // The first block is a lead-in and adds no track. Track 1 is whole from 112 + 160 = 272
        // bytes and track 2 from 352, so 271 bytes give 0 tracks, 272 to 351 give 1, and more give
        // 2. Cuts inside the names don't change the count.
        int whole = n < 112 ? 0 : (n < 88 + 24 + 2 * 80 ? 0 : (n < blocks_end ? 1 : 2));
        EXPECT_EQ(whole, g_img.count);
        EXPECT_EQ(whole > 0, r != 0);
        if (n == full.size()) {
            EXPECT_EQ("a.bin", base_name(g_img.tracks[1].path));
        }
    }
}

TEST(Mds, FieldsPointingOutside) {
    std::string d = scratch("mds_outside");
    put(d + "g.mdf", raw_sectors(1, 4));
    std::vector<uint8_t> v =
        make_mds({{0xAA, 1, 2352, 0, 0, 0}, {0xAA, 2, 2352, 1, 2352, -1}}, 4, {{"x.bin", false}});
    // The large values also catch 32-bit wraparound: 0xFFFFFFB0 plus one 80-byte block is exactly
    // 2^32, so an end computed in 32 bits would be 0 and look in range. A bad name falls back to
    // g.mdf and keeps both tracks, while a bad session or block offset leaves none.
    struct {
        const char *name;
        size_t at;
        uint32_t value;
        int want_count;
        const char *want_file;
    } cases[] = {
        {"name_block_outside", 88 + 24 + 52, 0xFFFFFFF0u, 2, "g.mdf"},
        {"name_outside", 88 + 24 + 160, 0x7FFFFFFFu, 2, "g.mdf"},
        {"block_count_too_large", 88 + 10, 200, 2, "x.bin"},
        {"blocks_outside", 88 + 20, 0xFFFFFFB0u, 0, ""},
        {"session_outside", 80, 0xFFFFFFF0u, 0, ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> w = v;
        // The count is written as one byte, because a 4-byte write would also clear the three
        // bytes after it.
        if (std::string(c.name) == "block_count_too_large")
            w[c.at] = (uint8_t)c.value;
        else
            put_le(w, c.at, c.value, 4);
        put(d + "g.mds", w);
        disc_open((d + "g.mds").c_str(), &g_img);
        EXPECT_EQ(c.want_count, g_img.count);
        if (c.want_count) {
            EXPECT_EQ(c.want_file, base_name(g_img.tracks[0].path));
        }
    }
}

// A sector size from the descriptor that cannot hold the user data: the track is listed, its
// reads fail instead of copying from outside the sector.
TEST(Mds, TinySectorSizeFailsToRead) {
    std::string d = scratch("mds_tiny");
    put(d + "g.mdf", raw_sectors(1, 4));
    put(d + "g.mds", make_mds({{0xAA, 1, 0, 0, 0, -1}, {0xAA, 2, 100, 0, 0, -1}}, 4, {}));
    ASSERT_TRUE(disc_open((d + "g.mds").c_str(), &g_img));
    std::vector<uint8_t> buf(2048);
    // The .mdf holds four whole sectors and both tracks start at its beginning, so the reads don't
    // fail for lack of data but because 0 and 100 bytes can't hold 2048.
    EXPECT_EQ(0, disc_read_data(&g_img.tracks[0], 0, 1, buf.data()));
    EXPECT_EQ(0, disc_read_data(&g_img.tracks[1], 0, 1, buf.data()));
}
