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
    // The value changes only every 142 or 143 bytes: i = 142 gives 994 / 1000 = 0 and i = 143
    // gives 1001 / 1000 = 1. These long runs let the file shrink.
    for (size_t i = 0; i < big.size(); i++) big[i] = (uint8_t)(i * 7 / 1000);
    state_put(&raw, state_tag("IMG "), big.data(), big.size());
    uint32_t frame = 1234;
    state_put(&raw, state_tag("FRAM"), &frame, 4);
    return raw;
}

// The defaults are the build and loader the tests pass to state_unpack, so packed() is accepted
// and a case that changes one argument is refused for that alone.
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
    // The first section takes 300000 bytes of data plus 8 of its own, so FRAM begins at 300008.
    // With one byte off the end, only 3 of its 4 data bytes remain.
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
    // Nothing else is changed to match, yet the wanted answer is format and not damaged, so the
    // version has to be judged before the contents.
    other_format[8] = 1; // the first format, before the song and the 3DO piece
    std::vector<uint8_t> not_state = good;
    not_state[0] = 'X';
    // Of the loader rows, "0.1.tesu" differs only in its last character and "0.1.test2" begins
    // with the whole expected name, so a comparison that stopped early would accept them.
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
    // Row 9 is the last one and a plain copy of good until this adds the byte. A row inserted
    // above it shifts the index, and an untouched good would unpack as ok.
    cases[9].file.push_back(0);
    for (const Case &c : cases) {
        // Old content gives the emptiness check below its meaning: a refusal has to clear raw, not
        // just leave it unfilled.
        raw.assign(5, 1);
        EXPECT_EQ(state_unpack(c.file.data(), c.file.size(), 0xC0FFEE11, "0.1.test", &i, &raw), c.want)
            << c.what;
        EXPECT_TRUE(raw.empty()) << c.what;
    }
}

TEST(StateFile, AnyOneByteChangedIsRefused) {
    std::vector<uint8_t> good = packed(), raw;
    StateInfo i;
    // The step tries at most 997 positions spread over the file: 5000 bytes give a step of 6 and
    // 834 tries. The + 1 keeps the step from being 0 when the file has fewer than 997 bytes.
    for (size_t at = 0; at < good.size(); at += good.size() / 997 + 1) {
        std::vector<uint8_t> f = good;
        f[at] ^= 0x10;
        StateError e = state_unpack(f.data(), f.size(), 0xC0FFEE11, "0.1.test", &i, &raw);
        // The reason depends on where the byte falls, such as the magic at byte 0 or the format at
        // byte 8, so only the refusal is checked.
        EXPECT_NE(e, StateError::ok) << "byte " << at;
        EXPECT_TRUE(raw.empty());
    }
}

TEST(StateFile, PeekReadsTheHeaderAlone) {
    std::vector<uint8_t> good = packed();
    StateInfo i;
    // Only the header's length is passed, so the answer cannot rest on the body, and no build or
    // loader is given to compare with.
    ASSERT_EQ(state_peek(good.data(), STATE_HEADER_BYTES, &i), StateError::ok);
    EXPECT_EQ(i.build_crc, 0xC0FFEE11u);
    EXPECT_EQ(i.frame, 1234u);
}

} // namespace

// ---------------------------------------------------------------- the slots as the menu shows them

namespace {

// A frame of four vertical bands of palette entries 1 to 4, with a 4 x 4 block at the top-left of
// thumbnail pixel (1, 0) half of entry 5 and half of entry 6 (left and right columns).
std::vector<uint8_t> frame_and_palette(uint8_t (*pal)[3]) {
    std::vector<uint8_t> vga(64000);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) vga[y * 320 + x] = (uint8_t)(1 + x / 80);
    for (int y = 0; y < 4; y++)
        for (int x = 4; x < 8; x++) vga[y * 320 + x] = x < 6 ? 5 : 6;
    memset(pal, 0, 256 * 3);
    const uint8_t colours[7][3] = {{0, 0, 0},    {63, 0, 0}, {0, 63, 0}, {0, 0, 63},
                                   {21, 42, 63}, {0, 0, 0},  {63, 63, 1}};
    memcpy(pal, colours, sizeof colours);
    return vga;
}

std::vector<uint8_t> state_with(const uint8_t *thumb, uint32_t build = 0xC0FFEE11) {
    std::vector<uint8_t> raw, file;
    // The picture goes in front of the other sections, which the end of the slot test relies on. A
    // null thumb leaves the section out.
    if (thumb) state_put(&raw, STATE_TAG_THUMB, thumb, STATE_THUMB_BYTES);
    std::vector<uint8_t> rest = sections();
    raw.insert(raw.end(), rest.begin(), rest.end());
    // Frame 77 differs from the 1234 inside the FRAM section, so the slot test can tell that the
    // number came from the header.
    StateInfo i = info_of(build, 77);
    EXPECT_TRUE(state_pack(&i, raw.data(), raw.size(), &file));
    return file;
}

} // namespace

TEST(StateSlots, ThePictureIsTheMeanOfEachBlockInTheShownColours) {
    uint8_t pal[256][3];
    std::vector<uint8_t> vga = frame_and_palette(pal), rgb(STATE_THUMB_BYTES);
    state_thumb(vga.data(), pal, rgb.data());
    auto at = [&](int x, int y) {
        const uint8_t *p = &rgb[(y * STATE_THUMB_W + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // The mixed pixel shows that colours are scaled before they are averaged: 8 of 16 pixels at
    // 255 mean 127.5, rounded to 128, and 8 at 4 mean 2. Columns 19 and 20 lie on either side of
    // the band edge at x = 80.
    struct {
        int x, y;
        std::vector<int> want;
    } cases[] = {
        {0, 0, {255, 0, 0}},   {19, 49, {255, 0, 0}},    {20, 0, {0, 255, 0}},
        {40, 25, {0, 0, 255}}, {79, 49, {85, 170, 255}}, // 21, 42, 63 as the presenters show them
        {1, 0, {128, 128, 2}},                           // half black, half (255, 255, 4): rounded means
        {1, 1, {255, 0, 0}},
    };
    for (const auto &c : cases) EXPECT_EQ(at(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(StateSlots, EachSlotShowsItsStateItsPictureOrWhyNot) {
    uint8_t thumb[STATE_THUMB_BYTES];
    for (size_t i = 0; i < sizeof thumb; i++) thumb[i] = (uint8_t)(i * 13);
    std::vector<uint8_t> good = state_with(thumb), older = state_with(nullptr),
                         other = state_with(thumb, 0x1234);
    std::vector<uint8_t> changed = good;
    changed[changed.size() / 2] ^= 1;
    std::vector<uint8_t> cut(good.begin(), good.end() - 10);
    // A picture is expected only from a whole file: one refused for its build still shows it,
    // while a damaged or cut one does not.
    struct {
        const char *name;
        const std::vector<uint8_t> *file;
        StateError error;
        int has_thumb;
    } cases[] = {
        {"a state with its picture", &good, StateError::ok, 1},
        {"an older state without one", &older, StateError::ok, 0},
        {"another build: whole, refused, its picture shown", &other, StateError::build, 1},
        {"one byte changed", &changed, StateError::damaged, 0},
        {"cut short", &cut, StateError::short_file, 0},
        {"an empty slot", nullptr, StateError::missing, 0},
    };
    for (const auto &c : cases) {
        StateSlotView v;
        // The fill exposes a field that state_slot_view leaves unset: has_thumb would then be
        // nonzero where 0 is wanted.
        memset(&v, 0xAA, sizeof v);
        state_slot_view(c.file ? c.file->data() : nullptr, c.file ? c.file->size() : 0, 0xC0FFEE11,
                        "0.1.test", &v);
        EXPECT_EQ(v.error, c.error) << c.name;
        EXPECT_EQ(v.has_thumb, c.has_thumb) << c.name;
        if (c.has_thumb) {
            EXPECT_EQ(memcmp(v.thumb, thumb, sizeof thumb), 0) << c.name;
        }
        if (c.error == StateError::ok) {
            EXPECT_EQ(v.info.frame, 77u) << c.name;
        }
    }
    // The picture section is no part of what a load reads: the state unpacks as before.
    std::vector<uint8_t> raw;
    StateInfo i;
    ASSERT_EQ(state_unpack(good.data(), good.size(), 0xC0FFEE11, "0.1.test", &i, &raw), StateError::ok);
    size_t at = 0, n;
    uint32_t tag;
    const uint8_t *d;
    // Unpacking keeps the picture in raw ahead of IMG, so a reader has to pick sections by tag and
    // not by position.
    ASSERT_TRUE(state_next(raw.data(), raw.size(), &at, &tag, &d, &n));
    EXPECT_EQ(tag, STATE_TAG_THUMB);
}
