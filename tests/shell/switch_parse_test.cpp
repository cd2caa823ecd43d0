// The switch list parsers: what each list form yields, and where a malformed list stops.
#include "shell/switch_parse.h"
#include <gtest/gtest.h>
#include <string>

namespace {

std::string fv(const FrameVal *v, int n, int with_a) {
    std::string s;
    char t[64];
    for (int i = 0; i < n; i++) {
        if (with_a)
            snprintf(t, sizeof t, "%s%ld:%x:%x", i ? "," : "", v[i].f, v[i].a, v[i].v);
        else
            snprintf(t, sizeof t, "%s%ld:%x", i ? "," : "", v[i].f, v[i].v);
        s += t;
    }
    return s;
}

TEST(SwitchParse, FramesAndAddresses) {
    long f[4];
    EXPECT_EQ(parse_frames("100,150", f, 4), 2);
    EXPECT_EQ(f[1], 150);
    EXPECT_EQ(parse_frames("100,0,150", f, 4), 1); // a 0 ends the list
    EXPECT_EQ(parse_frames("100,x,150", f, 4), 1);
    EXPECT_EQ(parse_frames("1,2,3,4,5", f, 4), 4);
    EXPECT_EQ(parse_frames(nullptr, f, 4), 0);
    uint32_t a[3];
    EXPECT_EQ(parse_hex_list("2ff001,60000000", a, 3), 2);
    EXPECT_EQ(a[0], 0x2ff001u);
    EXPECT_EQ(a[1], 0x60000000u);
    EXPECT_EQ(parse_hex_list("10,zz,20", a, 3), 1);
    EXPECT_EQ(parse_hex_list("", a, 3), 0);
}

TEST(SwitchParse, FrameValueLists) {
    struct Case {
        const char *in;
        int n;
        const char *out;
    } cases[] = {
        {"100:1e,150:2c", 2, "100:1e,150:2c"},
        {"100:e0,100:1d", 2, "100:e0,100:1d"},
        {"100:1e,150", 1, "100:1e"},    // no colon: stops
        {"100:,150:2c", 0, ""},         // no value: stops
        {"100:1e;150:2c", 1, "100:1e"}, // not a comma: the list ends
    };
    for (const Case &c : cases) {
        FrameVal v[8];
        int n = parse_frame_hex(c.in, v, 8);
        EXPECT_EQ(n, c.n) << c.in;
        EXPECT_EQ(fv(v, n, 0), c.out) << c.in;
    }
    FrameVal v[2];
    EXPECT_EQ(parse_frame_hex("1:1,2:2,3:3", v, 2), 2); // at most max
}

TEST(SwitchParse, Pokes) {
    FrameVal v[4];
    int n = parse_pokes("50:2ff000:beef,60:50000000:1", v, 4);
    EXPECT_EQ(fv(v, n, 1), "50:2ff000:beef,60:50000000:1");
    n = parse_pokes("50:2ff000:beef,60:50000000,70:1:2", v, 4); // an entry without its second colon
    EXPECT_EQ(fv(v, n, 1), "50:2ff000:beef");
    EXPECT_EQ(parse_pokes("50::1", v, 4), 0);
}

} // namespace
