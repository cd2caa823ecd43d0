// Bad input of every descriptor kind: a clear message or a clean refusal, never a crash or a read
// outside a buffer (the sanitizers of the host build watch every case).
#include <string.h>

#include <random>

#include <gtest/gtest.h>

#include "desc_writers.h"
#include "support.h"

// Writes damaged, oversized and random descriptors, opens them with disc_open and checks that the
// outcome is a bounded track list or an error message. Every open fills the one shared g_img, so a
// test has to finish with one result before its next disc_open. expect_sane holds the checks that
// apply to success and failure alike; the tests add exact counts, offsets and messages where the
// input has one right answer.
static DiscImage g_img;

// A failed ASSERT returns only from this helper, not from the calling test. The count is checked
// first because it bounds the loop. strnlen returns the full array size when it finds no
// terminator, hence the strict comparisons.
static void expect_sane(const DiscImage &img) {
    ASSERT_GE(img.count, 0);
    ASSERT_LE(img.count, DISC_MAX_TRACKS);
    EXPECT_LT(strnlen(img.error, sizeof img.error), sizeof img.error);
    std::vector<uint8_t> buf(2 * 2048);
    for (int i = 0; i < img.count; i++) {
        const DiscTrack &t = img.tracks[i];
        EXPECT_LT(strnlen(t.path, sizeof t.path), sizeof t.path);
        disc_read_data(&t, 0, 1, buf.data());
        // Starts at the last sector and asks for one more than the track has; buf holds exactly
        // those two. Length 0 is skipped because length - 1 would wrap to 0xFFFFFFFF.
        if (t.length) disc_read_data(&t, t.length - 1, 2, buf.data());
    }
}

TEST(BadInput, LongCueLines) {
    std::string d = scratch("bad_long_cue");
    put(d + "a.bin", raw_sectors(1, 4));
    std::string cue =
        "FILE \"" + std::string(1000, 'n') + "\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n";
    // The FILE line above has 1,014 characters and fits in one piece of 1,023; this one is split
    // before its closing quote, so track 2 gets the bare folder as its path.
    cue += "FILE \"" + std::string(5000, 'n') + "\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n";
    cue += "REM " + std::string(5000, 'x') + "\n";
    cue += "TRACK 03 " + std::string(5000, 'M') + "\nINDEX 01 " + std::string(5000, '0') + "1:00:00\n";
    put(d + "g.cue", cue);
    ASSERT_TRUE(disc_open((d + "g.cue").c_str(), &g_img));
    expect_sane(g_img);
    ASSERT_EQ(3, g_img.count);
    EXPECT_EQ(259u, strlen(g_img.tracks[0].path)) << "the name is cut to a path of 259 characters";
    EXPECT_EQ(d, g_img.tracks[1].path) << "the first piece of the line has no closing quote: no name";
    EXPECT_EQ(0u, g_img.tracks[2].offset) << "an INDEX line cut into pieces is not misread";
}

// A long line is read in pieces of 1,023 characters; a piece that starts with a keyword counts.
TEST(BadInput, PiecesOfLongLines) {
    std::string d = scratch("bad_pieces");
    put(d + "a.bin", raw_sectors(1, 4));
    // "REM " and 1,019 more characters fill the first piece of 1,023 exactly, so the second begins
    // at TRACK 07.
    std::string cue =
        "FILE a.bin BINARY\nREM " + std::string(1019, 'x') + "TRACK 07 AUDIO\nINDEX 01 00:00:00\n";
    put(d + "g.cue", cue);
    ASSERT_TRUE(disc_open((d + "g.cue").c_str(), &g_img));
    EXPECT_EQ("7 audio 0 0 2352 16 4 0 a.bin\n", table(g_img));
}

TEST(BadInput, TwoHundredTracks) {
    std::string d = scratch("bad_200");
    put(d + "a.bin", std::vector<uint8_t>(300 * 2352));
    std::string cue = "FILE a.bin BINARY\n";
    for (int i = 1; i <= 200; i++)
        cue += "TRACK " + std::to_string(i) + " AUDIO\nINDEX 01 00:00:" + std::to_string(i % 75) + "\n";
    // If the INDEX of an ignored track still reached the last stored one, this line would pull
    // track 100 back from frame 25 (100 % 75) to 0.
    cue += "TRACK 201 AUDIO\nINDEX 01 00:00:00\n";
    put(d + "g.cue", cue);
    ASSERT_TRUE(disc_open((d + "g.cue").c_str(), &g_img));
    expect_sane(g_img);
    EXPECT_EQ(100, g_img.count);
    EXPECT_EQ(100, g_img.tracks[99].number);
    EXPECT_EQ(25u * 2352, g_img.tracks[99].offset) << "INDEX lines of ignored tracks move nothing";

    std::string ccd;
    for (int i = 1; i <= 200; i++)
        ccd += "[TRACK " + std::to_string(i) + "]\nMODE=0\nINDEX 1=" + std::to_string(i) + "\n";
    put(d + "g.ccd", ccd);
    put(d + "g.img", std::vector<uint8_t>(300 * 2352));
    ASSERT_TRUE(disc_open((d + "g.ccd").c_str(), &g_img));
    EXPECT_EQ(99, g_img.count) << "CloneCD tracks are 1 to 99";

    std::vector<DaoTrack> many(200, DaoTrack{2352, 7, 0, 2352});
    put(d + "g.nrg", make_nrg(raw_sectors(1, 1), {nrg_chunk("DAOX", nrg_dao(1, 200, many, true))}, true));
    ASSERT_TRUE(disc_open((d + "g.nrg").c_str(), &g_img));
    EXPECT_EQ(100, g_img.count);
    put(d + "e.nrg",
        make_nrg(raw_sectors(1, 1),
                 {nrg_chunk("ETN2", nrg_etn(std::vector<EtnTrack>(150, {0, 2352, 7}), true))}, true));
    ASSERT_TRUE(disc_open((d + "e.nrg").c_str(), &g_img));
    EXPECT_EQ(100, g_img.count);
    EXPECT_EQ(100, g_img.tracks[99].number);
}

TEST(BadInput, SizesBeyond32Bits) {
    std::string d = scratch("bad_sizes");
    put(d + "a.bin", raw_sectors(1, 4));
    // INDEX far beyond any file: a 64-bit offset, length 0, reads fail.
    put(d + "g.cue", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 99999999999:4294967296:99\n");
    ASSERT_TRUE(disc_open((d + "g.cue").c_str(), &g_img));
    // Minutes and seconds are each clamped to 4294967295, then multiplied by 4500 and 75 frames.
    // The result, about 4.6 * 10^16 bytes, needs 64 bits.
    EXPECT_EQ((4294967295ull * 4500 + 4294967295ull * 75 + 99) * 2352, g_img.tracks[0].offset);
    EXPECT_EQ(0u, g_img.tracks[0].length);
    expect_sane(g_img);
    // Nero lengths of more than 2^32 sectors are clamped, not wrapped.
    put(d + "g.nrg",
        make_nrg(
            raw_sectors(1, 1),
            {nrg_chunk("ETN2", nrg_etn({{0, 1ull << 50, 0}}, true)),
             nrg_chunk("DAOX", nrg_dao(2, 2, {{2048, 0, 1ull << 40, (1ull << 40) + (1ull << 45)}}, true))},
            true));
    ASSERT_TRUE(disc_open((d + "g.nrg").c_str(), &g_img));
    EXPECT_EQ(0xFFFFFFFFu, g_img.tracks[0].length);
    // The DAOX track spans 2^45 bytes, or 2^34 sectors of 2,048; cut to 32 bits that would be 0.
    EXPECT_EQ(0xFFFFFFFFu, g_img.tracks[1].length);
    EXPECT_EQ(1ull << 40, g_img.tracks[1].offset);
    // At the clamped length the second read starts at 0xFFFFFFFE, and two sectors on is 2^32,
    // which would wrap to 0 in 32 bits.
    expect_sane(g_img);
    // Alcohol: 64-bit offset past the end.
    put(d + "g.mdf", raw_sectors(1, 4));
    put(d + "g.mds", make_mds({{0xAA, 1, 2352, 0, 0xFFFFFFFFFFFF0000ull, -1}}, 0xFFFFFFFFu, {}));
    ASSERT_TRUE(disc_open((d + "g.mds").c_str(), &g_img));
    EXPECT_EQ(0xFFFFFFFFu, g_img.tracks[0].length);
    std::vector<uint8_t> buf(2048);
    // The track offset lies 65,536 bytes below 2^64, so 28 sectors of 2,352 bytes (65,856) are
    // enough to overflow the position; the read has to return 0.
    EXPECT_EQ(0, disc_read_data(&g_img.tracks[0], 0xFFFFFFFEu, 1, buf.data()));
}

// Random bytes, and random mutations of valid descriptors, for every parser.
TEST(BadInput, Garbage) {
    std::string d = scratch("bad_garbage");
    put(d + "g.img", raw_sectors(1, 4));
    put(d + "g.mdf", raw_sectors(1, 4));
    put(d + "a.bin", raw_sectors(2, 4));
    std::vector<uint8_t> valid_mds =
        make_mds({{0xAA, 0xA0, 0, 0, 0, -1}, {0xAA, 1, 2352, 0, 0, 0}}, 4, {{"a.bin", true}});
    std::vector<uint8_t> valid_nrg = make_nrg(raw_sectors(1, 2),
                                              {nrg_chunk("DAOX", nrg_dao(1, 1, {{2352, 0, 0, 4704}}, true)),
                                               nrg_chunk("ETNF", nrg_etn({{0, 2048, 0}}, false))},
                                              false);
    std::string valid_cue =
        "FILE \"a.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:02\n";
    std::string valid_ccd = "[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 1=2\n";
    std::mt19937 rnd(12345);
    const char *exts[] = {".cue", ".ccd", ".mds", ".nrg", ".iso", ".bin"};
    // The pattern repeats every 12 rounds: six of random bytes, then six of mutated descriptors,
    // so each extension gets 50 of both. The .iso and .bin rounds reuse the Nero bytes.
    for (int round = 0; round < 600; round++) {
        int kind = round % 6;
        std::vector<uint8_t> v;
        if (round % 12 < 6) {
            v.resize(rnd() % 600);
            for (auto &b : v) b = (uint8_t)rnd();
        } else {
            if (kind == 0)
                v.assign(valid_cue.begin(), valid_cue.end());
            else if (kind == 1)
                v.assign(valid_ccd.begin(), valid_ccd.end());
            else if (kind == 2)
                v = valid_mds;
            else
                v = valid_nrg;
            for (int k = 0; k < 4; k++) v[rnd() % v.size()] = (uint8_t)rnd();
            // The + 1 lets the cut leave anything from an empty file to the whole one.
            if (rnd() % 2) v.resize(rnd() % (v.size() + 1));
        }
        std::string p = d + "g" + exts[kind];
        put(p, v);
        int r = disc_open(p.c_str(), &g_img);
        SCOPED_TRACE(round);
        // Runs after a refused open too, so a failure must also leave a valid count and terminated
        // strings.
        expect_sane(g_img);
        if (!r)
            EXPECT_NE(0, g_img.error[0]) << "a failure always carries a message";
        else
            EXPECT_GT(g_img.count, 0);
    }
}

TEST(BadInput, OverlongPaths) {
    std::string p = std::string(300, 'a') + ".iso";
    EXPECT_EQ(0, disc_open(p.c_str(), &g_img));
    // Only the start of the message is compared, because the 304-character name need not fit in it
    // whole.
    EXPECT_EQ(0u, std::string(g_img.error).find("cannot open aaaa"));
    EXPECT_EQ(0, disc_open("", &g_img));
    EXPECT_STREQ("unrecognised image format: ", g_img.error);
}
