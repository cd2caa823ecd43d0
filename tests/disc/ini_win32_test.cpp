// The INI reader against the real Windows profile functions on the same files (Win32 build only).
#include <windows.h>

#include <string.h>

#include <random>

#include <gtest/gtest.h>

#include "ini_cases.h"
#include "support.h"

// The same text goes to two readers: Windows' profile functions read it from a file, ini_get_int()
// and ini_get_string() from memory, and their answers must match. compare() does this for every
// lookup, first for the shared table of cases and then for 1000 generated texts. No expected
// values are written down; Windows' answer is the reference.
struct Lookup {
    const char *section, *key;
};
static const Lookup k_lookups[] = {
    {"TRACK 1", "MODE"}, {"track 2", "index 1"}, {"TRACK 1", "INDEX 1"}, {"x", "MODE"}};

static void compare(const std::string &path, const std::string &text, const std::string &what) {
    put(path, text);
    for (const Lookup &l : k_lookups) {
        SCOPED_TRACE(what + " [" + l.section + "] " + l.key);
        // Two different defaults tell a missing key, whose answer changes with the default, from a
        // key that really holds -1 or 7.
        EXPECT_EQ(GetPrivateProfileIntA(l.section, l.key, -1, path.c_str()),
                  ini_get_int(text.data(), text.size(), l.section, l.key, -1));
        EXPECT_EQ(GetPrivateProfileIntA(l.section, l.key, 7, path.c_str()),
                  ini_get_int(text.data(), text.size(), l.section, l.key, 7));
        // The small sizes force truncation, where both the returned length and the cut text have
        // to agree. The default's trailing blank checks that it is stripped alike on both sides.
        for (size_t size : {64u, 4u, 2u}) {
            char a[64] = "", b[64] = "";
            DWORD ra = GetPrivateProfileStringA(l.section, l.key, "dflt ", a, (DWORD)size, path.c_str());
            size_t rb = ini_get_string(text.data(), text.size(), l.section, l.key, "dflt ", b, size);
            EXPECT_EQ(ra, rb) << size;
            EXPECT_STREQ(a, b) << size;
        }
    }
}

TEST(IniWin32, TableCasesMatchTheProfileFunctions) {
    std::string d = scratch("ini_win32_table");
    for (const IniCase &c : k_ini_cases) compare(d + c.name + ".ini", c.text, c.name);
}

// Random texts made of the pieces that matter: brackets, equals signs, blanks, line ends, quotes,
// signs, digits and the names asked for.
TEST(IniWin32, RandomTextsMatchTheProfileFunctions) {
    std::string d = scratch("ini_win32_random");
    static const char *const pieces[] = {
        "[",       "]",       "=",       " ",       "\t",    "\r\n", "\n", "\r",         "'",    "\"",
        "-",       "+",       "0",       "1",       "2",     "9",    "42", "4294967296", "MODE", "mode",
        "INDEX 1", "index 1", "TRACK 1", "track 2", "TRACK", ";",    "x",  "\x1a",       "\v",   "\f"};
    // A fixed seed gives the same texts on every run, so the number in a failure's trace
    // identifies the text.
    std::mt19937 rnd(777);
    for (int i = 0; i < 1000; i++) {
        std::string text;
        int n = 1 + (int)(rnd() % 40);
        for (int k = 0; k < n; k++) {
            // About one step in five adds a section header and another fifth a key with its equals
            // sign (a quarter of the remaining four fifths). Without this bias the lookups would
            // rarely find anything.
            if (rnd() % 5 == 0)
                text += "\n[" + std::string(rnd() % 2 ? "TRACK 1" : "track 2") + "]\n";
            else if (rnd() % 4 == 0)
                text += std::string(rnd() % 2 ? "MODE" : "INDEX 1") + "=";
            else
                text += pieces[rnd() % (sizeof pieces / sizeof pieces[0])];
        }
        compare(d + "r" + std::to_string(i) + ".ini", text, "random " + std::to_string(i));
    }
}
