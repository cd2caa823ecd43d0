// The settings' text written whole: keys set in their section, everything else as it was.
#include "base/ini_text.h"
#include <gtest/gtest.h>

// Runs ini_with_keys over a table of old texts, each with the same three keys, and compares the
// whole returned text, so a lost line or a changed line ending fails the case.
TEST(IniText, KeysSetInTheirSectionAndEverythingElseKept) {
    // Keys missing from the section are expected in this order.
    const std::vector<IniKey> keys = {{"filtro", "2"}, {"vsync", "0"}, {"language", "it"}};
    struct Case {
        const char *what, *old, *want;
    };
    const Case cases[] = {
        {"empty file", "", "[zndrx]\r\nfiltro=2\r\nvsync=0\r\nlanguage=it\r\n"},
        {"values replaced in place, an unknown key and a comment kept",
         "[zndrx]\r\nvsync=1\r\n; mine\r\nmy_key=7\r\nFILTRO = 0\r\nlanguage=en\r\n",
         "[zndrx]\r\nvsync=0\r\n; mine\r\nmy_key=7\r\nfiltro=2\r\nlanguage=it\r\n"},
        {"other sections before and after kept, missing keys at the section's end",
         "[other]\r\nvsync=5\r\n\r\n[ZNDRX]\r\nfiltro=1\r\n\r\n[last]\r\nx=y\r\n",
         "[other]\r\nvsync=5\r\n\r\n[ZNDRX]\r\nfiltro=2\r\nvsync=0\r\nlanguage=it\r\n\r\n[last]\r\nx=y\r\n"},
        {"no section yet, a last line without its end", "[other]\nkey=1",
         "[other]\nkey=1\r\n[zndrx]\r\nfiltro=2\r\nvsync=0\r\nlanguage=it\r\n"},
        {"a key twice: the first one is the one read and set",
         "[zndrx]\r\nfiltro=1\r\nfiltro=3\r\nvsync=0\r\nlanguage=it\r\n",
         "[zndrx]\r\nfiltro=2\r\nfiltro=3\r\nvsync=0\r\nlanguage=it\r\n"},
    };
    // The section is asked for in lower case, yet [ZNDRX] must match and keep its spelling, while
    // "FILTRO = 0" comes back as "filtro=2", spelled as in the list.
    for (const Case &c : cases) EXPECT_EQ(ini_with_keys(c.old, "zndrx", keys), c.want) << c.what;
}
