// Window key messages turned into set-1 bytes, and the queue's consumer side.
#include "tests/machine/support.h"
#include <gtest/gtest.h>

static std::vector<uint8_t> drain(void) {
    std::vector<uint8_t> out;
    while (kq_pending()) out.push_back(kq_take());
    return out;
}

// lParam of a key message: repeat count 1, scan code, extended bit, previous state.
static LPARAM key_lp(uint32_t scan, int extended, int was_down, int up) {
    uint32_t lp = 1 | (scan << 16);
    if (extended) lp |= 1u << 24;
    if (was_down) lp |= 1u << 30;
    if (up) lp |= 1u << 31;
    return (LPARAM)lp;
}

TEST(KeyMessages, Translations) {
    struct Step {
        UINT msg;
        LPARAM lp;
    };
    struct Row {
        const char *name;
        std::vector<Step> steps;
        std::vector<uint8_t> want;
    } rows[] = {
        {"A key", {{WM_KEYDOWN, key_lp(0x1E, 0, 0, 0)}, {WM_KEYUP, key_lp(0x1E, 0, 1, 1)}}, {0x1E, 0x9E}},
        {"right Ctrl",
         {{WM_KEYDOWN, key_lp(0x1D, 1, 0, 0)}, {WM_KEYUP, key_lp(0x1D, 1, 1, 1)}},
         {0xE0, 0x1D, 0xE0, 0x9D}},
        {"held A with auto-repeat",
         {{WM_KEYDOWN, key_lp(0x1E, 0, 0, 0)},
          {WM_KEYDOWN, key_lp(0x1E, 0, 1, 0)},
          {WM_KEYDOWN, key_lp(0x1E, 0, 1, 0)},
          {WM_KEYUP, key_lp(0x1E, 0, 1, 1)}},
         {0x1E, 0x9E}},
        {"Alt through the system messages",
         {{WM_SYSKEYDOWN, key_lp(0x38, 0, 0, 0)}, {WM_SYSKEYUP, key_lp(0x38, 0, 1, 1)}},
         {0x38, 0xB8}},
        {"scan code keeps only 7 bits", {{WM_KEYDOWN, key_lp(0xC8, 0, 0, 0)}}, {0x48}},
        {"other messages queue nothing", {{WM_CHAR, key_lp(0x1E, 0, 0, 0)}}, {}},
    };
    for (const Row &r : rows) {
        machine_reset();
        for (const Step &s : r.steps) kq_key_message(s.msg, s.lp);
        EXPECT_EQ(drain(), r.want) << r.name;
    }
}

TEST(KeyQueue, TakeMovesTheByteIntoTheDataPort) {
    machine_reset();
    kq_put(0x1E);
    kq_put(0x9E);
    EXPECT_EQ(kq_pending(), 2u);
    kq_take();
    EXPECT_EQ(port_in(0x60, 1), 0x1Eu);
    EXPECT_EQ(port_in(0x60, 1), 0x1Eu); // until the next byte is taken
    kq_take();
    EXPECT_EQ(port_in(0x60, 1), 0x9Eu);
    EXPECT_EQ(kq_pending(), 0u);
}

// Once the producers have lapped the consumer, the consumer resumes at the oldest byte
// still held, in order, rather than replaying overwritten slots.
TEST(KeyQueue, OverrunKeepsTheNewest256InOrder) {
    machine_reset();
    for (int i = 0; i < 300; i++) kq_put((uint8_t)i);
    std::vector<uint8_t> got = drain();
    ASSERT_EQ(got.size(), 256u);
    for (int i = 0; i < 256; i++) ASSERT_EQ(got[i], (uint8_t)(i + 44)) << i;
}

TEST(KeyQueue, CountsWrapAroundThirtyTwoBits) {
    machine_reset();
    kq_set_counts(0xFFFFFFFEu, 0xFFFFFFFEu);
    for (uint8_t b : {1, 2, 3, 4}) kq_put(b);
    EXPECT_EQ(kq_pending(), 4u);
    EXPECT_EQ(drain(), (std::vector<uint8_t>{1, 2, 3, 4}));
}
