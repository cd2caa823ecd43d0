// Cue sheets: FILE, TRACK and INDEX lines, name resolution, types and lengths.
#include <string.h>

#include <gtest/gtest.h>

#include "support.h"

// Feeds cue sheets to the parser and compares the resulting tracks with expected rows of text.
// Most of the work is in one table of cases that call parse_cue directly; two smaller tests cover
// absolute names and names with a subfolder, the latter through disc_open. All of them share
// g_img, which is zeroed before each direct parse_cue call.
static DiscImage g_img;

struct CueCase {
    const char *name;
    std::vector<std::pair<std::string, size_t>> files; // files beside the cue sheet and their sizes
    const char *cue;                                   // named "game.cue" unless cue_name is set
    // One row per track: number, type, audio file code, byte offset, sector size, start of the
    // user data within a sector, length in sectors, byte-swap flag and file name. An empty string
    // means that parse_cue must return 0.
    const char *want;                                  // table()
    // Last, so that a case can leave it out. The renamed cases set new.cue: when old.bin is
    // missing, new.bin beside the sheet is taken instead, and when that is missing too the track
    // keeps the name old.bin with length 0.
    const char *cue_name = "game.cue";
};

// INDEX times are minutes:seconds:frames at 75 frames a second, counted within the current file.
// In three_tracks_one_file 00:13:25 is 13 * 75 + 25 = 1000 sectors, so track 2 starts at byte
// 2352000; track 3 starts at sector 3000, which gives track 2 a length of 2000. The last track in
// a file runs to the file's end.
TEST(Cue, Lines) {
    // Lengths count whole sectors: b.bin of 7 * S + 100 bytes with a start at sector 2 gives 5,
    // and the 100 odd bytes are dropped.
    const size_t S = 2352;
    // A track belongs to the file in force at its INDEX 01, so a FILE line between TRACK and INDEX
    // moves it to the new file. For WAVE and MP3 files the extension picks the audio code, with 1
    // for an unknown one; BINARY gives 0 even for t.wav. MOTOROLA sets the swap flag on every
    // track until the next FILE line. A malformed INDEX leaves the start at 0, while a TRACK line
    // without both number and mode adds no track.
    std::vector<CueCase> cases = {
        {"quoted_name_with_spaces",
         {{"Game (Track 01).bin", 10 * S}},
         "FILE \"Game (Track 01).bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
         "1 data 0 0 2352 16 10 0 Game (Track 01).bin\n"},
        {"renamed_image",
         {{"new.bin", 10 * S}},
         "FILE \"old.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "1 data 0 0 2352 16 10 0 new.bin\n",
         "new.cue"},
        {"renamed_missing_too",
         {},
         "FILE \"old.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "1 data 0 0 2352 16 0 0 old.bin\n",
         "new.cue"},
        {"lower_case_audio",
         {{"a.bin", 4 * S}},
         "file a.bin binary\ntrack 02 audio\nindex 01 00:00:00\n",
         "2 audio 0 0 2352 16 4 0 a.bin\n"},
        {"mode1_2048",
         {{"a.iso", 4 * 2048}},
         "FILE a.iso BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n",
         "1 data 0 0 2048 0 4 0 a.iso\n"},
        {"file_between_track_and_index",
         {{"01.bin", 10 * S}, {"02.bin", 8 * S}},
         "FILE \"01.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:00:05\n"
         "FILE \"02.bin\" BINARY\nINDEX 01 00:00:00\n",
         "1 audio 0 0 2352 16 10 0 01.bin\n2 audio 0 0 2352 16 8 0 02.bin\n"},
        {"utf8_byte_order_mark",
         {{"a.bin", 4 * S}},
         "\xEF\xBB\xBF"
         "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "1 data 0 0 2352 16 4 0 a.bin\n"},
        {"mode2_2336",
         {{"a.bin", 4 * 2336}},
         "FILE a.bin BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n",
         "1 data 0 0 2336 8 4 0 a.bin\n"},
        {"index_2352",
         {{"a.bin", 1000 * S}},
         "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:02:00\n",
         "1 data 0 352800 2352 16 850 0 a.bin\n"},
        {"index_2048",
         {{"a.iso", 1000 * 2048}},
         "FILE a.iso BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:02:00\n",
         "1 data 0 307200 2048 0 850 0 a.iso\n"},
        {"index_00_ignored",
         {{"a.bin", 1000 * S}},
         "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:02:00\n",
         "1 audio 0 352800 2352 16 850 0 a.bin\n"},
        {"second_index_01_wins",
         {{"a.bin", 1000 * S}},
         "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:10\nINDEX 01 00:00:20\nINDEX 02 00:00:30\n",
         "1 audio 0 47040 2352 16 980 0 a.bin\n"},
        {"three_tracks_one_file",
         {{"a.bin", 5000 * S}},
         "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:13:00\n"
         "INDEX 01 00:13:25\nTRACK 03 AUDIO\nINDEX 01 00:40:00\n",
         "1 data 0 0 2352 16 1000 0 a.bin\n2 audio 0 2352000 2352 16 2000 0 a.bin\n"
         "3 audio 0 7056000 2352 16 2000 0 a.bin\n"},
        {"one_file_per_track",
         {{"a.bin", 10 * S}, {"b.bin", 7 * S + 100}},
         "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
         "FILE b.bin BINARY\nTRACK 02 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:02\n",
         "1 data 0 0 2352 16 10 0 a.bin\n2 audio 0 4704 2352 16 5 0 b.bin\n"},
        {"offset_past_end",
         {{"a.bin", 10 * S}},
         "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:10\n",
         "1 audio 0 23520 2352 16 0 0 a.bin\n"},
        {"wave_types",
         {{"t.flac", 10}, {"t.xyz", 10}, {"t.mp3", 10}, {"t.ogg", 10}, {"t.wav", 10}},
         "FILE t.flac WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nFILE \"t.xyz\" WAVE\nTRACK 03 AUDIO\n"
         "INDEX 01 00:00:00\nFILE t.mp3 MP3\nTRACK 04 AUDIO\nINDEX 01 00:00:00\nFILE t.ogg WAVE\nTRACK 05 "
         "AUDIO\n"
         "INDEX 01 00:00:00\nFILE t.wav BINARY\nTRACK 06 AUDIO\nINDEX 01 00:00:00\n",
         "2 audio 4 0 2352 16 0 0 t.flac\n3 audio 1 0 2352 16 0 0 t.xyz\n4 audio 2 0 2352 16 0 0 t.mp3\n"
         "5 audio 3 0 2352 16 0 0 t.ogg\n6 audio 0 0 2352 16 0 0 t.wav\n"},
        {"motorola",
         {{"a.bin", 2 * S}, {"b.bin", 2 * S}},
         "FILE a.bin MOTOROLA\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:01\n"
         "FILE b.bin BINARY\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
         "1 audio 0 0 2352 16 1 1 a.bin\n2 audio 0 2352 2352 16 1 1 a.bin\n3 audio 0 0 2352 16 2 0 b.bin\n"},
        {"other_lines_ignored",
         {{"a.bin", 4 * S}},
         "REM GENRE Game\r\nCATALOG 0000000000000\r\nTITLE \"x\"\r\n\tFILE \"a.bin\" BINARY\r\n\t  TRACK 01 "
         "MODE1/2352\r\n"
         "    FLAGS DCP\r\n    PREGAP 00:02:00\r\n    INDEX 01 00:00:00\r\n    POSTGAP 00:02:00\r\n",
         "1 data 0 0 2352 16 4 0 a.bin\n"},
        {"unknown_mode_word_keeps_2352",
         {{"a.bin", 4 * S}},
         "FILE a.bin BINARY\nTRACK 01 CDG\nINDEX 01 00:00:00\n",
         "1 data 0 0 2352 16 4 0 a.bin\n"},
        {"index_before_track",
         {{"a.bin", 4 * S}},
         "FILE a.bin BINARY\nINDEX 01 00:00:01\nTRACK 01 AUDIO\n",
         "1 audio 0 0 2352 16 4 0 a.bin\n"},
        {"malformed_index",
         {{"a.bin", 4 * S}},
         "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00\nINDEX 01 x:00:01\nINDEX\n",
         "1 audio 0 0 2352 16 4 0 a.bin\n"},
        {"malformed_track", {{"a.bin", 4 * S}}, "FILE a.bin BINARY\nTRACK\nTRACK AUDIO\nTRACK 05\n", ""},
        {"no_track", {{"a.bin", 4 * S}}, "FILE a.bin BINARY\n", ""},
    };
    for (const CueCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string d = scratch(std::string("cue_") + c.name);
        // Zeros are enough here, as the expected rows depend on the sizes of the files and not on
        // their content.
        for (auto &f : c.files) put(d + f.first, std::string(f.second, '\0'));
        put(d + c.cue_name, c.cue);
        // parse_cue is called without disc_open in front of it, so the tracks of the previous case
        // are cleared here.
        memset(&g_img, 0, sizeof g_img);
        int r = parse_cue((d + c.cue_name).c_str(), &g_img);
        EXPECT_EQ(c.want[0] != 0, r != 0);
        EXPECT_EQ(c.want, table(g_img));
        // The rows show file names without their folder, so the folder is checked separately.
        for (int i = 0; i < g_img.count; i++)
            EXPECT_EQ(0, strncmp(g_img.tracks[i].path, d.c_str(), d.size()))
                << "resolved in the cue's folder";
    }
}

TEST(Cue, AbsoluteNamesAreKept) {
    std::string d = scratch("cue_absolute");
    // One name has a drive letter and one only a leading backslash; neither may get the cue's
    // folder put in front. The files need not exist for their tracks to be listed.
    put(d + "game.cue", "FILE \"C:\\games\\x.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                        "FILE \\x.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
    memset(&g_img, 0, sizeof g_img);
    ASSERT_TRUE(parse_cue((d + "game.cue").c_str(), &g_img));
    EXPECT_STREQ("C:\\games\\x.bin", g_img.tracks[0].path);
    EXPECT_STREQ("\\x.bin", g_img.tracks[1].path);
}

TEST(Cue, SubfolderNamesAndSeparators) {
    std::string d = scratch("cue_sub");
    // The parent folder has to be made first, by the call above.
    scratch("cue_sub" SEP "sub");
    put(d + "sub" SEP "a.bin", std::string(3 * 2352, '\0'));
    // The sheet has a backslash on every platform, while the file on disk was created with SEP.
    put(d + "game.cue", "FILE \"sub\\a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    ASSERT_TRUE(disc_open((d + "game.cue").c_str(), &g_img));
    // A file that is not found would give length 0, so 3 proves that the name was resolved.
    EXPECT_EQ(3u, g_img.tracks[0].length) << "a Windows separator in the name finds the file";
}
