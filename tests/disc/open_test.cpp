// disc_open's choice of parser and sibling rules, the raw-sector probe, the sector reader,
// iso_read and ftype_of.
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "support.h"

// Checks how disc_open picks a parser from the file name and its sibling files, then how sectors
// are read back through the tracks it returns. The reading tests use tracks from disc_open or fill
// in a DiscTrack by hand to reach layouts and offsets that no small image gives. disc_read_data is
// tried at the file's end, with refused layouts and past 4 GiB, and iso_read and ftype_of are
// checked on sizes and names at their limits. The tests share g_img, so a track needed after
// another disc_open must be copied out first.
static DiscImage g_img;

// INDEX times are minutes, seconds and frames, one frame being one sector. 00:00:02 therefore puts
// track 2 at 2 * 2352 = 4704, and four raw sectors split into two and two.
static const char k_cue_two[] = "FILE \"game.BIN\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
                                " TRACK 02 AUDIO\n  INDEX 01 00:00:02\n";

// One folder to build and the outcome of opening one file in it.
struct ChoiceCase {
    const char *name;
    // Content is written exactly as given, so the empty string in empty_cue makes an empty file.
    // No entries at all, as in missing_cue, leaves the folder empty.
    std::vector<std::pair<std::string, std::string>> files; // name, content ("" = 4 raw sectors)
    const char *open;                                       // file to open
    // A % in the message stands for the folder, for errors that name a file other than the one
    // opened.
    const char *want; // table(), or "error: <message with @ for the path>"
};

// Opening an image gives the same tracks as opening the sheet beside it: game.BIN with a cue has
// two tracks, and alone just one of 4 sectors. The names mix upper and lower case because neither
// extensions nor sibling lookup may depend on it.
TEST(DiscOpen, ChoiceOfParserAndSiblings) {
    std::string raw4(4 * 2352, '\0');
    {
        std::vector<uint8_t> r = raw_sectors(1, 4);
        raw4.assign(r.begin(), r.end());
    }
    // INDEX 1=3 counts sectors, so track 2 starts at 3 * 2352 = 7056 and has one of the four
    // sectors.
    const char *ccd = "[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 1=3\n";
    std::vector<ChoiceCase> cases = {
        {"bin_with_cue",
         {{"game.BIN", raw4}, {"game.cue", k_cue_two}},
         "game.BIN",
         "1 data 0 0 2352 16 2 0 game.BIN\n2 audio 0 4704 2352 16 2 0 game.BIN\n"},
        {"bin_plain", {{"game.BIN", raw4}}, "game.BIN", "1 data 0 0 2352 16 4 0 game.BIN\n"},
        {"cue_upper",
         {{"game.BIN", raw4}, {"GAME.CUE", k_cue_two}},
         "GAME.CUE",
         "1 data 0 0 2352 16 2 0 game.BIN\n2 audio 0 4704 2352 16 2 0 game.BIN\n"},
        {"img_with_ccd",
         {{"g.img", raw4}, {"g.ccd", ccd}},
         "g.img",
         "1 data 0 0 2352 16 3 0 g.img\n2 audio 0 7056 2352 16 1 0 g.img\n"},
        {"img_plain", {{"g.Img", std::string(8192, 'x')}}, "g.Img", "1 data 0 0 2048 0 4 0 g.Img\n"},
        {"mdf_plain", {{"g.mdf", std::string(4096, 'x')}}, "g.mdf", "1 data 0 0 2048 0 2 0 g.mdf\n"},
        {"iso", {{"g.ISO", std::string(6144, 'x')}}, "g.ISO", "1 data 0 0 2048 0 3 0 g.ISO\n"},
        {"toc", {{"g.toc", "CD_ROM\n"}}, "g.toc", "error: unrecognised image format: @"},
        {"no_extension", {{"game", raw4}}, "game", "error: unrecognised image format: @"},
        {"dot.in.folder", {{"game", raw4}}, "game", "error: unrecognised image format: @"},
        {"ccd_without_img", {{"g.ccd", ccd}}, "g.ccd", "error: cannot open %g.img"},
        {"empty_cue", {{"g.cue", ""}}, "g.cue", "error: unrecognised image format: @"},
        {"missing_cue", {}, "g.cue", "error: unrecognised image format: @"},
        {"nrg_without_footer",
         {{"g.nrg", std::string(4096, 'N')}},
         "g.nrg",
         "error: unrecognised image format: @"},
        {"mds_garbage", {{"g.mds", std::string(200, 'M')}}, "g.mds", "error: unrecognised image format: @"},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string d = scratch(std::string("choice_") + c.name);
        for (auto &f : c.files) put(d + f.first, f.second);
        std::string p = d + c.open;
        int r = disc_open(p.c_str(), &g_img);
        std::string want = c.want;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The prefix is 7 characters long, which is what substr skips.
        if (want.rfind("error: ", 0) == 0) {
            std::string msg = want.substr(7);
            // The paths are known only at run time, so the placeholders are filled in here. A
            // message may have one of them and not the other, hence the npos checks.
            size_t at = msg.find('@');
            if (at != std::string::npos) msg.replace(at, 1, p);
            at = msg.find('%');
            if (at != std::string::npos) msg.replace(at, 1, d);
            EXPECT_EQ(0, r);
            EXPECT_STREQ(msg.c_str(), g_img.error);
            // A failed open must leave no tracks behind, even though the same g_img held some from
            // an earlier case.
            EXPECT_EQ(0, g_img.count);
        } else {
            EXPECT_NE(0, r);
            EXPECT_STREQ("", g_img.error);
            EXPECT_EQ(want, table(g_img));
        }
    }
}

// The message is the row of the current language (Italian here), not a fixed English text.
TEST(DiscOpen, MessagesFollowTheLanguage) {
    std::string d = scratch("lang");
    std::string p = d + "x.toc";
    // The text is put together inside disc_open, so the language has to be set before the call.
    // x.toc is never created, as its extension alone leads to this error.
    g_lang = 0;
    disc_open(p.c_str(), &g_img);
    std::string it = tr(S_UNRECOGNISED_IMAGE_FORMAT);
    // Set back before the first assertion that can leave the test, because the other tests expect
    // English messages.
    g_lang = 1;
    ASSERT_NE(std::string(tr(S_UNRECOGNISED_IMAGE_FORMAT)), it);
    // Compares the Italian text up to its %s, followed by the path, which relies on %s being the
    // end of the message.
    EXPECT_EQ(it.substr(0, it.find("%s")) + p, std::string(g_img.error));
}

TEST(DiscOpen, ZeroesTheImageBeforeParsing) {
    // Fills the image with a non-zero pattern, so a field that disc_open neither clears nor sets
    // shows up. tracks[1] is checked because it lies beyond the one track found.
    memset(&g_img, 0x5A, sizeof g_img);
    std::string d = scratch("zero");
    put(d + "g.iso", std::string(2048, 'x'));
    ASSERT_TRUE(disc_open((d + "g.iso").c_str(), &g_img));
    EXPECT_EQ(1, g_img.count);
    EXPECT_EQ(0, g_img.tracks[0].big_endian);
    EXPECT_EQ(0, g_img.tracks[1].number);
    EXPECT_STREQ("", g_img.error);
}

// A raw sector starts with 12 sync bytes and 3 address bytes, then the mode byte at index 15. Mode
// 2 user data starts at 24, after an 8-byte subheader. Without a sync, a mode byte or a readable
// file the answer is 16, so callers get a usable offset even then.
TEST(DiscRead, RawProbe) {
    std::string d = scratch("probe");
    std::vector<uint8_t> short_sector = raw_sector(2, 1);
    short_sector.resize(15); // the mode byte is missing
    struct {
        const char *name;
        std::vector<uint8_t> bytes;
        uint64_t offset;
        uint32_t want;
    } cases[] = {
        {"mode2", raw_sector(2, 1), 0, 24},
        {"mode1", raw_sector(1, 1), 0, 16},
        {"mode2_no_sync", raw_sector(2, 1, false), 0, 16},
        {"mode2_second_sector", raw_sectors(2, 2), 2352, 24},
        {"past_end", raw_sector(2, 1), 4704, 16},
        {"short_file", short_sector, 0, 16},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = d + c.name + ".bin";
        put(p, c.bytes);
        EXPECT_EQ(c.want, raw_data_off(p.c_str(), c.offset));
    }
    EXPECT_EQ(16u, raw_data_off((d + "missing.bin").c_str(), 0));
}

// A raw track whose sectors carry distinct bytes at 16 and at 24: which one comes back shows
// where the user data was read from.
TEST(DiscRead, UserDataOffsetsOfRawTracks) {
    std::string d = scratch("offsets");
    struct {
        const char *name;
        int mode;
        bool sync;
        uint32_t want_off;
    } cases[] = {{"mode2", 2, true, 24}, {"mode1", 1, true, 16}, {"nosync", 2, false, 16}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file;
        for (int i = 0; i < 3; i++) {
            std::vector<uint8_t> s = raw_sector(c.mode, 0, c.sync);
            // Bytes from 16 on are replaced while sync and mode stay, so the probe still works.
            // The three sectors hold 16, 19 and 22 at byte 16 but 24, 27 and 30 at byte 24, so no
            // wrong sector or offset starts with the right value.
            for (int k = 16; k < 2352; k++) s[k] = (uint8_t)(k + i * 3);
            file.insert(file.end(), s.begin(), s.end());
        }
        put(d + c.name + ".bin", file);
        std::string p = d + c.name + ".cue";
        // The sheet says MODE2 in all three cases, so the differing offsets can come only from the
        // sectors' own bytes.
        put(p, std::string("FILE ") + c.name + ".bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
        ASSERT_TRUE(disc_open(p.c_str(), &g_img));
        const DiscTrack &t = g_img.tracks[0];
        EXPECT_EQ(2352u, t.sector_size);
        EXPECT_EQ(c.want_off, t.data_offset);
        EXPECT_EQ(3u, t.length);
        std::vector<uint8_t> buf(2 * 2048);
        // Starts at sector 1 and takes two, which also tests the step between sectors. For mode2
        // the first expected byte is at 2352 + 24 = 2376.
        ASSERT_TRUE(disc_read_data(&t, 1, 2, buf.data()));
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(0, memcmp(buf.data() + i * 2048, &file[(size_t)(i + 1) * 2352 + c.want_off], 2048));
    }
}

TEST(DiscRead, CountsAndEnds) {
    std::string d = scratch("ends");
    std::vector<uint8_t> iso(3 * 2048);
    // Sector i is filled with i + 1, in step with the raw file below, so the same checks fit both
    // images.
    for (size_t i = 0; i < iso.size(); i++) iso[i] = (uint8_t)(i / 2048 + 1);
    put(d + "g.iso", iso);
    put(d + "r.bin", raw_sectors(1, 3, 1));
    for (const char *name : {"g.iso", "r.bin"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(disc_open((d + name).c_str(), &g_img));
        const DiscTrack t = g_img.tracks[0];
        std::vector<uint8_t> buf(4 * 2048, 0xEE);
        EXPECT_EQ(1, disc_read_data(&t, 0, 0, buf.data()));
        EXPECT_EQ(0xEE, buf[0]) << "a count of 0 reads nothing";
        EXPECT_EQ(1, disc_read_data(&t, 2, 1, buf.data()));
        EXPECT_EQ(3, buf[0]);
        EXPECT_EQ(0, disc_read_data(&t, 3, 1, buf.data())) << "one sector past the end";
        EXPECT_EQ(0, disc_read_data(&t, 2, 2, buf.data())) << "runs past the end";
        // In 32 bits this sector number plus the count of 1 wraps to 0, which would look like a
        // range inside the file.
        EXPECT_EQ(0, disc_read_data(&t, 0xFFFFFFFFu, 1, buf.data()));
        DiscTrack gone = t;
        // Both names are 5 characters long, so this swaps the file name and keeps the folder.
        strcpy(gone.path + strlen(gone.path) - 5, "x.iso");
        EXPECT_EQ(0, disc_read_data(&gone, 0, 1, buf.data())) << "missing file";
    }
}

TEST(DiscRead, TrackStartsInsideTheFile) {
    std::string d = scratch("start");
    std::vector<uint8_t> file = raw_sectors(1, 6, 10);
    put(d + "r.bin", file);
    // The length stays 0, so the reads below are limited by the size of the file and not by the
    // track.
    DiscTrack t = {};
    strcpy(t.path, (d + "r.bin").c_str());
    t.offset = 2 * 2352;
    t.sector_size = 2352;
    t.data_offset = 16;
    std::vector<uint8_t> buf(2048);
    // Sector 3 of the track is sector 5 of the file, filled with 10 + 5 = 15. It is the last one,
    // so sector 4 must fail.
    ASSERT_TRUE(disc_read_data(&t, 3, 1, buf.data()));
    EXPECT_EQ(15, buf[0]);
    EXPECT_EQ(0, disc_read_data(&t, 4, 1, buf.data()));
}

// Layouts that would copy user data from outside one sector, and encoded audio, are refused.
TEST(DiscRead, ImpossibleLayoutsFail) {
    std::string d = scratch("impossible");
    put(d + "r.bin", raw_sectors(1, 4));
    // The data offset plus 2048 must not exceed the sector size: 305 + 2048 = 2353 is one too many
    // for 2352, and 304 would just fit. The last case has a good layout and is refused for its
    // kind alone. The file holds four sectors, so a short file is not the reason for a failure.
    struct {
        uint32_t sector_size, data_offset;
        int kind;
    } cases[] = {{0, 0, 0},     {100, 0, 0},    {2047, 0, 0},      {2048, 1, 0},
                 {2064, 24, 0}, {2352, 305, 0}, {2352, 16, FT_WAV}};
    for (auto &c : cases) {
        DiscTrack t = {};
        strcpy(t.path, (d + "r.bin").c_str());
        t.sector_size = c.sector_size;
        t.data_offset = c.data_offset;
        t.kind = c.kind;
        std::vector<uint8_t> buf(2048);
        EXPECT_EQ(0, disc_read_data(&t, 0, 1, buf.data())) << c.sector_size << " " << c.data_offset;
    }
}

// iso_read rounds the size up to whole sectors and returns a buffer with one more byte, set to 0,
// which the caller frees. A null result means failure, so a size of 0 still has to give a buffer.
TEST(DiscRead, IsoReadSizes) {
    std::string d = scratch("isoread");
    std::vector<uint8_t> iso(2 * 2048);
    for (size_t i = 0; i < iso.size(); i++) iso[i] = (uint8_t)(i * 7);
    put(d + "two.iso", iso);
    put(d + "one.iso", std::vector<uint8_t>(iso.begin(), iso.begin() + 2048));
    ASSERT_TRUE(disc_open((d + "two.iso").c_str(), &g_img));
    // A copy, because the next disc_open overwrites g_img.
    DiscTrack two = g_img.tracks[0];
    ASSERT_TRUE(disc_open((d + "one.iso").c_str(), &g_img));
    DiscTrack one = g_img.tracks[0];

    uint8_t *p = iso_read(&two, 0, 4096); // two sectors and the spare byte
    ASSERT_TRUE(p);
    EXPECT_EQ(0, memcmp(p, iso.data(), 4096));
    EXPECT_EQ(0, p[4096]);
    free(p);
    EXPECT_EQ(nullptr, iso_read(&one, 0, 4096)) << "4,096 bytes need two sectors";
    // 2049 bytes round up to two sectors, one more than the file has.
    EXPECT_EQ(nullptr, iso_read(&one, 0, 2049));
    p = iso_read(&one, 0, 1); // one sector
    ASSERT_TRUE(p);
    EXPECT_EQ(0, memcmp(p, iso.data(), 2048));
    EXPECT_EQ(0, p[2048]);
    free(p);
    p = iso_read(&two, 1, 2048);
    ASSERT_TRUE(p);
    EXPECT_EQ(0, memcmp(p, iso.data() + 2048, 2048));
    free(p);
    p = iso_read(&one, 0, 0);
    ASSERT_TRUE(p) << "nothing to read still gives the spare byte";
    free(p);
    // Rounding up by adding 2047 in 32 bits would wrap to 2046, that is 0 sectors, and the call
    // would seem to succeed.
    EXPECT_EQ(nullptr, iso_read(&two, 0, 0xFFFFFFFFu)) << "a size near 4 GiB fails cleanly";
}

TEST(DiscRead, FileKinds) {
    // Only the last extension counts, in either case, and a dot in a folder name does not. Ogg and
    // Opus share kind 3, and 0 means no known sound file.
    struct {
        const char *path;
        int want;
    } cases[] = {{"TRACK02.FLAC", 4},    {"track.wav.bak", 0}, {"a.wav", 1}, {"a.Mp3", 2},
                 {"a.ogg", 3},           {"a.flac", 4},        {"wav", 0},   {"", 0},
                 {"dir.wav" SEP "x", 0}, {".wav", 1},          {"a.opus", 3}, {"T05.OPUS", 3},
                 {"a.opus.txt", 0}};
    for (auto &c : cases) {
        EXPECT_EQ(c.want, ftype_of(c.path)) << c.path;
    }
}

// Offsets beyond 4 GiB, in sparse files, through both sector paths.
TEST(DiscRead, OffsetsBeyondFourGiB) {
    std::string d = scratch("huge");
    const uint64_t size = 5000000000ull;
    put_sparse(d + "huge.iso", size);
    put_sparse(d + "huge.bin", size);
    ASSERT_TRUE(disc_open((d + "huge.iso").c_str(), &g_img));
    EXPECT_EQ(size / 2048, g_img.tracks[0].length);
    ASSERT_TRUE(disc_open((d + "huge.bin").c_str(), &g_img));
    // The sparse file reads as zeros, so the .bin falls back to 2,048-byte sectors. That is why
    // the raw track below is made by hand.
    EXPECT_EQ(2048u, g_img.tracks[0].sector_size) << "no sync at the start";

    // A marker sector written far out; read through a hand-made raw track and a 2,048-byte one.
    FILE *f = fopen((d + "huge.bin").c_str(), "r+b");
    ASSERT_TRUE(f);
    // Cut to 32 bits, that position would be 409,032,704, where the file holds zeros instead of
    // the marker.
    const uint32_t lba = 2000000; // 4,704,000,000 bytes in
    std::vector<uint8_t> s = raw_sector(1, 0x77);
    ASSERT_EQ(0, fseeko64(f, (int64_t)lba * 2352, SEEK_SET));
    fwrite(s.data(), 1, s.size(), f);
    // Closing the file writes out the buffered sector before disc_read_data opens it by path.
    fclose(f);
    DiscTrack t = {};
    strcpy(t.path, (d + "huge.bin").c_str());
    t.sector_size = 2352;
    t.data_offset = 16;
    std::vector<uint8_t> buf(2048);
    ASSERT_TRUE(disc_read_data(&t, lba, 1, buf.data()));
    EXPECT_EQ(0x77, buf[0]);
    EXPECT_EQ(0x77, buf[2047]);
    EXPECT_EQ(16u, raw_data_off(t.path, (uint64_t)lba * 2352 - 2352));
    t.sector_size = 2048;
    t.data_offset = 0;
    // Points the track straight at the marker's user data, 16 bytes into its sector, so the
    // 2,048-byte layout finds the same bytes with a data offset of 0.
    t.offset = (uint64_t)lba * 2352 + 16;
    ASSERT_TRUE(disc_read_data(&t, 0, 1, buf.data()));
    EXPECT_EQ(0x77, buf[0]);
    // An offset so large that the range wraps past 2^64 does not read the start of the file.
    t.offset = UINT64_MAX - 1000;
    // UINT64_MAX - 1000 + 2048 wraps to 1047, which would pass a plain comparison with the file
    // size.
    EXPECT_EQ(0, disc_read_data(&t, 0, 1, buf.data()));
    t.sector_size = 2352;
    t.data_offset = 16;
    // Here the sector number times 2352 still fits in 64 bits; adding the track offset is what
    // wraps.
    EXPECT_EQ(0, disc_read_data(&t, 0xFFFFFFFFu, 1, buf.data()));
}
