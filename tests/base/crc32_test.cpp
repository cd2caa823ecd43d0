// CRC-32: the standard check value, the empty input, and a running CRC over pieces equal to the
// CRC of the whole.
#include "base/crc32.h"
#include <gtest/gtest.h>
#include <string.h>

TEST(Crc32, StandardCheckValues) {
    EXPECT_EQ(crc32_buf("123456789", 9), 0xCBF43926u); // the check value of CRC-32/ISO-HDLC
    EXPECT_EQ(crc32_buf("", 0), 0u);
    const char fox[] = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(crc32_buf(fox, strlen(fox)), 0x414FA339u);
}

TEST(Crc32, RunningCrcOverPiecesEqualsTheWhole) {
    uint8_t data[1000];
    for (int i = 0; i < 1000; i++) data[i] = (uint8_t)(i * 7 + 3);
    uint32_t whole = crc32_buf(data, sizeof data);
    for (size_t cut : {0u, 1u, 499u, 999u, 1000u})
        EXPECT_EQ(crc32_update(crc32_update(0, data, cut), data + cut, sizeof data - cut), whole) << cut;
}
