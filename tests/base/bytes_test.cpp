// The byte readers and writers: each width and order on the same bytes, high bits that must not
// turn into sign bits, unaligned addresses, and writers that touch exactly their width.
#include "base/bytes.h"
#include <gtest/gtest.h>
#include <string.h>

TEST(Bytes, ReadersTakeTheirWidthInTheirOrder) {
    // One byte of padding in front: every read is unaligned.
    const uint8_t b[9] = {0xEE, 0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8};
    const uint8_t *p = b + 1;
    EXPECT_EQ(le16(p), 0x9281u);
    EXPECT_EQ(le32(p), 0xB4A39281u);
    EXPECT_EQ(le64(p), 0xF8E7D6C5B4A39281ull);
    EXPECT_EQ(be16(p), 0x8192u);
    EXPECT_EQ(be32(p), 0x8192A3B4u);
    EXPECT_EQ(be64(p), 0x8192A3B4C5D6E7F8ull);
}

TEST(Bytes, HighHalfWordShiftsWithoutSign) {
    // A 16-bit value with its top bit set, moved into the high half of a 32-bit word and back:
    // a result promoted to int would come back sign-extended.
    const uint8_t p[2] = {0xFF, 0xFF};
    EXPECT_EQ((be16(p) << 16) >> 16, 0xFFFFu);
    EXPECT_EQ((le16(p) << 16) >> 16, 0xFFFFu);
}

TEST(Bytes, WritersStoreOnlyTheirWidth) {
    struct Case {
        void (*put)(uint8_t *, uint32_t);
        uint32_t value; // the 16-bit writers get high bits they must drop
        int width;
        uint8_t want[4];
    };
    const Case cases[] = {
        {put_le16, 0xFFFF1234u, 2, {0x34, 0x12}},
        {put_le32, 0x12345678u, 4, {0x78, 0x56, 0x34, 0x12}},
        {put_be16, 0xFFFF5678u, 2, {0x56, 0x78}},
        {put_be32, 0x12345678u, 4, {0x12, 0x34, 0x56, 0x78}},
    };
    for (const Case &c : cases) {
        uint8_t buf[8];
        memset(buf, 0xAA, sizeof buf);
        c.put(buf + 1, c.value);
        EXPECT_EQ(buf[0], 0xAA);
        EXPECT_EQ(memcmp(buf + 1, c.want, (size_t)c.width), 0) << "width " << c.width;
        for (int i = 1 + c.width; i < 8; i++) EXPECT_EQ(buf[i], 0xAA) << "byte " << i;
    }
}

TEST(Bytes, WrittenValuesReadBack) {
    uint8_t buf[4];
    for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu}) {
        put_le32(buf, v);
        EXPECT_EQ(le32(buf), v);
        put_be32(buf, v);
        EXPECT_EQ(be32(buf), v);
        put_le16(buf, v);
        EXPECT_EQ(le16(buf), v & 0xFFFF);
        put_be16(buf, v);
        EXPECT_EQ(be16(buf), v & 0xFFFF);
    }
}
