// The instruction interpreter of rebuilt files: the examples of the format, every instruction
// together, and every check that must fail a rebuild.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "patch/patch.h"
#include "support.h"

// Rebuilds with the given instructions; the new checksum is that of `want` (or of a file of
// new_size zero bytes when want is empty and the rebuild is expected to fail anyway).
static int rebuild(const std::vector<uint8_t> &ops, const std::string &old, uint32_t new_size,
                   const std::string &want, std::string *got) {
    RtpEntry e = {};
    e.type = RTP_CHANGED;
    e.new_size = new_size;
    e.new_sum = rtp_checksum((const uint8_t *)want.data(), want.size());
    e.data = ops.data();
    e.len = (uint32_t)ops.size();
    uint8_t *out = nullptr;
    int ok = rtp_rebuild(&e, (const uint8_t *)old.data(), (uint32_t)old.size(), &out);
    if (ok) got->assign((const char *)out, new_size);
    free(out);
    return ok;
}

TEST(Rebuild, FillExample) {
    std::string got;
    EXPECT_EQ(rebuild({17, 0x41, 0x03}, "", 3, "AAA", &got), 1);
    EXPECT_EQ(got, "AAA");
    EXPECT_EQ(rebuild({17, 0x41, 0x03}, "", 2, "AA", &got), 0); // would end beyond the new size
}

TEST(Rebuild, ReserveThenLiterals) {
    // 4: reserve 2, copy old[1..4) to 2..5; 5: positions 0 and 1 first, then the tail 5..10.
    std::string got;
    std::vector<uint8_t> ops = {4, 2, 1, 3, 5, 'a', 'b', 'v', 'w', 'x', 'y', 'z'};
    EXPECT_EQ(rebuild(ops, "0123456", 10, "ab123vwxyz", &got), 1);
    EXPECT_EQ(got, "ab123vwxyz");
    ops.pop_back(); // one literal short
    EXPECT_EQ(rebuild(ops, "0123456", 10, "ab123vwxy", &got), 0);
}

TEST(Rebuild, EndsAtTheEndOfDataWithoutInstruction1) {
    std::string got;
    EXPECT_EQ(rebuild({3, 0, 4}, "abcd", 4, "abcd", &got), 1);
    EXPECT_EQ(rebuild({3, 0, 4, 1, 0xEE}, "abcd", 4, "abcd", &got), 1); // nothing read after 1
    EXPECT_EQ(rebuild({3, 0, 4}, "abcd", 4, "abce", &got), 0);          // wrong checksum
}

TEST(Rebuild, EveryInstructionAsTheWriterEncodesThem) {
    std::string old = slurp(fixture("every/OLD.BIN")), want = slurp(fixture("every/NEW.BIN"));
    std::string patch = slurp(fixture("every/every.rtp"));
    rtp_clear();
    log_clear();
    uint8_t *d = (uint8_t *)malloc(patch.size());
    memcpy(d, patch.data(), patch.size());
    ASSERT_EQ(rtp_add("every", d, (uint32_t)patch.size()), 1);
    uint8_t *out = nullptr;
    ASSERT_EQ(rtp_rebuild(&g_rtp[0].entries[0], (const uint8_t *)old.data(), (uint32_t)old.size(), &out), 1);
    EXPECT_EQ(std::string((const char *)out, want.size()), want);
    free(out);
    rtp_clear();
}

TEST(Rebuild, AdditionsWrapAndMark) {
    std::string got;
    // 17 fills 4 x 0xFF; 6 adds 2 at mark 0 + 1 (wraps to 1); 6 again: mark 1 + 2 = 3.
    EXPECT_EQ(rebuild({17, 0xFF, 4, 6, 1, 2, 6, 2, 1}, "", 4, std::string("\xFF\x01\xFF\x00", 4), &got), 1);
    // 7 with a count of 0 only sets mark to 0: the next 6 patches position 0 + 1.
    EXPECT_EQ(rebuild({17, 0, 4, 6, 3, 1, 7, 9, 0, 6, 1, 5}, "", 4, std::string("\x00\x05\x00\x01", 4), &got),
              1);
    // 15: 0xFFFF added to the word 0x0001 at 0 gives 0x0000, the carry does not reach byte 2.
    EXPECT_EQ(
        rebuild({17, 1, 1, 17, 0, 2, 15, 0xFF, 0xFF, 1, 0}, "", 3, std::string("\x00\x00\x00", 3), &got), 1);
    // 16 with the step list 0, 4: two dwords.
    EXPECT_EQ(rebuild({17, 0, 8, 16, 1, 0, 0, 0x80, 2, 0, 4}, "", 8,
                      std::string("\x01\0\0\x80\x01\0\0\x80", 8), &got),
              1);
}

TEST(Rebuild, EveryCheckFails) {
    std::string old = "0123456789";
    struct Case {
        const char *what;
        std::vector<uint8_t> ops;
        uint32_t new_size;
    } cases[] = {
        {"instruction 0", {0}, 4},
        {"instruction 23", {23}, 4},
        {"2 with a value other than 0", {2, 1}, 4},
        {"3 from a negative offset", {3, 0x81, 2}, 4},
        {"3 with a negative length", {3, 0, 0x81}, 4},
        {"3 beyond the old content", {3, 8, 3}, 4},
        {"3 beyond the new size", {3, 0, 5}, 4},
        {"3 cut short", {3, 0}, 4},
        {"4 with a negative reserve", {4, 0x81, 0, 2}, 4},
        {"4 reserving beyond the new size", {4, 5, 0, 0}, 4},
        {"5 without all its literals", {5, 'a', 'b'}, 4},
        {"6 at the new size", {6, 4, 1}, 4},
        {"6 at a negative position", {6, 0x81, 1}, 4},
        {"6 without its byte", {6, 1}, 4},
        {"7 past the end", {7, 1, 2, 1, 3}, 4},
        {"7 with its steps cut short", {7, 1, 3, 0}, 4},
        {"8 beyond the old content", {8, 5, 6}, 4},
        {"8 negative", {8, 0x81, 1}, 4},
        {"9 with an index outside the table", {8, 0, 2, 9, 1}, 4},
        {"9 with a negative index", {8, 0, 2, 9, 0x81}, 4},
        {"9 beyond the new size", {8, 0, 5, 9, 0}, 4},
        {"10 with an index outside the table", {10, 1, 0}, 4},
        {"11 beyond the new size", {11, 5}, 4},
        {"11 negative", {11, 0x81}, 4},
        {"12 beyond the new size", {12, 2, 3}, 4},
        {"13 past the end", {13, 1, 4, 1}, 4},
        {"13 cut short", {13, 2, 0, 1}, 4},
        {"14 negative position", {14, 1, 1, 0x81}, 4},
        {"15 not fitting", {15, 1, 0, 1, 3}, 4},
        {"16 not fitting", {16, 1, 0, 0, 0, 1, 1}, 4},
        {"17 with a negative count", {17, 1, 0x81}, 4},
        {"18 beyond the new size", {18, 1, 2, 3}, 4},
        {"19 beyond the new size", {19, 1, 2, 3, 4, 2}, 4},
        {"19 without its element", {19, 1, 2}, 4},
        {"20 reserve beyond", {20, 4, 1, 1}, 4},
        {"21 beyond", {21, 1, 1, 1, 2}, 4},
        {"22 with a negative reserve", {22, 0x81, 1, 1, 1, 1, 0}, 4},
        {"a forged new size above 64 MiB", {11, 0}, 0x4000001},
    };
    for (const Case &c : cases) {
        std::string got;
        EXPECT_EQ(rebuild(c.ops, old, c.new_size, std::string(c.new_size <= 16 ? c.new_size : 0, '\0'), &got),
                  0)
            << c.what;
    }
}
