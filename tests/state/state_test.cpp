// The save-state file: a packed state unpacks to the same sections; a state of another build or
// format version, a file cut short at any point, any one byte changed and a file that is no
// state are each refused with their own reason and give no sections.
#include "state/state.h"
#include <gtest/gtest.h>
#include <string.h>

namespace {

StateInfo info_of(uint32_t build, uint32_t frame) {
    StateInfo i = {};
    i.format = STATE_FORMAT;
    strcpy(i.loader, "0.1.test");
    i.build_crc = build;
    i.frame = frame;
    i.time = 1700000000;
    return i;
}

// Two sections as a state holds them: a large, compressible one and a small one.
std::vector<uint8_t> sections(void) {
    std::vector<uint8_t> raw, big(300000);
    for (size_t i = 0; i < big.size(); i++) big[i] = (uint8_t)(i * 7 / 1000);
    state_put(&raw, state_tag("IMG "), big.data(), big.size());
    uint32_t frame = 1234;
    state_put(&raw, state_tag("FRAM"), &frame, 4);
    return raw;
}

std::vector<uint8_t> packed(uint32_t build = 0xC0FFEE11, const char *loader = "0.1.test") {
    std::vector<uint8_t> raw = sections(), file;
    StateInfo i = info_of(build, 1234);
    strcpy(i.loader, loader);
    EXPECT_TRUE(state_pack(&i, raw.data(), raw.size(), &file));
    return file;
}

TEST(StateFile, RoundTripKeepsSectionsAndHeader) {
    std::vector<uint8_t> file = packed(), raw;
    EXPECT_LT(file.size(), 20000u); // zlib made something of the 300,000 bytes
    StateInfo i;
    ASSERT_EQ(state_unpack(file.data(), file.size(), 0xC0FFEE11, "0.1.test", &i, &raw), StateError::ok);
    EXPECT_EQ(raw, sections());
    EXPECT_EQ(i.frame, 1234u);
    EXPECT_EQ(i.time, 1700000000);
    EXPECT_STREQ(i.loader, "0.1.test");
    size_t at = 0, n;
    uint32_t tag;
    const uint8_t *d;
    ASSERT_TRUE(state_next(raw.data(), raw.size(), &at, &tag, &d, &n));
    EXPECT_EQ(tag, state_tag("IMG "));
    EXPECT_EQ(n, 300000u);
    ASSERT_TRUE(state_next(raw.data(), raw.size(), &at, &tag, &d, &n));
    EXPECT_EQ(tag, state_tag("FRAM"));
    EXPECT_FALSE(state_next(raw.data(), raw.size(), &at, &tag, &d, &n));
    EXPECT_FALSE(state_next(raw.data(), raw.size() - 1, &(at = 300008), &tag, &d, &n)); // a cut section
}

TEST(StateFile, RefusalsEachWithTheirReason) {
    std::vector<uint8_t> good = packed(), raw;
    StateInfo i;
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        StateError want;
    };
    std::vector<uint8_t> other_format = good;
    other_format[8] = 1; // the first format, before the song and the 3DO piece
    std::vector<uint8_t> not_state = good;
    not_state[0] = 'X';
    Case cases[] = {
        {"another build", packed(0x12345678), StateError::build},
        {"another loader", packed(0xC0FFEE11, "0.1.tesu"), StateError::loader},
        {"a longer loader name", packed(0xC0FFEE11, "0.1.test2"), StateError::loader},
        {"another format version", other_format, StateError::format},
        {"no magic", not_state, StateError::not_a_state},
        {"empty", {}, StateError::short_file},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 40), StateError::short_file},
        {"body cut", std::vector<uint8_t>(good.begin(), good.end() - 100), StateError::short_file},
        {"crc cut", std::vector<uint8_t>(good.begin(), good.end() - 1), StateError::short_file},
        {"a byte more", good, StateError::damaged},
    };
    cases[9].file.push_back(0);
    for (const Case &c : cases) {
        raw.assign(5, 1);
        EXPECT_EQ(state_unpack(c.file.data(), c.file.size(), 0xC0FFEE11, "0.1.test", &i, &raw), c.want)
            << c.what;
        EXPECT_TRUE(raw.empty()) << c.what;
    }
}

TEST(StateFile, AnyOneByteChangedIsRefused) {
    std::vector<uint8_t> good = packed(), raw;
    StateInfo i;
    for (size_t at = 0; at < good.size(); at += good.size() / 997 + 1) {
        std::vector<uint8_t> f = good;
        f[at] ^= 0x10;
        StateError e = state_unpack(f.data(), f.size(), 0xC0FFEE11, "0.1.test", &i, &raw);
        EXPECT_NE(e, StateError::ok) << "byte " << at;
        EXPECT_TRUE(raw.empty());
    }
}

TEST(StateFile, PeekReadsTheHeaderAlone) {
    std::vector<uint8_t> good = packed();
    StateInfo i;
    ASSERT_EQ(state_peek(good.data(), STATE_HEADER_BYTES, &i), StateError::ok);
    EXPECT_EQ(i.build_crc, 0xC0FFEE11u);
    EXPECT_EQ(i.frame, 1234u);
}

} // namespace
