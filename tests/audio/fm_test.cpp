// The FM synthesiser as the register writes it makes, the instrument banks as the fixture
// maker writes them, and the chip through the mixer: what a missing instrument sounds like, and
// the chip and the FM layer taken into a save state and put back.
#include "tests/audio/music_support.h"
#include <algorithm>
#include <map>
#include <string.h>

namespace {

struct Fm : ::testing::Test {
    void SetUp() override {
        music_fresh(2);
        ASSERT_EQ(bnk_load(fx("melodic.bnk").c_str(), fm_banks()->mel, NULL, NULL), 1);
        ASSERT_EQ(bnk_load(fx("drum.bnk").c_str(), fm_banks()->drm, fm_banks()->drm_note, fm_banks()->drm_ok),
                  1);
        seq_song()->volume = 127; // as a song played at full volume
        g_regs.clear();
    }
    void TearDown() override { music_fresh(0); }
    // The last value written to each register.
    std::map<uint32_t, uint8_t> last() {
        std::map<uint32_t, uint8_t> m;
        for (auto &w : g_regs) m[w.first] = w.second;
        return m;
    }
};

TEST_F(Fm, Note69IsBlock4FNumber580) {
    fm_event(0x90, 69, 127);
    auto r = last();
    EXPECT_EQ(r[0xA0], 580 & 0xFF);
    EXPECT_EQ(r[0xB0], 0x20 | 4 << 2 | 580 >> 8);
    // the key-on write comes last, after the voice was keyed off and set up
    EXPECT_EQ(g_regs.front(), std::make_pair(0xB0u, (uint8_t)0));
    EXPECT_EQ(g_regs.back().first, 0xB0u);
}

TEST_F(Fm, InstrumentBytesLandInTheirRegisters) {
    fm_event(0xC0, 5, 0); // the marked instrument: byte k holds k + 1
    fm_event(0x90, 60, 127);
    auto r = last();
    EXPECT_EQ(r[0x20], 0xE4);
    EXPECT_EQ(r[0x23], 0xB1);
    EXPECT_EQ(r[0x60], 0x69);
    EXPECT_EQ(r[0x63], 0x36);
    EXPECT_EQ(r[0x80], 0x7A);
    EXPECT_EQ(r[0x83], 0x47);
    EXPECT_EQ(r[0xE0], 0x01);
    EXPECT_EQ(r[0xE3], 0x02);
    EXPECT_EQ(r[0xC0], 0x0B);
    EXPECT_EQ(r[0x43], 0x18);
    EXPECT_EQ(r[0x40], 0xCB);
    // additive connection: a softer note attenuates the modulator too
    g_regs.clear();
    fm_event(0x90, 62, 64);
    r = last();
    EXPECT_EQ(r[0x43 + 1], 0x28);
    EXPECT_EQ(r[0x40 + 1], 0xDB);
}

TEST_F(Fm, LoudnessIsVelocityChannelAndSongAttenuation) {
    struct Case {
        uint8_t vel;
        uint32_t cc7, song;
        uint8_t carrier_tl, modulator_tl;
    } cases[] = {
        {127, 127, 127, 0, 63}, // no attenuation; the sine's modulator stays at 63
        {126, 127, 127, 0, 63}, // att(126) rounds to 0
        {64, 127, 127, 16, 63}, {127, 64, 127, 16, 63}, {127, 127, 64, 16, 63},
        {64, 64, 64, 48, 63},   {127, 0, 127, 63, 63},  {1, 127, 127, 63, 63},
    };
    for (const Case &c : cases) {
        fm_reset();
        g_regs.clear();
        seq_channel(0)->volume = c.cc7;
        seq_song()->volume = c.song;
        fm_event(0x90, 60, c.vel);
        auto r = last();
        EXPECT_EQ(r[0x43], c.carrier_tl) << (int)c.vel << " " << c.cc7 << " " << c.song;
        EXPECT_EQ(r[0x40], c.modulator_tl) << (int)c.vel;
    }
}

TEST_F(Fm, TenthNoteStealsTheVoiceStartedLongestAgo) {
    for (int n = 0; n < 9; n++) fm_event(0x90, (uint8_t)(60 + n), 100);
    fm_event(0x80, 63, 0);   // voice 3 is free now
    fm_event(0x90, 80, 100); // and is taken before any stealing
    EXPECT_EQ(fm_voice(3).note, 80u);
    g_regs.clear();
    fm_event(0x90, 81, 100); // all nine busy: voice 0, the oldest, is stolen
    EXPECT_EQ(fm_voice(0).note, 81u);
    ASSERT_GE(g_regs.size(), 3u);
    EXPECT_EQ(g_regs[0].first, 0xA0u); // its key-off: the frequency with key-on clear
    EXPECT_EQ(g_regs[1].first, 0xB0u);
    EXPECT_EQ(g_regs[1].second & 0x20, 0);
    EXPECT_EQ(last()[0xB0] & 0x20, 0x20);
    g_regs.clear();
    fm_event(0x90, 82, 100); // then voice 1
    EXPECT_EQ(fm_voice(1).note, 82u);
}

TEST_F(Fm, FullBendRaisesAHeldNoteJustUnderTwoSemitones) {
    fm_event(0x90, 69, 100);
    g_regs.clear();
    fm_event(0xE0, 0x7F, 0x7F); // 16,383
    ASSERT_EQ(g_regs.size(), 2u);
    EXPECT_EQ(g_regs[0], std::make_pair(0xA0u, (uint8_t)(651 & 0xFF)));
    EXPECT_EQ(g_regs[1], std::make_pair(0xB0u, (uint8_t)(0x20 | 4 << 2 | 651 >> 8)));
    fm_event(0xE1, 0x7F, 0x7F); // another channel's bend leaves it alone
    EXPECT_EQ(g_regs.size(), 2u);
}

TEST_F(Fm, SustainPedalHoldsReleasedNotes) {
    fm_event(0xB0, 64, 127);
    fm_event(0x90, 69, 100);
    g_regs.clear();
    fm_event(0x80, 69, 0);
    EXPECT_TRUE(g_regs.empty()); // still sounding
    EXPECT_EQ(fm_voice(0).held, 1u);
    fm_event(0xB0, 64, 0);
    auto r = last();
    EXPECT_EQ(r[0xB0] & 0x20, 0);
    EXPECT_EQ(fm_voice(0).keyon, 0u);
}

TEST_F(Fm, DrumChannelSoundsTheDrumAtItsOwnNote) {
    fm_event(0x99, 36, 127);
    auto r = last();
    // the drum's record (bytes 31 to 60), not the melodic program's
    EXPECT_EQ(r[0x60], (uint8_t)((36 * 16) | (39 & 15)));
    // its note 50 (146.8 Hz): block 2, F-number 774, whatever the MIDI note
    EXPECT_EQ(r[0xA0], 774 & 0xFF);
    EXPECT_EQ(r[0xB0], 0x20 | 2 << 2 | 774 >> 8);
    g_regs.clear();
    fm_event(0x99, 40, 127); // a blank entry: nothing
    EXPECT_TRUE(g_regs.empty());
}

TEST_F(Fm, AllOffReleasesEveryKeyedOnVoice) {
    fm_event(0x90, 60, 100);
    fm_event(0x91, 64, 100);
    g_regs.clear();
    mus_all_off();
    EXPECT_EQ(g_regs.size(), 4u);
    EXPECT_EQ(fm_voice(0).keyon + fm_voice(1).keyon, 0u);
    g_regs.clear();
    fm_event(0x90, 60, 100);
    fm_event(0xB0, 123, 0);
    EXPECT_EQ(fm_voice(0).keyon, 0u);
}

// ---------------------------------------------------------------- banks

TEST(Bnk, ReadsAsTheFixtureMakerWritesThem) {
    static uint8_t mel[128][BNK_RECORD], drm[128][BNK_RECORD];
    uint8_t note[128] = {}, ok[128] = {};
    log_clear();
    ASSERT_EQ(bnk_load(fx("melodic.bnk").c_str(), mel, NULL, NULL), 1);
    uint8_t marked[BNK_RECORD];
    for (int i = 0; i < BNK_RECORD; i++) marked[i] = (uint8_t)(i + 1);
    EXPECT_EQ(memcmp(mel[5], marked, BNK_RECORD), 0);
    EXPECT_EQ(mel[127][16], 1); // the sine's carrier multiple
    ASSERT_EQ(bnk_load(fx("drum.bnk").c_str(), drm, note, ok), 1);
    EXPECT_EQ(note[36], 50);
    EXPECT_EQ(ok[36], 1);
    EXPECT_EQ(ok[40], 0); // "Blank40"
    EXPECT_EQ(note[41], 41);
    EXPECT_TRUE(log_text().empty()) << log_text();
}

TEST(Bnk, RefusesWhatIsNoBank) {
    static uint8_t dest[128][BNK_RECORD];
    for (const char *f : {"foreign.bnk", "tiny.bnk", "not-there.bnk"})
        EXPECT_EQ(bnk_load(fx(f).c_str(), dest, NULL, NULL), 0) << f;
    EXPECT_EQ(bnk_load(fx("none.bnk").c_str(), dest, NULL, NULL), 1);
}

TEST(Bnk, BankHoldingFewerInstrumentsThanItStatesIsToldAndTheRestIsSilent) {
    music_fresh(2);
    log_clear();
    memset(fm_banks()->mel, 0, sizeof fm_banks()->mel);
    ASSERT_EQ(bnk_load(fx("cut.bnk").c_str(), fm_banks()->mel, NULL, NULL), 1);
    EXPECT_EQ(log_count("holds 10 of 128 instruments"), 1) << log_text();

    // through the real chip and the mixer: program 3 sounds, program 50 (not in the data) not
    seq_song()->volume = 127;
    ASSERT_EQ(fm_chip_init(), 1);
    fm_writer_set(NULL); // the chip
    auto loudest = [](int program) {
        {
            std::lock_guard<std::mutex> hold(g_midics);
            fm_reset();
            fm_event(0xC0, (uint8_t)program, 0);
            fm_event(0x90, 69, 127);
        }
        int peak = 0;
        for (int b = 0; b < 10; b++) {
            std::vector<int16_t> blk(BLOCK_FRAMES * 2, 0);
            mix_block(blk.data());
            for (int16_t s : blk) peak = std::max(peak, abs((int)s));
        }
        std::lock_guard<std::mutex> hold(g_midics);
        fm_all_off();
        return peak;
    };
    EXPECT_GT(loudest(3), 1000);
    for (int i = 0; i < 30; i++) { // let the release die away
        std::vector<int16_t> blk(BLOCK_FRAMES * 2, 0);
        mix_block(blk.data());
    }
    EXPECT_LT(loudest(50), 20);
    fm_chip_free();
    music_fresh(0);
}

// A save state's chip: its bytes, put into another chip, give the samples the first one gives
// from there on (its inner pointers are offsets, not addresses); bytes of another rate, or with
// a pointer outside a chip, are refused and leave the chip as it was.
TEST(OplState, AnotherChipGoesOnWithTheSameSamples) {
    OPL *a = OPL_new(3579545, AUDIO_RATE), *b = OPL_new(3579545, AUDIO_RATE), *c = OPL_new(3579545, 22050);
    ASSERT_TRUE(a && b && c);
    // voice 0: a frequency-modulated note with feedback, vibrato and tremolo; voice 1 a second one
    const uint8_t writes[][2] = {{0x01, 0x20}, {0xBD, 0xC0}, {0x20, 0xE1}, {0x23, 0xE2}, {0x40, 0x10},
                                 {0x43, 0x00}, {0x60, 0xF4}, {0x63, 0xF3}, {0x80, 0x55}, {0x83, 0x56},
                                 {0xC0, 0x0E}, {0xA0, 0x44}, {0xB0, 0x32}, {0x21, 0x01}, {0x24, 0x01},
                                 {0x64, 0xF0}, {0x84, 0x0F}, {0xA1, 0x98}, {0xB1, 0x31}};
    for (auto &w : writes) OPL_writeReg(a, w[0], w[1]);
    for (int i = 0; i < 3000; i++) OPL_calc(a);
    OPL_writeReg(b, 0xB0, 0x2F); // b plays something else meanwhile
    for (int i = 0; i < 500; i++) OPL_calc(b);
    std::vector<uint8_t> st(FM_CHIP_STATE_BYTES);
    OPL_save(a, st.data());
    ASSERT_EQ(OPL_load(b, st.data()), 1);
    auto run = [](OPL *o, int n) {
        std::vector<int16_t> s(n);
        for (int16_t &v : s) v = OPL_calc(o);
        return s;
    };
    std::vector<int16_t> want = run(a, 5000);
    EXPECT_EQ(run(b, 5000), want);
    EXPECT_GT(*std::max_element(want.begin(), want.end()), 1000);

    std::vector<uint8_t> wild = st;
    memset(wild.data(), 0xEE, sizeof(void *)); // the chip's first bytes are one of its pointers
    EXPECT_EQ(OPL_load(b, wild.data()), 0);
    EXPECT_EQ(OPL_load(c, st.data()), 0);
    EXPECT_EQ(run(b, 2000), run(a, 2000)); // b unchanged by the refusals
    OPL_delete(a), OPL_delete(b), OPL_delete(c);
}

// A save state of FM music between two blocks: after another song took over, the state put back
// gives the blocks that followed the save, sample for sample (the chip, its voices, the song and
// the mixer's filter and grid all go on where they were).
TEST_F(Fm, StateBetweenTwoBlocksGoesOnWithTheSameSamples) {
    ASSERT_EQ(fm_chip_init(), 1);
    fm_writer_set(NULL); // the chip
    auto blocks = [](int n) {
        std::vector<int16_t> out;
        for (int i = 0; i < n; i++) {
            std::vector<int16_t> blk(BLOCK_FRAMES * 2, 0);
            mix_block(blk.data());
            out.insert(out.end(), blk.begin(), blk.end());
        }
        return out;
    };
    midi_play(fx("loop.hmp").c_str(), 254);
    blocks(27); // two notes sound, a third starts 25 blocks on
    static AudioState audio;
    static MusicState song;
    static FmState fm;
    audio_save(&audio, &song, &fm);
    EXPECT_EQ(fm.chip, 1u);
    FmVoice voices[9];
    for (int v = 0; v < 9; v++) voices[v] = fm_voice(v);
    std::vector<int16_t> want = blocks(30);
    midi_play(fx("new.hmp").c_str(), 200);
    blocks(7);
    audio_load(&audio, &song, &fm);
    for (int v = 0; v < 9; v++) {
        FmVoice f = fm_voice(v);
        EXPECT_EQ(f.keyon, voices[v].keyon) << v;
        EXPECT_EQ(f.note, voices[v].note) << v;
        EXPECT_EQ(f.age, voices[v].age) << v;
        EXPECT_EQ(f.instrument, voices[v].instrument) << v;
    }
    EXPECT_EQ(voices[0].keyon + voices[1].keyon, 2u); // the two notes of the song so far
    EXPECT_EQ(blocks(30), want);
    EXPECT_GT(*std::max_element(want.begin(), want.end()), 1000);

    // a state taken before the FM layer was kept: the song goes on from its place, its voices
    // released
    midi_play(fx("new.hmp").c_str(), 200);
    blocks(3);
    audio_load(&audio, &song, NULL);
    EXPECT_STREQ(seq_song()->name, fx("loop.hmp").c_str());
    EXPECT_EQ(seq_song()->position, song.position);
    for (int v = 0; v < 9; v++) EXPECT_EQ(fm_voice(v).keyon, 0u) << v;
    fm_chip_free();
}

} // namespace
