// The bytes of a frame's deterministic events: what is written comes back in order (points far
// apart, many keys at one point, clock steps either way, large tick counts), an empty event is
// not written, and bytes cut short or forged give no event instead of one read past the end.
#include "machine/determ.h"
#include <gtest/gtest.h>
#include <string.h>

namespace {

// The key count comes from strlen, so the keys can't hold a zero byte, and memcpy has no bound:
// pass at most DET_KEYS_MAX of them.
DetEvent ev(uint32_t point, uint32_t ticks, const char *keys, int64_t clock) {
    DetEvent e = {};
    e.point = point;
    e.ticks = ticks;
    e.nkeys = (uint32_t)strlen(keys);
    memcpy(e.keys, keys, e.nkeys);
    e.clock = clock;
    return e;
}

// Starts its own last at 0, as the writers here do, and reads until det_next refuses. The caller's
// at is then the offset where reading stopped.
std::vector<DetEvent> read_all(const std::vector<uint8_t> &b, size_t *at) {
    std::vector<DetEvent> out;
    uint32_t last = 0;
    DetEvent e;
    *at = 0;
    while (det_next(b.data(), b.size(), at, &last, &e)) out.push_back(e);
    return out;
}

TEST(DetEvents, RoundTripInOrder) {
    // The step from point 3 to 3000000000 is 2999999997, more than a signed 32-bit integer holds.
    std::vector<DetEvent> want = {ev(1, 1, "", 0), ev(2, 0, "\xe0\x48", 0), ev(3, 0, "", 10000),
                                  ev(3000000000u, 26, "\x01\x81", -1),
                                  ev(3000000007u, 0, "", (int64_t)1 << 40)};
    DetEvent many = ev(4000000000u, 3, "", 0);
    // Filled by hand up to the limit, since ev takes its count from a string.
    many.nkeys = DET_KEYS_MAX;
    for (int i = 0; i < DET_KEYS_MAX; i++) many.keys[i] = (uint8_t)(255 - i);
    want.push_back(many);
    std::vector<uint8_t> b;
    uint32_t last = 0;
    for (const DetEvent &e : want) det_put(&b, &last, &e);
    size_t at;
    std::vector<DetEvent> got = read_all(b, &at);
    // Tells a stop at the end of the bytes from a stop at a refused event.
    EXPECT_EQ(at, b.size());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].point, want[i].point);
        EXPECT_EQ(got[i].ticks, want[i].ticks);
        EXPECT_EQ(got[i].clock, want[i].clock);
        // Must stop the test on a mismatch, because the count bounds the memcmp below.
        ASSERT_EQ(got[i].nkeys, want[i].nkeys);
        EXPECT_EQ(memcmp(got[i].keys, want[i].keys, want[i].nkeys), 0);
    }
}

TEST(DetEvents, NothingHappenedIsNotWritten) {
    std::vector<uint8_t> b;
    // Neither 0 nor the event's point, so a changed last would show.
    uint32_t last = 5;
    DetEvent e = ev(9, 0, "", 0);
    det_put(&b, &last, &e);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(last, 5u);
}

TEST(DetEvents, CutOrForgedBytesGiveNoEvent) {
    std::vector<uint8_t> b;
    uint32_t last = 0;
    DetEvent e = ev(7, 2, "\x1e\x9e", 123456);
    det_put(&b, &last, &e);
    // Tries every proper prefix, the empty one included; at must stay 0 even when some fields were
    // complete.
    for (size_t n = 0; n < b.size(); n++) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> cut(b.begin(), b.begin() + n);
        size_t at;
        EXPECT_TRUE(read_all(cut, &at).empty());
        EXPECT_EQ(at, 0u);
    }
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"nothing in it", {1, 0}},
        {"unknown kind", {1, 8}},
        {"no ticks", {1, 1, 0}},
        {"no keys", {1, 2, 0}},
        {"more keys than a point holds", {1, 2, 0x81, 0x02}},
        {"a varint past 64 bits", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        size_t at;
        EXPECT_TRUE(read_all(c.bytes, &at).empty());
    }
}

TEST(DetEvents, PointsBeyondThirtyTwoBitsAreRefused) {
    std::vector<uint8_t> b;
    uint32_t last = 0;
    DetEvent e = ev(UINT32_MAX, 1, "", 0);
    det_put(&b, &last, &e);
    // Written by hand as step, kind and ticks, because a DetEvent's point can't exceed UINT32_MAX.
    // The step of 1 from 4294967295 would wrap to 0 in 32 bits, so only the first event may come
    // back.
    det_put_var(&b, 1); // one point further than a frame can count
    b.push_back(1);
    det_put_var(&b, 1);
    size_t at;
    EXPECT_EQ(read_all(b, &at).size(), 1u);
}

} // namespace
