// CloneCD descriptors and the INI reader behind them.
#include <string.h>

#include <gtest/gtest.h>

#include "ini_cases.h"
#include "support.h"

// Checks the INI lookups on text in memory, then CloneCD parsing through disc_open on a .ccd file
// and the .img of the same base name beside it. Opened images land in the shared g_img, and
// table() turns its tracks into text that is compared with the expected rows.
static DiscImage g_img;

TEST(Ini, AnswersLikeTheProfileFunctions) {
    for (const IniCase &c : k_ini_cases) {
        SCOPED_TRACE(c.name);
        size_t n = strlen(c.text);
        EXPECT_EQ(c.want_int, ini_get_int(c.text, n, c.section, c.key, c.def));
        char out[64];
        // The return value is the length of the text stored, without the terminator; 64 bytes
        // leave room for it.
        EXPECT_EQ(strlen(c.want_str), ini_get_string(c.text, n, c.section, c.key, "dflt", out, sizeof out));
        EXPECT_STREQ(c.want_str, out);
    }
}

TEST(Ini, StringsAreCutToTheBuffer) {
    const char *t = "[s]\nk=abcdef\nq='abcdef'\n";
    char out[4];
    EXPECT_EQ(3u, ini_get_string(t, strlen(t), "s", "k", "", out, sizeof out));
    EXPECT_STREQ("abc", out);
    EXPECT_EQ(3u, ini_get_string(t, strlen(t), "s", "q", "", out, sizeof out));
    EXPECT_STREQ("abc", out);
    char seven[7]; // room for the six characters: the closing quote goes
    EXPECT_EQ(5u, ini_get_string(t, strlen(t), "s", "q", "", seven, sizeof seven));
    EXPECT_STREQ("abcde", seven) << "the profile functions drop the last character copied here too";
    EXPECT_EQ(2u, ini_get_string(t, strlen(t), "s", "none", "xy   ", out, sizeof out));
    EXPECT_STREQ("xy", out) << "the default loses trailing spaces";
}

TEST(Ccd, Tracks) {
    // INDEX 1 counts sectors from the start of the image: 2000 gives byte 2000 * 2352 = 4704000,
    // and 2500 - 2000 leaves 500 sectors. A start past the end keeps its offset and gets length 0.
    // A track without INDEX 1 starts at 0, and a negative MODE yields no track.
    struct {
        const char *name;
        const char *ccd;
        // The content matters for MODE=2: sectors from raw_sectors put the user data at byte 24,
        // while zeros of the same size give 16.
        std::vector<uint8_t> img;
        // An empty string means that disc_open must refuse the file with a message naming the
        // .ccd.
        const char *want;
    } cases[] = {
        {"data_and_audio",
         "[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 1=2000\n",
         std::vector<uint8_t>(2500 * 2352),
         "1 data 0 0 2352 16 2000 0 g.img\n2 audio 0 4704000 2352 16 500 0 g.img\n"},
        {"mode2_probed", "[TRACK 1]\nMODE=2\nINDEX 1=0\n", raw_sectors(2, 3),
         "1 data 0 0 2352 24 3 0 g.img\n"},
        {"mode2_without_sync", "[TRACK 1]\nMODE=2\nINDEX 1=0\n", std::vector<uint8_t>(3 * 2352),
         "1 data 0 0 2352 16 3 0 g.img\n"},
        {"gap_in_numbers", "[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 3]\nMODE=0\nINDEX 1=2\n", raw_sectors(1, 4),
         "1 data 0 0 2352 16 2 0 g.img\n3 audio 0 4704 2352 16 2 0 g.img\n"},
        {"negative_mode_skips", "[TRACK 1]\nMODE=-2\n[TRACK 2]\nMODE=0\n", std::vector<uint8_t>(2352),
         "2 audio 0 0 2352 16 1 0 g.img\n"},
        {"index_past_end", "[TRACK 1]\nMODE=0\nINDEX 1=4294967295\n", std::vector<uint8_t>(2352),
         "1 audio 0 10101763077840 2352 16 0 0 g.img\n"},
        {"no_tracks", "[CloneCD]\nVersion=3\n", std::vector<uint8_t>(2352), ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string d = scratch(std::string("ccd_") + c.name);
        put(d + "g.ccd", c.ccd);
        put(d + "g.img", c.img);
        int r = disc_open((d + "g.ccd").c_str(), &g_img);
        EXPECT_EQ(c.want[0] != 0, r != 0);
        EXPECT_EQ(c.want, table(g_img));
        if (!c.want[0]) {
            EXPECT_EQ("unrecognised image format: " + d + "g.ccd", std::string(g_img.error));
        }
    }
}

TEST(Ccd, MissingImage) {
    std::string d = scratch("ccd_missing");
    // The descriptor holds a usable track, so the error has to name the absent g.img, not the
    // .ccd.
    put(d + "g.ccd", "[TRACK 1]\nMODE=1\n");
    EXPECT_EQ(0, disc_open((d + "g.ccd").c_str(), &g_img));
    EXPECT_EQ("cannot open " + d + "g.img", std::string(g_img.error));
}
