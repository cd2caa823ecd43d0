// Plain images: the data track from the file's size and first bytes, sound files beside it as
// audio tracks by the digits in their names, and fix_lengths.
#include <string.h>

#include <gtest/gtest.h>

#include "support.h"

// Opens images that have no sheet and compares the resulting table with the expected rows: one
// data track described by the file's size and first bytes, followed by audio tracks for numbered
// sound files in the same folder. The last test skips disc_open and hands tracks to fix_lengths
// directly, to check how missing lengths are worked out. g_img is shared, so that test clears it
// before filling it.
static DiscImage g_img;

TEST(Plain, SiblingAudioFiles) {
    // The track number is the last run of digits before the extension, so "game (Track 12) part
    // 3.ogg" is track 3. Numbers from 2 to 99 are taken, as 1 belongs to the data track, and the
    // rows come out in number order. Of two files with the same number one is kept. A run of
    // twenty nines is larger than 64 bits can hold and must not wrap into the valid range.
    struct {
        const char *name;
        std::vector<const char *> files; // beside game.iso
        const char *want;
    } cases[] = {
        {"numbers_in_order",
         {"Track 02.wav", "Track 03.mp3", "Track 01.wav"},
         "1 data 0 0 2048 0 2 0 game.iso\n2 audio 1 0 0 0 0 0 Track 02.wav\n3 audio 2 0 0 0 0 0 Track "
         "03.mp3\n"},
        {"last_digit_run",
         {"game (Track 12) part 3.ogg"},
         "1 data 0 0 2048 0 2 0 game.iso\n3 audio 3 0 0 0 0 0 game (Track 12) part 3.ogg\n"},
        {"first_listed_wins",
         {"b 04.wav", "a 04.flac"},
         "1 data 0 0 2048 0 2 0 game.iso\n4 audio 4 0 0 0 0 0 a 04.flac\n"},
        {"refused_numbers",
         {"t100.wav", "t0.mp3", "t1.ogg", "notrack.wav", "12.txt", "5.wav.bak", "x99.FLAC"},
         "1 data 0 0 2048 0 2 0 game.iso\n99 audio 4 0 0 0 0 0 x99.FLAC\n"},
        {"only_an_extension",
         {".wav", "7.wav"},
         "1 data 0 0 2048 0 2 0 game.iso\n7 audio 1 0 0 0 0 0 7.wav\n"},
        {"leading_zeros_and_huge_runs",
         {"t0000000000000000000000000005.wav", "t99999999999999999999.mp3"},
         "1 data 0 0 2048 0 2 0 game.iso\n5 audio 1 0 0 0 0 0 t0000000000000000000000000005.wav\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string d = scratch(std::string("plain_") + c.name);
        put(d + "game.iso", std::string(4096, 'x'));
        // The same four bytes go into each file whatever its extension, so the kind in the table
        // can come only from the name. Sector size and length stay 0 for these tracks.
        for (const char *f : c.files) put(d + f, "RIFF");
        ASSERT_EQ(1, disc_open((d + "game.iso").c_str(), &g_img));
        EXPECT_EQ(c.want, table(g_img));
    }
}

// The fixture's real audio files (sox, lame, oggenc, flac) beside the ISO file system.
TEST(Plain, RealAudioFilesBesideTheIso) {
    ASSERT_TRUE(disc_open(fx("L/iso/game.iso").c_str(), &g_img));
    EXPECT_EQ("1 data 0 0 2048 0 333 0 game.iso\n2 audio 1 0 0 0 0 0 Track 02.wav\n3 audio 2 0 0 0 0 0 Track "
              "03.mp3\n"
              "4 audio 3 0 0 0 0 0 Track 04.ogg\n5 audio 4 0 0 0 0 0 Track 05.flac\n",
              table(g_img));
    // The table shows just the file name, so the full path is checked here. Track 5 is at index 4.
    EXPECT_EQ(fx("L/iso/Track 05.flac"), g_img.tracks[4].path);
}

TEST(Plain, DataTrack) {
    // A sync pattern at the start selects 2,352-byte sectors, otherwise 2,048. Rest bytes are
    // dropped: 4804 / 2352 = 2 and 6149 / 2048 = 3. The 12 bytes of sync_only are enough to choose
    // the raw size, but the mode byte is missing, so the data offset is 16 although the sector was
    // mode 2.
    struct {
        const char *name, *file;
        std::vector<uint8_t> bytes;
        const char *want;
    } cases[] = {
        {"raw_mode2_bin", "g.bin", raw_sectors(2, 5), "1 data 0 0 2352 24 5 0 g.bin\n"},
        {"raw_mode1_bin", "g.bin", raw_sectors(1, 5), "1 data 0 0 2352 16 5 0 g.bin\n"},
        {"raw_with_tail", "g.bin",
         [] {
             auto v = raw_sectors(1, 2);
             v.resize(v.size() + 100);
             return v;
         }(),
         "1 data 0 0 2352 16 2 0 g.bin\n"},
        {"cooked", "g.iso", std::vector<uint8_t>(3 * 2048 + 5), "1 data 0 0 2048 0 3 0 g.iso\n"},
        {"shorter_than_a_sector", "g.iso", std::vector<uint8_t>(100), "1 data 0 0 2048 0 0 0 g.iso\n"},
        {"sync_only", "g.bin",
         [] {
             auto v = raw_sectors(2, 1);
             v.resize(12);
             return v;
         }(),
         "1 data 0 0 2352 16 0 0 g.bin\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string d = scratch(std::string("data_") + c.name);
        put(d + c.file, c.bytes);
        ASSERT_EQ(1, disc_open((d + c.file).c_str(), &g_img));
        EXPECT_EQ(c.want, table(g_img));
    }
    std::string d = scratch("data_missing");
    // Unlike a missing cue sheet, a missing plain image is not an open error. The failure shows at
    // the first read.
    ASSERT_EQ(1, disc_open((d + "gone.iso").c_str(), &g_img))
        << "an unreadable image still has its data track";
    EXPECT_EQ("1 data 0 0 2048 0 0 0 gone.iso\n", table(g_img));
    std::vector<uint8_t> buf(2048);
    EXPECT_EQ(0, disc_read_data(&g_img.tracks[0], 0, 1, buf.data()));
}

// 614,400,000 bytes, sparse: the table comes from the size, not from reading the file.
TEST(Plain, LargeSparseIso) {
    ASSERT_TRUE(disc_open(fx("big/game.iso").c_str(), &g_img));
    EXPECT_EQ("1 data 0 0 2048 0 300000 0 game.iso\n", table(g_img));
    // Filled with 1 beforehand, so the 0 found below must have come from the file.
    std::vector<uint8_t> buf(2048, 1);
    // 614,400,000 / 2048 = 300000 sectors, so 299999 is the last one that can be read.
    EXPECT_EQ(1, disc_read_data(&g_img.tracks[0], 299999, 1, buf.data()));
    EXPECT_EQ(0, buf[0]);
    EXPECT_EQ(0, disc_read_data(&g_img.tracks[0], 300000, 1, buf.data()));
}

TEST(FixLengths, Cases) {
    std::string d = scratch("fix");
    put(d + "a.bin", std::vector<uint8_t>(5000 * 2352));
    put(d + "b.bin", raw_sectors(2, 3));
    // The data offset starts as 16 for each track, so a 24 in the results shows that fix_lengths
    // probed the sectors.
    auto track = [&](const char *file, uint64_t offset, uint32_t ss, int audio, uint32_t length = 0,
                     int kind = 0) {
        DiscTrack t = {};
        strcpy(t.path, (d + file).c_str());
        t.offset = offset;
        t.sector_size = ss;
        t.data_offset = 16;
        t.audio = audio;
        t.length = length;
        t.kind = kind;
        return t;
    };
    // A missing length runs to the next track's start if that is in the same file, otherwise to
    // the file's end: (7056000 - 2352000) / 2352 = 2000 for the middle track of three. A given
    // length is kept, even 77 in a file of 3 sectors, but the data offset is still probed. A start
    // at or past the end, or a next track that starts earlier, gives 0 and not a wrapped
    // difference. A sector size of 0 must not be divided by.
    struct {
        const char *name;
        std::vector<DiscTrack> tracks;
        const char *want;
    } cases[] = {
        {"three_in_one_file",
         {track("a.bin", 0, 2352, 0), track("a.bin", 1000 * 2352, 2352, 1),
          track("a.bin", 3000 * 2352, 2352, 1)},
         "1 data 0 0 2352 16 1000 0 a.bin\n1 audio 0 2352000 2352 16 2000 0 a.bin\n1 audio 0 7056000 2352 16 "
         "2000 0 a.bin\n"},
        {"next_in_other_file",
         {track("a.bin", 0, 2352, 1), track("b.bin", 0, 2352, 0)},
         "1 audio 0 0 2352 16 5000 0 a.bin\n1 data 0 0 2352 24 3 0 b.bin\n"},
        {"given_length_kept_and_probed", {track("b.bin", 0, 2352, 0, 77)}, "1 data 0 0 2352 24 77 0 b.bin\n"},
        {"offset_at_end", {track("b.bin", 3 * 2352, 2352, 1)}, "1 audio 0 7056 2352 16 0 0 b.bin\n"},
        {"offset_beyond_end",
         {track("b.bin", 1ull << 40, 2352, 1)},
         "1 audio 0 1099511627776 2352 16 0 0 b.bin\n"},
        {"encoded_audio_untouched", {track("a.bin", 0, 0, 1, 0, FT_FLAC)}, "1 audio 4 0 0 16 0 0 a.bin\n"},
        {"sector_size_0", {track("a.bin", 0, 0, 0)}, "1 data 0 0 0 16 0 0 a.bin\n"},
        {"missing_file", {track("none.bin", 0, 2352, 0)}, "1 data 0 0 2352 16 0 0 none.bin\n"},
        {"next_before_this",
         {track("a.bin", 4704, 2352, 1), track("a.bin", 0, 2352, 1)},
         "1 audio 0 4704 2352 16 0 0 a.bin\n1 audio 0 0 2352 16 5000 0 a.bin\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // No disc_open runs here to clear the image, and tracks left from the case before would be
        // counted as well.
        memset(&g_img, 0, sizeof g_img);
        for (const DiscTrack &t : c.tracks) {
            g_img.tracks[g_img.count] = t;
            // The count goes up only in this second statement, so both lines address the same
            // track. All tracks get number 1, as fix_lengths is judged on the other fields.
            g_img.tracks[g_img.count++].number = 1;
        }
        fix_lengths(&g_img);
        EXPECT_EQ(c.want, table(g_img));
    }
}
