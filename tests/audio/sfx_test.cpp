// Starting effects: rate and step, volume, which voice a start takes, and the answer to
// "is the latest effect still playing".
#include "audio/audio.h"
#include "base/config.h"
#include <gtest/gtest.h>
#include <string.h>
#include <vector>

namespace {

TEST(Sfx, RateStepAndVolume) {
    struct Case {
        uint32_t rate;
        // Source samples per output frame in 32.32 fixed point: rate * 2^32 / 44100, so 22050
        // gives one half, 1 << 31. The range 2000 to 48000 includes both ends; 1999, 48001 and 0
        // fall back to 11025 and its quarter step.
        uint64_t step;
        uint32_t used;
    } cases[] = {{22050, 1ull << 31, 22050},
                 {44100, 1ull << 32, 44100},
                 {11025, 1ull << 30, 11025},
                 {1999, 1ull << 30, 11025},
                 {48001, 1ull << 30, 11025},
                 {0, 1ull << 30, 11025},
                 {2000, (2000ull << 32) / 44100, 2000},
                 {48000, (48000ull << 32) / 44100, 48000}};
    for (const Case &c : cases) {
        uint32_t used = 0;
        static const uint8_t d[1] = {128};
        int v = sfx_start(d, 1, c.rate, 100, &used);
        EXPECT_EQ(sfx_voice(v).step, c.step) << c.rate;
        EXPECT_EQ(used, c.used) << c.rate;
    }
    // 0 stays silent, 1 to 255 gain one so that 255 reaches the full 256, and larger values are
    // held there.
    struct Vol {
        uint32_t in, out;
    } vols[] = {{0, 0}, {1, 2}, {128, 129}, {255, 256}, {256, 256}, {257, 256}, {0xFFFFFFFF, 256}};
    for (const Vol &c : vols) EXPECT_EQ(sfx_volume(c.in), c.out) << c.in;
    // Voices outlive a test, so the ones started above are stopped here.
    sfx_stop_all();
}

TEST(Sfx, SeventeenthEffectTakesTheOldestVoice) {
    sfx_stop_all();
    // At 44100 a voice takes one sample per output frame, so four blocks of samples outlast the
    // single mix_block below, while the one-sample effect in voice 0 ends in it.
    static uint8_t longer[BLOCK_FRAMES * 4];
    static const uint8_t one[1] = {128};
    memset(longer, 128, sizeof longer);
    EXPECT_EQ(sfx_start(one, 1, 44100, 255, NULL), 0); // ends in the first block
    for (int i = 1; i < 16; i++) EXPECT_EQ(sfx_start(longer, sizeof longer, 44100, 255, NULL), i);
    std::vector<int16_t> b(BLOCK_FRAMES * 2);
    mix_block(b.data());
    EXPECT_EQ(sfx_voice(0).active, 0u);
    EXPECT_EQ(sfx_start(longer, sizeof longer, 44100, 255, NULL), 0); // the free voice first
    // all 16 busy: voice 1 holds the oldest start (voice 0 was started again since)
    uint32_t before = sfx_voice(1).serial;
    EXPECT_EQ(sfx_start(longer, sizeof longer, 11025, 7, NULL), 1);
    // The restarted voice gets a higher serial than it had, which leaves voice 2 as the oldest for
    // the start after this one.
    EXPECT_GT(sfx_voice(1).serial, before);
    EXPECT_EQ(sfx_voice(1).position, 0u);
    EXPECT_EQ(sfx_voice(1).volume, 8u);
    EXPECT_EQ(sfx_start(longer, sizeof longer, 44100, 255, NULL), 2);
    sfx_stop_all();
}

TEST(Sfx, IsPlayingAsksAboutTheLatestEffectOnly) {
    sfx_stop_all();
    static uint8_t longer[BLOCK_FRAMES * 3], shorter[10];
    memset(longer, 128, sizeof longer);
    memset(shorter, 128, sizeof shorter);
    sfx_start(longer, sizeof longer, 44100, 255, NULL);
    EXPECT_EQ(sfx_is_playing(), 1);
    sfx_start(shorter, sizeof shorter, 44100, 255, NULL);
    std::vector<int16_t> b(BLOCK_FRAMES * 2);
    // Mixing is what moves the voices on: ten samples run out within this block, three blocks'
    // worth do not.
    mix_block(b.data());
    EXPECT_EQ(sfx_voice(0).active, 1u); // the older one still plays
    EXPECT_EQ(sfx_is_playing(), 0);     // the latest has ended
    sfx_start(longer, sizeof longer, 44100, 255, NULL);
    EXPECT_EQ(sfx_is_playing(), 1);
    sfx_stop_all();
    EXPECT_EQ(sfx_is_playing(), 0);
    for (int i = 0; i < SFX_VOICES; i++) EXPECT_EQ(sfx_voice(i).active, 0u);
}

} // namespace
