// Long reads of raw sectors: one call crossing several of the reader's batches gives every
// sector's own user data in its own place, and a file that ends inside a later batch fails the
// call after delivering the sectors it holds.
#include <string.h>

#include <gtest/gtest.h>

#include "support.h"

namespace {

// The user data of sector lba: unlike that of every other sector of the file.
std::vector<uint8_t> user_data(uint32_t lba) {
    std::vector<uint8_t> d(2048);
    for (uint32_t i = 0; i < 2048; i++) d[i] = (uint8_t)((lba * 2654435761u + i * 40503u) >> 13);
    memcpy(d.data(), &lba, 4);
    return d;
}

// n sectors of the layout: sync and header (Mode 1 or 2 by data offset), user data, the rest of
// the sector (EDC/ECC, subchannel) filled with 0xEE.
std::vector<uint8_t> image(uint32_t n, uint32_t ss, uint32_t doff) {
    std::vector<uint8_t> v;
    for (uint32_t lba = 0; lba < n; lba++) {
        std::vector<uint8_t> s(ss, 0xEE);
        if (ss >= 2352) {
            memset(&s[0], 0xFF, 12);
            s[0] = s[11] = 0;
            s[15] = doff == 24 ? 2 : 1;
        }
        std::vector<uint8_t> d = user_data(lba);
        memcpy(&s[doff], d.data(), 2048);
        v.insert(v.end(), s.begin(), s.end());
    }
    return v;
}

DiscTrack track_of(const std::string &path, uint32_t ss, uint32_t doff, uint32_t length) {
    DiscTrack t = {};
    t.number = 1;
    snprintf(t.path, sizeof t.path, "%s", path.c_str());
    t.sector_size = ss;
    t.data_offset = doff;
    t.length = length;
    return t;
}

} // namespace

TEST(LongRead, ThousandRawSectorsInOneCall) {
    const struct { uint32_t ss, doff; } layouts[] = {{2352, 16}, {2352, 24}, {2448, 24}, {2336, 8}};
    for (auto &l : layouts) {
        SCOPED_TRACE(std::to_string(l.ss) + " at " + std::to_string(l.doff));
        std::string d = scratch("long_" + std::to_string(l.ss) + "_" + std::to_string(l.doff));
        put(d + "g.bin", image(1000, l.ss, l.doff));
        DiscTrack t = track_of(d + "g.bin", l.ss, l.doff, 1000);
        for (uint32_t from : {0u, 7u}) {
            std::vector<uint8_t> got((1000 - from) * 2048, 0x55);
            ASSERT_EQ(1, disc_read_data(&t, from, 1000 - from, got.data()));
            for (uint32_t i = 0; i < 1000 - from; i++) {
                ASSERT_EQ(user_data(from + i), std::vector<uint8_t>(&got[i * 2048], &got[(i + 1) * 2048]))
                    << "sector " << from + i;
            }
        }
    }
}

TEST(LongRead, FileEndingInsideTheSecondBatch) {
    std::string d = scratch("long_short");
    std::vector<uint8_t> img = image(600, 2352, 16);
    img.resize(img.size() + 1000); // and part of one more sector
    put(d + "g.bin", img);
    DiscTrack t = track_of(d + "g.bin", 2352, 16, 1000);
    std::vector<uint8_t> got(1000 * 2048, 0x55);
    EXPECT_EQ(0, disc_read_data(&t, 0, 1000, got.data()));
    for (uint32_t i = 0; i < 600; i++) {
        ASSERT_EQ(user_data(i), std::vector<uint8_t>(&got[i * 2048], &got[(i + 1) * 2048])) << "sector " << i;
    }
    EXPECT_EQ(std::vector<uint8_t>(400 * 2048, 0x55),
              std::vector<uint8_t>(got.begin() + 600 * 2048, got.end()))
        << "nothing is made up for the sectors the file does not hold";
    EXPECT_EQ(1, disc_read_data(&t, 100, 500, got.data()));
    EXPECT_EQ(0, disc_read_data(&t, 100, 501, got.data()));
}
