// The replay file: what is recorded (the header, the game's words, the start state of a replay
// from a moment, the frames with their events and CRC-32s, the unfinished last frame) reads back
// the same; a file as the first loader wrote it (format 1, nothing at offset 96) still reads; a
// replay of another build or format version, a start that does not match its state, a file cut
// short at any point, any one byte changed and a file that is no replay are each refused with
// their own reason.
#include "replay/replay.h"
#include "base/bytes.h"
#include "base/crc32.h"
#include "machine/determ.h"
#include <gtest/gtest.h>
#include <string.h>

namespace {

constexpr uint32_t BUILD = 0xE656242B;

ReplayInfo info_of(uint32_t build) {
    ReplayInfo i = {};
    i.format = REPLAY_FORMAT;
    strcpy(i.loader, "0.1.test");
    i.build_crc = build;
    i.start = ReplayStart::power_on;
    i.clock_ms = 0xFFFFF000u;
    i.clock_ft = 0x01DA000012345678ull;
    i.clock_qpc = 0x123456789ll;
    i.clock_qpf = 10000000;
    i.time = 1700000000;
    strcpy(i.args, "seconds=60 ");
    return i;
}

// Frame k's events: a key at point k, a tick at point 2k, and nothing at all in every tenth.
std::vector<uint8_t> events_of(uint32_t k) {
    std::vector<uint8_t> ev;
    if (k % 10 == 0) return ev;
    uint32_t last = 0;
    DetEvent e = {};
    e.point = k, e.nkeys = 1, e.keys[0] = (uint8_t)k;
    det_put(&ev, &last, &e);
    e = {};
    e.point = 2 * k, e.ticks = 1, e.clock = 10000;
    det_put(&ev, &last, &e);
    return ev;
}

// A start state's stand-in: bytes no frame or header holds.
std::vector<uint8_t> state_bytes(void) {
    std::vector<uint8_t> st(3000);
    for (size_t k = 0; k < st.size(); k++) st[k] = (uint8_t)(k * 7 + 3);
    return st;
}

std::vector<uint8_t> recorded(uint32_t frames, uint32_t build = BUILD,
                              ReplayStart start = ReplayStart::power_on) {
    std::vector<uint8_t> out, st = state_bytes();
    ReplayInfo i = info_of(build);
    i.start = start;
    i.state = st.data(), i.state_n = st.size();
    replay_begin(&out, &i);
    for (uint32_t k = 1; k <= frames; k++) {
        std::vector<uint8_t> ev = events_of(k);
        ReplayFrame f = {3 * k, ev.data(), ev.size(), 0xA0000000u + k, 0xB0000000u + k};
        replay_add_frame(&out, &f);
    }
    std::vector<uint8_t> tail;
    uint32_t last = 0;
    DetEvent e = {};
    e.point = 1, e.clock = 10000; // a clock step at the first point after the last frame
    det_put(&tail, &last, &e);
    return replay_file(out, frames, tail.data(), tail.size());
}

ReplayError open(const std::vector<uint8_t> &f, ReplayInfo *i, size_t *at) {
    return replay_open(f.data(), f.size(), BUILD, i, at);
}

TEST(ReplayFile, RoundTripKeepsHeaderFramesAndTail) {
    std::vector<uint8_t> f = recorded(50);
    ReplayInfo i;
    size_t at;
    ASSERT_EQ(open(f, &i, &at), ReplayError::ok);
    ReplayInfo want = info_of(BUILD);
    EXPECT_EQ(i.frames, 50u);
    EXPECT_STREQ(i.loader, "0.1.test");
    EXPECT_STREQ(i.args, "seconds=60 ");
    EXPECT_EQ(i.clock_ms, want.clock_ms);
    EXPECT_EQ(i.clock_ft, want.clock_ft);
    EXPECT_EQ(i.clock_qpc, want.clock_qpc);
    EXPECT_EQ(i.clock_qpf, want.clock_qpf);
    EXPECT_EQ(i.time, want.time);
    for (uint32_t k = 1; k <= 50; k++) {
        SCOPED_TRACE(k);
        ReplayFrame fr;
        ASSERT_TRUE(replay_next(f.data(), f.size(), &at, &fr));
        std::vector<uint8_t> ev = events_of(k);
        EXPECT_EQ(fr.points, 3 * k);
        EXPECT_EQ(std::vector<uint8_t>(fr.events, fr.events + fr.n), ev);
        EXPECT_EQ(fr.picture_crc, 0xA0000000u + k);
        EXPECT_EQ(fr.palette_crc, 0xB0000000u + k);
    }
    size_t t = 0;
    uint32_t last = 0;
    DetEvent e;
    ASSERT_TRUE(det_next(i.tail, i.tail_n, &t, &last, &e));
    EXPECT_EQ(e.point, 1u);
    EXPECT_EQ(e.clock, 10000);
    EXPECT_EQ(t, i.tail_n);
}

TEST(ReplayFile, RecordingGoesOnAfterAFileIsMade) {
    std::vector<uint8_t> out;
    ReplayInfo i = info_of(BUILD);
    replay_begin(&out, &i);
    std::vector<uint8_t> first = replay_file(out, 0, nullptr, 0);
    ReplayFrame f = {1, nullptr, 0, 1, 2};
    replay_add_frame(&out, &f);
    std::vector<uint8_t> second = replay_file(out, 1, nullptr, 0);
    ReplayInfo a, b;
    size_t at;
    EXPECT_EQ(open(first, &a, &at), ReplayError::ok);
    EXPECT_EQ(a.frames, 0u);
    EXPECT_EQ(open(second, &b, &at), ReplayError::ok);
    EXPECT_EQ(b.frames, 1u);
    EXPECT_EQ(b.tail_n, 0u);
}

TEST(ReplayFile, RefusedWithTheirReasons) {
    std::vector<uint8_t> good = recorded(20);
    std::vector<uint8_t> format = good;
    put_le32(format.data() + 8, 2);
    std::vector<uint8_t> other = recorded(20, 0x8720F0DC);
    // More frames stated than the file holds, with its CRC-32 made to fit.
    std::vector<uint8_t> frames = good;
    put_le32(frames.data() + 52, 21);
    frames.resize(frames.size() - 4);
    uint8_t crc[4];
    put_le32(crc, crc32_buf(frames.data(), frames.size()));
    frames.insert(frames.end(), crc, crc + 4);
    std::vector<uint8_t> not_one = good;
    not_one[6] = 'X';
    struct Case {
        const char *name;
        const std::vector<uint8_t> &file;
        ReplayError want;
    } cases[] = {
        {"another format version", format, ReplayError::format},
        {"another build", other, ReplayError::build},
        {"more frames stated than held", frames, ReplayError::damaged},
        {"no replay", not_one, ReplayError::not_a_replay},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReplayInfo i;
        size_t at;
        EXPECT_EQ(open(c.file, &i, &at), c.want);
    }
}

class EveryStart : public testing::TestWithParam<ReplayStart> {};

TEST_P(EveryStart, EveryCutAndEveryChangedByteIsRefused) {
    std::vector<uint8_t> good = recorded(8, BUILD, GetParam());
    for (size_t n = 0; n < good.size(); n++) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        ReplayInfo i;
        size_t at;
        ReplayError e = open(cut, &i, &at);
        EXPECT_TRUE(e == ReplayError::short_file || e == ReplayError::damaged) << (int)e;
    }
    for (size_t k = 8; k < good.size(); k++) {
        SCOPED_TRACE(k);
        std::vector<uint8_t> bad = good;
        bad[k] ^= 0x20;
        ReplayInfo i;
        size_t at;
        EXPECT_NE(open(bad, &i, &at), ReplayError::ok);
    }
}

INSTANTIATE_TEST_SUITE_P(ReplayFile, EveryStart, testing::Values(ReplayStart::power_on, ReplayStart::state));

TEST(ReplayFile, StateStartRoundTripKeepsTheStateAndTheFramesAfterIt) {
    std::vector<uint8_t> f = recorded(30, BUILD, ReplayStart::state);
    ReplayInfo i;
    size_t at;
    ASSERT_EQ(open(f, &i, &at), ReplayError::ok);
    EXPECT_EQ(i.start, ReplayStart::state);
    EXPECT_STREQ(i.args, "seconds=60 ");
    EXPECT_EQ(std::vector<uint8_t>(i.state, i.state + i.state_n), state_bytes());
    EXPECT_EQ(le32(f.data() + 96), 3000u);
    for (uint32_t k = 1; k <= 30; k++) {
        SCOPED_TRACE(k);
        ReplayFrame fr;
        ASSERT_TRUE(replay_next(f.data(), f.size(), &at, &fr));
        EXPECT_EQ(fr.points, 3 * k);
        EXPECT_EQ(std::vector<uint8_t>(fr.events, fr.events + fr.n), events_of(k));
        EXPECT_EQ(fr.picture_crc, 0xA0000000u + k);
    }
    // From power-on nothing of the state is written, whatever the info points at.
    ReplayInfo p;
    ASSERT_EQ(open(recorded(30), &p, &at), ReplayError::ok);
    EXPECT_EQ(p.start, ReplayStart::power_on);
    EXPECT_EQ(p.state_n, 0u);
    EXPECT_EQ(p.state, nullptr);
}

// A replay as the first loader wrote it, made byte by byte: format 1, start 0, the bytes from 92
// on zero but the words' length, one frame and no tail.
TEST(ReplayFile, AFirstFormatFileStillReads) {
    std::vector<uint8_t> f(REPLAY_HEADER_BYTES, 0);
    memcpy(f.data(), "ZNDRXRP\x1a", 8);
    put_le32(f.data() + 8, 1);
    memcpy(f.data() + 12, "0.1.old", 7);
    put_le32(f.data() + 44, BUILD);
    put_le32(f.data() + 52, 1);
    put_le32(f.data() + 92, 3);
    f.insert(f.end(), {'a', 'b', ' '});
    f.insert(f.end(), {5, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0}); // the frame, the tail
    uint8_t crc[4];
    put_le32(crc, crc32_buf(f.data(), f.size()));
    f.insert(f.end(), crc, crc + 4);
    ReplayInfo i;
    size_t at;
    ASSERT_EQ(open(f, &i, &at), ReplayError::ok);
    EXPECT_EQ(i.start, ReplayStart::power_on);
    EXPECT_EQ(i.state_n, 0u);
    EXPECT_STREQ(i.args, "ab ");
    EXPECT_STREQ(i.loader, "0.1.old");
    ReplayFrame fr;
    ASSERT_TRUE(replay_next(f.data(), f.size(), &at, &fr));
    EXPECT_EQ(fr.points, 5u);
    EXPECT_EQ(fr.picture_crc, 0x44332211u);
    EXPECT_EQ(fr.palette_crc, 0x88776655u);
    EXPECT_EQ(i.tail_n, 0u);
}

// The header's start and state length changed, the file's CRC-32 made to fit: each is refused.
TEST(ReplayFile, AStartThatDoesNotMatchItsStateIsRefused) {
    std::vector<uint8_t> power = recorded(5), state = recorded(5, BUILD, ReplayStart::state);
    auto with = [](std::vector<uint8_t> f, uint32_t start, uint32_t nstate) {
        put_le32(f.data() + 48, start);
        put_le32(f.data() + 96, nstate);
        put_le32(f.data() + f.size() - 4, crc32_buf(f.data(), f.size() - 4));
        return f;
    };
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        ReplayError want;
    } cases[] = {
        {"power-on with a state length", with(power, 0, 10), ReplayError::damaged},
        {"a state start without a state", with(power, 1, 0), ReplayError::damaged},
        {"an unknown start", with(state, 2, 3000), ReplayError::damaged},
        {"a state longer than the file", with(state, 1, (uint32_t)state.size()), ReplayError::short_file},
        {"a state shorter than written", with(state, 1, 2999), ReplayError::damaged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReplayInfo i;
        size_t at;
        EXPECT_EQ(open(c.file, &i, &at), c.want);
    }
}

} // namespace
