// The virtual CD path mapping, the command line and the sound-card file repair.
#include "loader/loader_win32.h"
#include "tests/common/testlog.h"
#include <gtest/gtest.h>
#include <string.h>
#include <string>

namespace {

// map_path depends on the globals g_cd_dir and g_cd_letter, so the test sets both before calling
// it.
TEST(MapPath, RedirectsOnlyTheCdLetter) {
    strcpy(g_cd_dir, "C:\\zn\\cd");
    g_cd_letter = 'Q';
    struct Case {
        // The drive letter matches in either case, and its two characters "Q:" are replaced by
        // g_cd_dir. The rest is appended with its case unchanged, and a lone "Q" has no colon and
        // stays as it is.
        const char *in, *out;
    } cases[] = {
        {"Q:\\GAME\\FILE.DAT", "C:\\zn\\cd\\GAME\\FILE.DAT"},
        {"q:\\game\\file.dat", "C:\\zn\\cd\\game\\file.dat"},
        {"Q:FILE.DAT", "C:\\zn\\cdFILE.DAT"}, // joined without a separator
        {"R:\\FILE.DAT", "R:\\FILE.DAT"},
        {"FILE.DAT", "FILE.DAT"},
        {"Q", "Q"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char buf[260];
        EXPECT_STREQ(map_path(c.in, buf), c.out) << c.in;
    }
    char buf[260];
    EXPECT_EQ(map_path(NULL, buf), nullptr);
    g_cd_letter = 'D';
    EXPECT_STREQ(map_path("d:\\X", buf), "C:\\zn\\cd\\X");
    EXPECT_STREQ(map_path("Q:\\X", buf), "Q:\\X");
    // An empty folder turns the mapping off even for the right letter; otherwise "D:\X" would
    // become "\X".
    g_cd_dir[0] = 0;
    EXPECT_STREQ(map_path("D:\\X", buf), "D:\\X");
    g_cd_letter = 'Q';
}

TEST(Args, SetupAndGameArguments) {
    struct Case {
        std::vector<const char *> argv;
        int setup;
        // The argument after --setup becomes src unless it starts with a dash, as "-fast" does.
        // What remains after the program name goes to the user string, each argument followed by a
        // space.
        const char *src, *user;
    } cases[] = {
        {{"zndrx.exe"}, 0, NULL, ""},
        {{"zndrx.exe", "quit", "seconds=5"}, 0, NULL, "quit seconds=5 "},
        {{"zndrx.exe", "--setup"}, 1, NULL, ""},
        {{"zndrx.exe", "--SETUP", "D:\\game.cue", "x"}, 1, "D:\\game.cue", "x "},
        {{"zndrx.exe", "--setup", "-fast"}, 1, NULL, "-fast "},
    };
    for (const Case &c : cases) {
        int setup;
        const char *src;
        // setup and src are uninitialised here, so args_parse must write both even without
        // --setup. It must also start the user string afresh, or arguments of the previous case
        // would show up in this one.
        args_parse((int)c.argv.size(), (char **)c.argv.data(), &setup, &src);
        EXPECT_EQ(setup, c.setup);
        // EXPECT_STREQ treats NULL as equal only to NULL, so an empty src would fail where none is
        // expected.
        EXPECT_STREQ(src, c.src);
        EXPECT_STREQ(user_args(), c.user);
    }
    // A long command line is cut at 511 characters.
    std::string big(600, 'a');
    const char *argv[] = {"zndrx.exe", big.c_str()};
    int setup;
    const char *src;
    args_parse(2, (char **)argv, &setup, &src);
    EXPECT_EQ(strlen(user_args()), 511u);
}

std::string slurp(const char *name) {
    std::string s;
    FILE *f = fopen(name, "rb");
    if (!f) return "<none>";
    // An int keeps the byte 0xFF distinct from EOF.
    int c;
    while ((c = fgetc(f)) != EOF) s.push_back((char)c);
    fclose(f);
    return s;
}
// An empty string still creates a file of 0 bytes, which the "cut to nothing" case needs.
void spit(const char *name, const std::string &s) {
    FILE *f = fopen(name, "wb");
    fwrite(s.data(), 1, s.size(), f);
    fclose(f);
}

TEST(ResourceCfg, Cases) {
    // The length is given because the literal holds zero bytes: without it the string would end
    // after 04 DC.
    const std::string card("\x04\xDC\x00\x07\x01\x04\xDC\x00\x07\x01", 10);
    // The card takes bytes 1 to 10, after one leading byte, so a file needs at least 11 bytes and
    // the 10-byte default is one short. Only an all-zero card is replaced; the bytes around it
    // must survive.
    const std::string set = std::string("A") + "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A" + "TAIL";
    const std::string zeroed = std::string("B") + std::string(10, '\0') + "TAIL";
    struct Case {
        const char *what;
        const char *resource, *deflt; // NULL = file absent
        std::string res_bytes, def_bytes;
        std::string expect_resource;
        const char *line; // NULL = no line
    } cases[] = {
        {"already set", "R", NULL, set, "", set, NULL},
        {"zeroed", "R", NULL, zeroed, "", "B" + card + "TAIL", "RESOURCE.CFG: sound card set (was none)"},
        {"missing, default set", NULL, "D", "", set, set, "RESOURCE.CFG: sound card set (was missing)"},
        {"missing, default zeroed", NULL, "D", "", zeroed, "B" + card + "TAIL",
         "RESOURCE.CFG: sound card set (was missing)"},
        {"10-byte default", NULL, "D", "", std::string(10, '\0'), "<none>",
         "RESOURCE.CFG/DEFAULT.CFG missing or too short"},
        {"neither", NULL, NULL, "", "", "<none>", "RESOURCE.CFG/DEFAULT.CFG missing or too short"},
        // A file cut short (0 bytes, or less than the card) is made again from DEFAULT.CFG.
        {"cut to nothing", "R", "D", "", set, set,
         "RESOURCE.CFG: 0 bytes, too short: made again from DEFAULT.CFG"},
        {"cut short", "R", "D", "A\x01\x02", zeroed, "B" + card + "TAIL",
         "RESOURCE.CFG: 3 bytes, too short: made again from DEFAULT.CFG"},
        {"cut, no default", "R", NULL, "A\x01\x02", "", "A\x01\x02",
         "RESOURCE.CFG/DEFAULT.CFG missing or too short"},
    };
    for (const Case &c : cases) {
        // Cases whose names start with neither a nor z share the folder cfg_m, so both files are
        // deleted before each case writes its own.
        temp_cwd(c.what[0] == 'a' ? "cfg_a" : c.what[0] == 'z' ? "cfg_z" : "cfg_m");
        DeleteFileA("RESOURCE.CFG");
        DeleteFileA("DEFAULT.CFG");
        if (c.resource) spit("RESOURCE.CFG", c.res_bytes);
        if (c.deflt) spit("DEFAULT.CFG", c.def_bytes);
        LogCapture log;
        resource_cfg_repair();
        EXPECT_EQ(slurp("RESOURCE.CFG"), c.expect_resource) << c.what;
        // Whether the repair succeeds or gives up, no partial file may stay behind.
        EXPECT_EQ(slurp("RESOURCE.CFG.part"), "<none>") << c.what;
        std::string t = log.text();
        if (c.line)
            EXPECT_NE(t.find(c.line), std::string::npos) << c.what << ": " << t;
        else
            EXPECT_EQ(t, "") << c.what;
    }
}

} // namespace
