// The ZDRX_* switches: one row per switch with its name, meaning and unset state; each read asks
// the environment again, so setting and clearing a switch counts at once; numbers are read as
// atol reads them.
#include "base/switches.h"
#include <gtest/gtest.h>
#include <set>
#include <stdlib.h>
#include <string>

namespace {

// Sets (value non-null) or removes the variable, as a test or a parent process would.
void set_env(const char *name, const char *value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : ""); // an empty value removes it
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

} // namespace

TEST(Switches, EveryRowNamesOneSwitch) {
    std::set<std::string> names;
    for (int i = 0; i < (int)Sw::COUNT; i++) {
        const SwitchInfo &s = switch_info((Sw)i);
        EXPECT_EQ(std::string(s.name).rfind("ZDRX_", 0), 0u) << s.name;
        EXPECT_TRUE(s.meaning && *s.meaning) << s.name;
        EXPECT_TRUE(s.unset && *s.unset) << s.name;
        EXPECT_TRUE(names.insert(s.name).second) << s.name << " twice";
    }
    EXPECT_STREQ(switch_info(Sw::SETUP_ONLY).name, "ZDRX_SETUP_ONLY");
    EXPECT_STREQ(switch_info(Sw::FAKEPAD).name, "ZDRX_FAKEPAD");
}

TEST(Switches, ReadsFollowTheEnvironment) {
    set_env("ZDRX_GDI", nullptr);
    EXPECT_EQ(switch_on(Sw::GDI), 0);
    EXPECT_EQ(switch_text(Sw::GDI), nullptr);
    set_env("ZDRX_GDI", "1");
    EXPECT_EQ(switch_on(Sw::GDI), 1);
    EXPECT_STREQ(switch_text(Sw::GDI), "1");
    EXPECT_EQ(switch_given(Sw::GDI), 1);
    set_env("ZDRX_GDI", nullptr);
    EXPECT_EQ(switch_on(Sw::GDI), 0); // cleared while running: the next read sees it
}

TEST(Switches, NumbersReadAsAtolReadsThem) {
    struct Case {
        const char *value;
        long want;
    };
    const Case cases[] = {{"70", 70}, {"010", 10}, {"12abc", 12}, {"-3", -3}, {"x", 0}, {nullptr, 99}};
    for (const Case &c : cases) {
        set_env("ZDRX_SHOT", c.value);
        EXPECT_EQ(switch_long(Sw::SHOT, 99), c.want) << (c.value ? c.value : "(unset)");
    }
    set_env("ZDRX_SHOT", nullptr);
}

#ifndef _WIN32
// An empty value is "set" (switch_on) but gives nothing (switch_given): the CD dump and the
// present list need a file name. Windows' C runtime cannot hold an empty variable.
TEST(Switches, EmptyValueIsSetButNotGiven) {
    set_env("ZDRX_CDDUMP", "");
    EXPECT_EQ(switch_on(Sw::CDDUMP), 1);
    EXPECT_EQ(switch_given(Sw::CDDUMP), 0);
    set_env("ZDRX_CDDUMP", nullptr);
}
#endif
