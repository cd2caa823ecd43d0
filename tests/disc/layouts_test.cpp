// The same ISO 9660 file system (written by genisoimage) in every layout the reader knows: the
// user data read through disc_read_data is byte for byte the file system.
#include <gtest/gtest.h>

#include "support.h"

// Each fixture is opened with disc_open() into this one image, which the next open overwrites, so
// track references hold only within a loop pass. The first test reads the data track back in
// pieces with disc_read_data() and once more with iso_read(), comparing both with fs.iso. The
// second compares the whole track list as text.
static DiscImage g_img;

TEST(Layouts, ByteIdenticalToTheFileSystem) {
    std::vector<uint8_t> iso = slurp(fx("fs.iso"));
    // Also keeps the later length, iso.size() - 16 * 2048 - 5, from wrapping below zero.
    ASSERT_GT(iso.size(), 100u * 2048);
    const uint32_t n = (uint32_t)(iso.size() / 2048);
    struct {
        const char *path, *layout; // layout: sector size and data offset of the data track
    } cases[] = {
        {"L/iso/game.iso", "2048 0"},
        {"L/binm1/game.bin", "2352 16"},
        {"L/binm2/game.bin", "2352 24"},
        {"L/cuem1/game.cue", "2352 16"},
        {"L/cuem1/game.bin", "2352 16"},
        {"L/cuem2/game.cue", "2352 24"},
        {"L/cue2048/game.cue", "2048 0"},
        {"L/cue2336/game.cue", "2336 8"},
        {"L/ccdm1/game.ccd", "2352 16"},
        {"L/ccdm1/game.img", "2352 16"},
        {"L/ccdm2/game.ccd", "2352 24"},
        {"L/mds/game.mds", "2352 16"},
        {"L/mds/game.mdf", "2352 16"},
        {"L/mds2448/disc.mds", "2448 24"},
        {"L/nrgdaox/game.nrg", "2352 16"},
        {"L/nrgdaoi/game.nrg", "2048 0"},
        {"L/nrgetn2/game.nrg", "2048 0"},
        {"L/nrgetnf/game.nrg", "2352 24"},
        // Nero's track modes, disc at once and track at once
        {"L/nrgdao00/game.nrg", "2048 0"},
        {"L/nrgtao00/game.nrg", "2048 0"},
        {"L/nrgdao02/game.nrg", "2048 0"},
        {"L/nrgtao02/game.nrg", "2048 0"},
        {"L/nrgdao03/game.nrg", "2336 8"},
        {"L/nrgtao03/game.nrg", "2336 8"},
        {"L/nrgdao05/game.nrg", "2352 16"},
        {"L/nrgtao05/game.nrg", "2352 16"},
        {"L/nrgdao06/game.nrg", "2352 24"},
        {"L/nrgtao06/game.nrg", "2352 24"},
        {"L/nrgdao0f/game.nrg", "2448 16"},
        {"L/nrgtao0f/game.nrg", "2448 16"},
        {"L/nrgdao11/game.nrg", "2448 24"},
        {"L/nrgtao11/game.nrg", "2448 24"},
        {"L/mdse9/game.mds", "2352 24"},
        {"L/mdswide/disc.mds", "2352 16"},
        {"L/bin2448/game.bin", "2448 16"},
        {"L/bin2336/game.bin", "2336 8"},
        {"L/cuecr/game.cue", "2352 16"},
        {"L/cuespace/game.cue", "2352 16"},
        {"L/cueutf8/game.cue", "2352 16"},
        {"L/cuewide/game.cue", "2352 24"},
    };
    std::vector<uint8_t> got(iso.size());
    for (auto &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(disc_open(fx(c.path).c_str(), &g_img)) << g_img.error;
        const DiscTrack &t = g_img.tracks[0];
        ASSERT_EQ(0, t.audio);
        // Checks which layout was detected, apart from the bytes: the two numbers are the stored
        // sector's size and where its 2048 bytes of user data begin.
        EXPECT_EQ(c.layout, std::to_string(t.sector_size) + " " + std::to_string(t.data_offset));
        // The track may be longer than the file system, since a pregap can be counted into it, but
        // never shorter, or the reads below would run past its end.
        EXPECT_GE(t.length, n);
        // In pieces of varied size, so batch edges fall everywhere.
        uint32_t lba = 0, step = 1;
        // The step runs 1, 4, 13, 40, 24, 73, 26 and so on. The remainder plus one stays within 1
        // to 97, so the loop always advances, and min() cuts the last piece to fit.
        while (lba < n) {
            uint32_t k = std::min(step, n - lba);
            ASSERT_TRUE(disc_read_data(&t, lba, k, &got[(size_t)lba * 2048])) << lba;
            lba += k;
            step = step * 3 % 97 + 1;
        }
        EXPECT_TRUE(got == iso);
        // Starts at sector 16 and stops 5 bytes before the end, so the last sector is copied only
        // in part: 2043 of its 2048 bytes. The returned buffer belongs to the caller.
        uint8_t *whole = iso_read(&t, 16, (uint32_t)iso.size() - 16 * 2048 - 5);
        ASSERT_TRUE(whole);
        EXPECT_EQ(0, memcmp(whole, &iso[16 * 2048], iso.size() - 16 * 2048 - 5));
        // Sector 16 holds the first volume descriptor; its first byte is the type, so the
        // identifier starts at byte 1.
        EXPECT_EQ(0, memcmp(whole + 1, "CD001", 5)) << "the volume descriptor";
        free(whole);
    }
}

// Audio tracks of the layouts that have them, and what the cue sheet's pregap does to the data track.
TEST(Layouts, AudioTracks) {
    // Where both tracks share a file, the audio starts right after the data: 333 sectors * 2352 =
    // 783216, 333 * 2448 = 815184, and 333 * 2048 = 681984. In L/cuem1 the data track is 150
    // sectors longer, so the audio starts at 483 * 2352 = 1136016. A track in its own WAV file
    // starts at 0 and is listed with length 0.
    struct {
        const char *path, *want;
    } cases[] = {
        {"L/cuem1/game.cue", "1 data 0 0 2352 16 483 0 game.bin\n2 audio 0 1136016 2352 16 300 0 game.bin\n"},
        {"L/cuem2/game.cue", "1 data 0 0 2352 24 333 0 game.bin\n2 audio 1 0 2352 16 0 0 track02.wav\n"},
        {"L/ccdm1/game.ccd", "1 data 0 0 2352 16 333 0 game.img\n2 audio 0 783216 2352 16 300 0 game.img\n"},
        {"L/mds/game.mds", "1 data 0 0 2352 16 333 0 game.mdf\n2 audio 0 783216 2352 24 300 0 game.mdf\n"},
        {"L/nrgdaox/game.nrg",
         "1 data 0 0 2352 16 333 0 game.nrg\n2 audio 0 783216 2352 16 300 0 game.nrg\n"},
        {"L/nrgetn2/game.nrg", "1 data 0 0 2048 0 333 0 game.nrg\n2 audio 0 681984 2352 16 300 0 game.nrg\n"},
        {"L/nrgdao0f/game.nrg",
         "1 data 0 0 2448 16 333 0 game.nrg\n2 audio 0 815184 2448 16 300 0 game.nrg\n"},
        {"L/nrgtao11/game.nrg",
         "1 data 0 0 2448 24 333 0 game.nrg\n2 audio 0 815184 2448 16 300 0 game.nrg\n"},
        {"L/nrgdao06/game.nrg",
         "1 data 0 0 2352 24 333 0 game.nrg\n2 audio 0 783216 2352 16 300 0 game.nrg\n"},
        {"L/mdse9/game.mds", "1 data 0 0 2352 24 333 0 game.mdf\n2 audio 0 783216 2352 24 300 0 game.mdf\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(disc_open(fx(c.path).c_str(), &g_img)) << g_img.error;
        EXPECT_EQ(c.want, table(g_img));
    }
}
