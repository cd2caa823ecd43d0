// Nero images: both footers, DAOX/DAOI and ETN2/ETNF chunks, and chunk walks that stay inside.
#include <gtest/gtest.h>

#include "desc_writers.h"
#include "support.h"

// Builds small Nero images in memory, writes them to a scratch folder, opens them with disc_open
// and compares the tracks found with what the chunks describe. Well-formed and odd chunks come
// first, then a footer offset or chunk size overwritten with a value that leads nowhere, then one
// chunk area cut at each possible length. The tests share g_img, which disc_open refills, so its
// contents have to be checked before the next call.
static DiscImage g_img;

TEST(Nrg, Tracks) {
    // The two payloads differ in the mode byte, which shows that the data offset is probed:
    // 2,352-byte data tracks come out with 16 over m1 and with 24 over m2.
    std::vector<uint8_t> m1 = raw_sectors(1, 4), m2 = raw_sectors(2, 4);
    std::vector<uint8_t> cooked(4 * 2048, 1);
    // ETN entries give start, byte count and mode; DAO entries give sector size, mode, start and
    // end. Lengths are whole sectors, so daoi_mode_7 gets (8192 - 4096) / 2352 = 1 for its audio
    // track. When the end lies before the start the length is 0, not a wrapped difference.
    struct {
        const char *name;
        std::vector<uint8_t> file;
        const char *want;
    } cases[] = {
        {"old_footer_etnf",
         make_nrg(cooked, {nrg_chunk("ETNF", nrg_etn({{0, 4096, 0}, {4096, 4704, 7}}, false))}, false),
         "1 data 0 0 2048 0 2 0 g.nrg\n2 audio 0 4096 2352 16 2 0 g.nrg\n"},
        {"new_footer_etn2",
         make_nrg(m2, {nrg_chunk("ETN2", nrg_etn({{0, 4 * 2352, 6}, {0, 2 * 2336, 3}}, true))}, true),
         "1 data 0 0 2352 24 4 0 g.nrg\n2 data 0 0 2336 8 2 0 g.nrg\n"},
        {"daox",
         make_nrg(m1,
                  {nrg_chunk("CUEX", std::vector<uint8_t>(16)),
                   nrg_chunk("DAOX", nrg_dao(1, 2, {{2352, 0x05, 0, 4704}, {2352, 0x07, 4704, 9408}}, true))},
                  true),
         "1 data 0 0 2352 16 2 0 g.nrg\n2 audio 0 4704 2352 16 2 0 g.nrg\n"},
        {"daoi_mode_7",
         make_nrg(cooked,
                  {nrg_chunk("DAOI", nrg_dao(5, 6, {{2048, 0, 0, 4096}, {2352, 7, 4096, 8192}}, false))},
                  false),
         "5 data 0 0 2048 0 2 0 g.nrg\n6 audio 0 4096 2352 16 1 0 g.nrg\n"},
        {"dao_mode_is_byte_14_alone", // a 7 in byte 15 is no audio; 0x10 is audio with subchannel
         make_nrg(
             cooked,
             {nrg_chunk("DAOX",
                        nrg_dao(1, 2, {{2048, 0x00, 0, 4096, 7}, {2448, 0x10, 4096, 4096 + 2448}}, true))},
             true),
         "1 data 0 0 2048 0 2 0 g.nrg\n2 audio 0 4096 2448 16 1 0 g.nrg\n"},
        {"dao_mode2_2336",
         make_nrg(std::vector<uint8_t>(4 * 2336, 2),
                  {nrg_chunk("DAOX", nrg_dao(1, 1, {{2336, 0, 0, 4 * 2336}}, true))}, true),
         "1 data 0 0 2336 8 4 0 g.nrg\n"},
        {"dao_sector_size_0",
         make_nrg(m2, {nrg_chunk("DAOX", nrg_dao(1, 1, {{0, 0, 0, 4 * 2352}}, true))}, true),
         "1 data 0 0 2352 24 4 0 g.nrg\n"},
        {"dao_end_before_start",
         make_nrg(m1, {nrg_chunk("DAOX", nrg_dao(1, 1, {{2352, 0, 4704, 0}}, true))}, true),
         "1 data 0 4704 2352 16 0 0 g.nrg\n"},
        {"dao_last_below_first",
         make_nrg(m1,
                  {nrg_chunk("DAOX", nrg_dao(2, 1, {{2352, 0, 0, 4704}}, true)),
                   nrg_chunk("ETNF", nrg_etn({{0, 2352, 1}}, false))},
                  true),
         "1 data 0 0 2352 16 1 0 g.nrg\n"},
        {"dao_more_numbers_than_entries",
         make_nrg(m1, {nrg_chunk("DAOX", nrg_dao(1, 9, {{2352, 0, 0, 4704}}, true))}, true),
         "1 data 0 0 2352 16 2 0 g.nrg\n"},
        {"after_end_ignored",
         make_nrg(m1, {nrg_chunk("END!", {}), nrg_chunk("ETNF", nrg_etn({{0, 2352, 1}}, false))}, false), ""},
        {"etn_shorter_than_entry", make_nrg(m1, {nrg_chunk("ETNF", std::vector<uint8_t>(19))}, false), ""},
        {"no_footer", m1, ""},
    };
    // A DAO chunk whose last number is below its first adds no track but does not stop the walk:
    // the ETNF chunk behind it still supplies track 1. END! does stop it, which leaves that image
    // without tracks.
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string d = scratch(std::string("nrg_") + c.name);
        put(d + "g.nrg", c.file);
        int r = disc_open((d + "g.nrg").c_str(), &g_img);
        // An empty want means that disc_open must fail. Comparing truth values leaves the exact
        // non-zero result open.
        EXPECT_EQ(c.want[0] != 0, r != 0);
        EXPECT_EQ(c.want, table(g_img));
        if (!r) {
            EXPECT_EQ("unrecognised image format: " + d + "g.nrg", std::string(g_img.error));
        }
    }
}

TEST(Nrg, FootersAndChunkSizesPointingOutside) {
    std::vector<uint8_t> base =
        make_nrg(raw_sectors(1, 2), {nrg_chunk("ETNF", nrg_etn({{0, 4704, 1}}, false))}, false);
    // The chunk area starts right behind the two raw sectors, at 4704. The four-byte chunk name
    // comes first, so the size field that chunk_size_huge overwrites is at 4708.
    const size_t chunk = 2 * 2352;
    // Each case overwrites n big-endian bytes at one position of a good image. The old footer
    // keeps its offset in the last 4 bytes of the file, hence base.size() - 4.
    struct {
        const char *name;
        size_t at;
        int n;
        uint64_t value;
        int want_count;
    } cases[] = {
        {"offset_past_end", base.size() - 4, 4, 0xFFFFFFF0u, 0},
        {"offset_at_footer", base.size() - 4, 4, base.size() - 12, 0},
        {"chunk_size_huge", chunk + 4, 4, 0xFFFFFFFFu, 2}, // entries are read from what the file holds
        {"offset_zero", base.size() - 4, 4, 0, 0},         // raw sectors are no chunks
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string d = scratch(std::string("nrgout_") + c.name);
        std::vector<uint8_t> w = base;
        put_be(w, c.at, c.value, c.n);
        put(d + "g.nrg", w);
        disc_open((d + "g.nrg").c_str(), &g_img);
        // Only the count is compared, since one of the damaged images still opens.
        EXPECT_EQ(c.want_count, g_img.count);
    }
    std::vector<uint8_t> w = make_nrg(raw_sectors(1, 2), {}, true);
    // The new footer ends in a 64-bit offset. This value is 16 below 2^64, so adding a chunk
    // header and a few bytes to it in 64 bits would wrap to the start of the file.
    put_be(w, w.size() - 8, 0xFFFFFFFFFFFFFFF0ull, 8);
    std::string d = scratch("nrgout_ner5_huge");
    put(d + "g.nrg", w);
    EXPECT_EQ(0, disc_open((d + "g.nrg").c_str(), &g_img));
    // The explicit length of 12 keeps the zero bytes, as a plain literal would end after NER5. The
    // result is a whole footer and nothing else.
    put(d + "tiny.nrg", std::string("NER5\0\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(0, disc_open((d + "tiny.nrg").c_str(), &g_img)) << "15 bytes or fewer";
}

// Every cut of the chunk area (the footer kept, pointing at it): a clean result each time, never
// more tracks than the whole area gives, and more of the area never gives fewer.
TEST(Nrg, TruncatedChunkAreas) {
    std::vector<uint8_t> payload = raw_sectors(1, 2);
    std::vector<uint8_t> chunks =
        nrg_chunk("DAOX", nrg_dao(1, 2, {{2352, 0, 0, 2352}, {2352, 7, 2352, 4704}}, true));
    std::vector<uint8_t> etn = nrg_chunk("ETN2", nrg_etn({{0, 4704, 1}}, true));
    chunks.insert(chunks.end(), etn.begin(), etn.end());
    std::string d = scratch("nrg_cut");
    int last = 0;
    // The bound is inclusive, so the last pass writes the whole chunk area and the first writes
    // none of it.
    for (size_t n = 0; n <= chunks.size(); n++) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> f = payload;
        f.insert(f.end(), chunks.begin(), chunks.begin() + n);
        size_t at = f.size();
        // The footer is rebuilt behind each cut: 4 bytes of name and an 8-byte offset that stays
        // at 4704, where the chunks begin. With n = 0 that offset points at the footer itself.
        f.resize(at + 12, 0);
        memcpy(&f[at], "NER5", 4);
        put_be(f, at + 4, payload.size(), 8);
        put(d + "g.nrg", f);
        disc_open((d + "g.nrg").c_str(), &g_img);
        EXPECT_GE(g_img.count, last);
        EXPECT_LE(g_img.count, 3);
        last = g_img.count;
    }
    // Shows that the upper bound of 3 is really reached, so the loop cannot pass by finding no
    // tracks at all.
    EXPECT_EQ(3, last);
    // g_img still holds the last, uncut image. The DAOX tracks come first and the ETN2 track
    // carries on the numbering as 3.
    EXPECT_EQ(
        "1 data 0 0 2352 16 1 0 g.nrg\n2 audio 0 2352 2352 16 1 0 g.nrg\n3 data 0 0 2352 16 2 0 g.nrg\n",
        table(g_img));
}
