// The RTPatch reader: integers, strings, records, the checksum, and which files rtp_add keeps.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "patch/patch.h"
#include "support.h"

// The cursor points into b without copying it, so b has to outlive it, which a temporary vector
// would not.
static RtpCursor cursor(const std::vector<uint8_t> &b) {
    return {b.data(), b.data() + b.size(), 0};
}

// Bit 7 of the first byte is the sign. With bit 6 clear the low six bits are the value: 0x85 is
// -5. With it set, k ones after bit 6 mean k + 1 more bytes, lowest first, and the 5 - k bits left
// after the closing zero go on top. 0x41 0x02 has k = 0 and payload 1, giving 0x102; 0x60 0x01
// 0x02 has k = 1 and payload 0, giving 0x201.
TEST(RtpVli, Values) {
    struct Case {
        std::vector<uint8_t> bytes;
        int64_t value;
        uint32_t err;
        size_t used;
    } cases[] = {
        {{0x05}, 5, 0, 1},
        {{0x85}, -5, 0, 1},
        {{0x3F}, 63, 0, 1},
        {{0x41, 0x02}, 0x102, 0, 2},
        {{0xC1, 0x02}, -0x102, 0, 2},
        {{0x60, 0x01, 0x02}, 0x201, 0, 3},
        {{0x5F, 0xFF}, 0x1FFF, 0, 2},                       // k = 0: 13 bits
        {{0x6F, 0xFF, 0xFF}, 0xFFFFF, 0, 3},                // k = 1: 20 bits
        {{0x7D, 0, 0, 0, 0, 0}, 1LL << 40, 0, 6},           // k = 4: the payload bit on top of 5 bytes
        {{0x7E, 1, 2, 3, 4, 5, 6}, 0x060504030201LL, 0, 7}, // k = 5: 48 bits, no payload
        {{0x7F, 0x01, 0, 0, 0, 0, 0, 0}, 1, 0, 8},          // k = 6: 7 extra bytes
        {{0x7F, 0, 0, 0, 0, 0, 0, 0x80}, 1LL << 55, 0, 8},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -((1LL << 56) - 1), 0, 8},
        {{0x41}, 0x100, 1, 1}, // the missing byte counts as 0
        {{0x7F, 1, 2}, 0x0201, 1, 3},
        {{}, 0, 1, 0},
    };
    for (const Case &c : cases) {
        RtpCursor cur = cursor(c.bytes);
        EXPECT_EQ(rtp_vli(&cur), c.value) << testing::PrintToString(c.bytes);
        EXPECT_EQ(cur.err, c.err) << testing::PrintToString(c.bytes);
        EXPECT_EQ((size_t)(cur.pos - c.bytes.data()), c.used) << testing::PrintToString(c.bytes);
    }
}

// The length byte counts the closing zero, and 255 says that a 16-bit length follows, low byte
// first: 255, 3, 0 is followed by three bytes. A short receiver cuts the text but not the reading,
// so the cursor still moves 7 bytes for a receiver of 4. Too few bytes give an empty text, err 1
// and a cursor at the end.
TEST(RtpLps, Strings) {
    struct Case {
        std::vector<uint8_t> bytes;
        size_t receiver;
        const char *text;
        uint32_t err;
        size_t used;
    } cases[] = {
        {{4, 'a', 'b', 'c', 0}, 64, "abc", 0, 5},
        {{255, 3, 0, 'x', 'y', 0}, 64, "xy", 0, 6},
        {{0}, 64, "", 0, 1},
        {{1, 0}, 64, "", 0, 2},
        {{6, 'a', 'b', 'c', 'd', 'e', 0}, 4, "abc", 0, 7}, // cut to the receiver less one
        {{5, 'a', 'b', 0}, 64, "", 1, 4},                  // fewer bytes than the length
        {{255, 3}, 64, "", 1, 2},
        {{}, 64, "", 1, 0},
    };
    for (const Case &c : cases) {
        RtpCursor cur = cursor(c.bytes);
        char out[64];
        // Filled so that a missing terminator cannot pass for one that was written.
        memset(out, 'Z', sizeof out);
        rtp_lps(&cur, out, c.receiver);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(cur.err, c.err);
        EXPECT_EQ((size_t)(cur.pos - c.bytes.data()), c.used);
    }
    std::vector<uint8_t> two = {4, 'a', 'b', 'c', 0, 2, 'z', 0};
    RtpCursor cur = cursor(two);
    rtp_lps(&cur, nullptr, 0); // passed over without a receiver
    char out[8];
    rtp_lps(&cur, out, sizeof out);
    EXPECT_STREQ(out, "z");
}

TEST(RtpChecksum, Examples) {
    const uint8_t one[] = {1}, two[] = {1, 2};
    EXPECT_EQ(rtp_checksum(one, 0), 0u);
    EXPECT_EQ(rtp_checksum(one, 1), 0x100u);
    // Each byte goes into the sum before the rotation: 1 gives 0x100, then 2 makes it 0x102 and so
    // 0x10200.
    EXPECT_EQ(rtp_checksum(two, 2), 0x10200u);
    // The rotation is by eight places within 30 bits: the byte's top bits come round to the bottom.
    const uint8_t four[] = {0xFF, 0, 0, 0};
    // After each byte the sum goes 0xFF00, 0xFF0000, 0x3F000003, 0x3FC: the third rotation already
    // brings two bits round.
    EXPECT_EQ(rtp_checksum(four, 4), 0x3FCu);
    std::string big = slurp(fixture("game/1.0/GAME.EXE"));
    EXPECT_LT(rtp_checksum((const uint8_t *)big.data(), big.size()), 0x40000000u);
}

// rtp_add takes the buffer over, so it is not freed here and has to come from malloc. The extra
// byte keeps the request above zero for an empty file.
static int add_file(const std::string &rel, const char *name) {
    std::string s = slurp(fixture(rel));
    uint8_t *d = (uint8_t *)malloc(s.size() + 1);
    memcpy(d, s.data(), s.size());
    return rtp_add(name, d, (uint32_t)s.size());
}

// The log is cleared as well as the table because tests below compare it whole.
struct Reader : testing::Test {
    void SetUp() override {
        rtp_clear();
        log_clear();
    }
    void TearDown() override { rtp_clear(); }
};

TEST_F(Reader, EveryOptionalField) {
    ASSERT_EQ(add_file("reader/full.rtp", "patches\\full.rtp"), 1);
    EXPECT_EQ(log_text(), "patch: patches\\full.rtp (5 files)\n");
    ASSERT_EQ(g_nrtp, 1);
    const RtpPatch &p = g_rtp[0];
    EXPECT_EQ(p.nfolders, 8u);
    EXPECT_STREQ(p.folders[7], "F7");
    ASSERT_EQ(p.nentries, 5u);
    const RtpEntry *e = p.entries;
    EXPECT_EQ(e[0].type, 2u);
    EXPECT_EQ(std::string(e[0].name), std::string(63, 'A')); // long name, cut to 63
    EXPECT_EQ(e[0].folder, 5);
    EXPECT_EQ(std::string((const char *)e[0].data, e[0].len), "long");
    EXPECT_EQ(e[1].type, 5u);
    EXPECT_STREQ(e[1].name, "");
    EXPECT_EQ(e[1].len, 0u);
    EXPECT_EQ(e[1].folder, -1); // W & 0xC0 clear: no folder field
    EXPECT_EQ(e[2].type, 4u);
    EXPECT_STREQ(e[2].name, "OLD.DAT"); // from the first old record
    EXPECT_EQ(e[2].old_size, 10u);
    EXPECT_EQ(e[2].new_size, 12u);
    const uint8_t o[10] = {'o', 'o', 'o', 'o', 'o', 'o', 'o', 'o', 'o', 'o'};
    EXPECT_EQ(e[2].old_sum, rtp_checksum(o, 10)); // the top two bits of the record are not counted
    EXPECT_EQ(e[3].folder, -7);
    EXPECT_STREQ(e[3].name, "FOLD.TXT");
    EXPECT_EQ(e[4].folder, -1);
    EXPECT_EQ(std::string((const char *)e[4].data, e[4].len), "nf");
    EXPECT_EQ(e[4].new_size, 2u);
}

// Kept or not, each file must leave exactly one log line. The table is emptied for each case, so
// g_nrtp has to equal the result of its one call.
TEST_F(Reader, UsableOrNot) {
    struct Case {
        const char *file;
        int kept;
    } cases[] = {
        {"reader/v209.rtp", 1},       {"reader/ext_ok.rtp", 1},         {"reader/v20a.rtp", 0},
        {"reader/ext_bit0.rtp", 0},   {"reader/ext_bit16.rtp", 0},      {"reader/folders9.rtp", 0},
        {"reader/empty.rtp", 0},      {"reader/noend.rtp", 0},          {"reader/datalen.rtp", 0},
        {"reader/count_huge.rtp", 0}, {"reader/count_negative.rtp", 0}, {"zip/stored.zip", 0},
    };
    for (const Case &c : cases) {
        rtp_clear();
        log_clear();
        EXPECT_EQ(add_file(c.file, c.file), c.kept) << c.file;
        std::string want = c.kept ? std::string("patch: ") + c.file + " (1 files)\n"
                                  : std::string("patch: ") + c.file + " is not a usable RTPatch file\n";
        EXPECT_EQ(log_text(), want);
        EXPECT_EQ(g_nrtp, c.kept);
    }
}

TEST_F(Reader, EveryTruncationIsRefused) {
    std::string s = slurp(fixture("reader/full.rtp"));
    // n stops one short of the full size, so the complete file, which EveryOptionalField expects
    // to be kept, is not among the cuts.
    for (size_t n = 0; n < s.size(); n++) {
        uint8_t *d = (uint8_t *)malloc(n + 1);
        memcpy(d, s.data(), n);
        EXPECT_EQ(rtp_add("cut", d, (uint32_t)n), 0) << n;
    }
    EXPECT_EQ(g_nrtp, 0);
}

TEST_F(Reader, SameContentTwiceAndTableFull) {
    ASSERT_EQ(add_file("rtp/p15.rtp", "patches\\P15.RTP"), 1);
    // Equality goes by content, not by name; the first label stays and the second call returns 0.
    EXPECT_EQ(add_file("rtp/p15.rtp", "patches\\a.zip > P15.RTP"), 0);
    EXPECT_NE(log_text().find("patch: patches\\a.zip > P15.RTP = patches\\P15.RTP\n"), std::string::npos);
    EXPECT_EQ(g_nrtp, 1);
    // 32 different patches fill the table; the 33rd is ignored without a line.
    std::string base = slurp(fixture("reader/v209.rtp"));
    // P15.RTP already holds one place, so i = 1 to 31 fill the other 31 and the remaining eight of
    // the 39 are ignored.
    for (int i = 1; i < 40; i++) {
        std::string s = base;
        s[12] = (char)i; // a reserved header byte: same patch, other content
        uint8_t *d = (uint8_t *)malloc(s.size());
        memcpy(d, s.data(), s.size());
        rtp_add("more", d, (uint32_t)s.size());
    }
    EXPECT_EQ(g_nrtp, 32);
}
