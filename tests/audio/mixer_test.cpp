// The mixer's arithmetic, block by block: music volumes, FM layer, effect voices, saturation,
// the end of a voice, the dump, and the same stream from blocks of any length.
#include "audio/audio.h"
#include "base/config.h"
#include "tests/common/logstub.h"
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

// A one-track disc whose music is the given samples, playing from its first byte. The file is a
// plain temporary file holding the PCM bytes (data offset 0).
void music_disc(const std::vector<int16_t> &pcm) {
    FILE *f = tmpfile();
    ASSERT_TRUE(f);
    fwrite(pcm.data(), 2, pcm.size(), f);
    fflush(f);
    uint32_t sectors = (uint32_t)((pcm.size() * 2 + SECTOR_BYTES - 1) / SECTOR_BYTES);
    CdTrack t = {2, 1, 0, sectors, f, 0, (uint32_t)(pcm.size() * 2)};
    cd_table_set(&t, 1);
    uint32_t a = 150, b = a + sectors; // from the track's start to its end, as MSF addresses
    uint32_t msf[6] = {a / 4500, a / 75 % 60, a % 75, b / 4500, b / 75 % 60, b % 75};
    ASSERT_EQ(cd_play(msf, 0), 0u);
}

struct Mixer : ::testing::Test {
    void SetUp() override {
        cd_table_free();
        sfx_stop_all();
        music_set_active(0);
        mixer_fm_set(NULL, NULL, NULL);
        cd_volume(255);
        g_music_vol = 100;
        g_sfx_gain = 256;
        log_clear();
    }
    void TearDown() override { cd_table_free(); }
    std::vector<int16_t> block() {
        std::vector<int16_t> b(BLOCK_FRAMES * 2, 0);
        mix_block(b.data());
        return b;
    }
};

// Music samples across the whole 16-bit range, left and right different.
std::vector<int16_t> music_ramp() {
    std::vector<int16_t> m(BLOCK_FRAMES * 2);
    for (size_t i = 0; i < m.size(); i++)
        m[i] = (int16_t)(i * 7919 * (i & 1 ? -1 : 1) - 32768 * (i % 5 == 0));
    m[0] = -32768;
    m[1] = 32767;
    return m;
}

TEST_F(Mixer, MusicVolumes) {
    struct Case {
        int cd, music;
        int f; // 0: samples pass unchanged, -1: silent, else s x f / 255
    } cases[] = {{255, 100, 0}, {255, 99, 252}, {100, 100, 100}, {0, 100, -1}, {255, 0, -1}, {1, 1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "cd " << c.cd << " music " << c.music);
        std::vector<int16_t> m = music_ramp();
        music_disc(m);
        cd_volume((uint32_t)c.cd);
        g_music_vol = c.music;
        std::vector<int16_t> b = block();
        for (size_t i = 0; i < m.size(); i++) {
            int want = c.f == 0 ? m[i] : c.f < 0 ? 0 : m[i] * c.f / 255;
            ASSERT_EQ(b[i], want) << "sample " << i;
        }
    }
}

int16_t fm_const(void *) {
    return 1000;
}
int fm_slices[40], fm_nslices;
void fm_slice(int frames) {
    if (fm_nslices < 40) fm_slices[fm_nslices] = frames;
    fm_nslices++;
}

TEST_F(Mixer, FmLayerIsSteppedInSlicesAndDcBlocked) {
    static int opl;
    music_set_active(2);
    mixer_fm_set(fm_const, &opl, fm_slice);
    fm_nslices = 0;
    std::vector<int16_t> b = block();
    ASSERT_EQ(fm_nslices, 28);
    for (int i = 0; i < 27; i++) EXPECT_EQ(fm_slices[i], 32);
    EXPECT_EQ(fm_slices[27], 18);
    // 4 x 1000 x 100 / 200 = 2000 on the first frame, then the step decays by 255/256 a frame
    EXPECT_EQ(b[0], 2000);
    EXPECT_EQ(b[1], 2000);
    EXPECT_EQ(b[2], 255 * 2000 / 256);
    EXPECT_LT(b[2 * 881], b[2 * 100]);
    for (int k = 0; k < 20; k++) b = block(); // a constant output is blocked away
    EXPECT_LT(abs(b[2 * 881]), 10);
}

TEST_F(Mixer, MusicVolumeZeroSilencesMusicAndFmButNotEffects) {
    static int opl;
    static const uint8_t fx[BLOCK_FRAMES] = {200};
    music_disc(music_ramp());
    music_set_active(2);
    mixer_fm_set(fm_const, &opl, NULL);
    g_music_vol = 0;
    sfx_start(fx, 1, 44100, 255, NULL);
    std::vector<int16_t> b = block();
    EXPECT_EQ(b[0], 72 * 256); // the effect alone
    EXPECT_EQ(b[1], 72 * 256);
    for (size_t i = 2; i < b.size(); i++) ASSERT_EQ(b[i], 0) << i;
}

TEST_F(Mixer, EffectSamplesGainAndClipping) {
    struct Case {
        uint8_t byte;
        int voices, gain, volume;
        int want;
    } cases[] = {
        {128, 1, 256, 255, 0},         // silence byte
        {0, 1, 256, 255, -32768},      // -128 x 256
        {255, 1, 256, 255, 32512},     // 127 x 256
        {255, 3, 256, 255, 32767},     // clipped, not wrapped
        {0, 3, 256, 255, -32768},      // clipped, not wrapped
        {228, 1, 256, 1, 200},         // volume 1 plays at 2/256
        {228, 1, 199, 255, 100 * 199}, // the default effects volume, 78 %
        {228, 1, 256, 0, 0},           // volume 0 holds a voice, silently
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << (int)c.byte << " x" << c.voices << " gain " << c.gain);
        sfx_stop_all();
        g_sfx_gain = c.gain;
        static uint8_t data[BLOCK_FRAMES];
        memset(data, c.byte, sizeof data);
        for (int v = 0; v < c.voices; v++) sfx_start(data, sizeof data, 44100, c.volume, NULL);
        std::vector<int16_t> b = block();
        EXPECT_EQ(b[0], c.want);
        EXPECT_EQ(b[1], c.want);
        EXPECT_EQ(b[2 * 881 + 1], c.want);
    }
}

TEST_F(Mixer, NearestSampleResampling) {
    static const uint8_t data[4] = {129, 130, 131, 132}; // +1, +2, +3, +4
    g_sfx_gain = 256;
    sfx_start(data, 4, 22050, 255, NULL); // half speed: each sample twice
    std::vector<int16_t> b = block();
    int want[] = {256, 256, 512, 512, 768, 768, 1024, 1024, 0, 0};
    for (int i = 0; i < 10; i++) EXPECT_EQ(b[2 * i], want[i]) << i;
    EXPECT_EQ(sfx_is_playing(), 0);
}

TEST_F(Mixer, VoiceEndingOnTheBlockEndStopsInTheNextBlock) {
    static uint8_t data[BLOCK_FRAMES];
    memset(data, 160, sizeof data);
    sfx_start(data, BLOCK_FRAMES, 44100, 255, NULL);
    std::vector<int16_t> b = block();
    EXPECT_EQ(b[2 * 881], 32 * 256);
    EXPECT_EQ(sfx_voice(0).active, 1u); // every sample played, the end not yet seen
    EXPECT_EQ(sfx_is_playing(), 1);
    b = block();
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(sfx_voice(0).active, 0u);
    EXPECT_EQ(sfx_is_playing(), 0);
}

// While the game is held the output is silent and the stream stands still: after the hold the
// music and the effect go on from where they stood, block for block as without the hold.
TEST_F(Mixer, HeldOutputIsSilentAndNothingAdvances) {
    static uint8_t fx[3 * BLOCK_FRAMES];
    for (size_t i = 0; i < sizeof fx; i++) fx[i] = (uint8_t)(100 + i % 50);
    std::vector<int16_t> m(4 * BLOCK_FRAMES * 2);
    for (size_t i = 0; i < m.size(); i++) m[i] = (int16_t)(i * 37);
    auto run = [&](int held_blocks) {
        music_disc(m);
        sfx_stop_all();
        sfx_start(fx, sizeof fx, 44100, 255, NULL);
        std::vector<std::vector<int16_t>> out;
        for (int i = 0; i < 3 + held_blocks; i++) {
            audio_set_held(i >= 1 && i < 1 + held_blocks);
            std::vector<int16_t> b(BLOCK_FRAMES * 2, 0);
            cdda_fill(b.data());
            if (i >= 1 && i < 1 + held_blocks) {
                for (size_t k = 0; k < b.size(); k++)
                    EXPECT_EQ(b[k], 0) << "held block " << i << " sample " << k;
                EXPECT_EQ(sfx_is_playing(), 1);
                continue;
            }
            out.push_back(b);
        }
        audio_set_held(0);
        return out;
    };
    std::vector<std::vector<int16_t>> plain = run(0), held = run(5);
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(held.size(), 3u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(held[i], plain[i]) << "block " << i;
    EXPECT_NE(plain[1], plain[0]);
}

TEST_F(Mixer, DumpHeaderBlocksAndLimit) {
    std::string ps = testing::TempDir() + "zndrx_dump_test.wav";
    const char *path = ps.c_str();
    ASSERT_EQ(cdda_dump_open(path, 2 * BLOCK_BYTES), 1);
    std::vector<int16_t> m = music_ramp();
    music_disc(m);
    block();
    cdda_dump_check();
    block(); // the limit reached exactly: still open
    cdda_dump_check();
    EXPECT_EQ(log_count("CDDA: dump chiuso\n"), 0);
    block(); // past it: closed
    cdda_dump_check();
    EXPECT_EQ(log_count("CDDA: dump chiuso\n"), 1);
    block();
    FILE *f = fopen(path, "rb");
    std::vector<uint8_t> d(44 + 4 * BLOCK_BYTES);
    size_t n = fread(d.data(), 1, d.size(), f);
    fclose(f);
    remove(path);
    ASSERT_EQ(n, 44u + 3 * BLOCK_BYTES);
    static const uint8_t head[44] = {'R', 'I', 'F',  'F',  0xFF, 0xFF, 0xFF, 0x7F, 'W',  'A',  'V',
                                     'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,    0,
                                     2,   0,   0x44, 0xAC, 0,    0,    0x10, 0xB1, 2,    0,    4,
                                     0,   16,  0,    'd',  'a',  't',  'a',  0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(memcmp(d.data(), head, 44), 0);
    EXPECT_EQ(memcmp(d.data() + 44, m.data(), BLOCK_BYTES), 0);
}

// A chip whose every sample tells how many slices the sequencer has stepped and which sample
// of its slice it is, so a slice cut or moved by a block shows in the stream.
int fm_steps, fm_calls;
std::vector<int> fm_lengths;
int16_t fm_counting(void *) {
    return (int16_t)(fm_steps * 40 + fm_calls++ % 32);
}
void fm_counting_slice(int frames) {
    fm_steps++;
    fm_lengths.push_back(frames);
}

// The same requests (CD music at volume 200 ending mid-stream, the FM layer, three effects
// ending at odd frames) mixed in blocks of different lengths: every sample, every slice of the
// sequencer, the dump and the end of the CD piece as with 20 ms blocks.
TEST_F(Mixer, BlocksOfAnyLengthBuildTheSameStream) {
    static uint8_t fx1[1000], fx2[3001], fx3[500];
    for (size_t i = 0; i < sizeof fx1; i++) fx1[i] = (uint8_t)(i * 13);
    for (size_t i = 0; i < sizeof fx2; i++) fx2[i] = (uint8_t)(90 + i % 77);
    for (size_t i = 0; i < sizeof fx3; i++) fx3[i] = (uint8_t)(255 - i % 101);
    std::vector<int16_t> m((3 * BLOCK_FRAMES + 200) * 2);
    for (size_t i = 0; i < m.size(); i++) m[i] = (int16_t)(i * 7919 * (i & 1 ? -1 : 1));
    const int total = 6 * BLOCK_FRAMES + 123;
    std::string ps = testing::TempDir() + "zndrx_dump_blocks.wav";
    struct Run {
        std::vector<int16_t> stream;
        std::vector<int> slices;
        std::vector<uint8_t> dump;
        int ends;
    };
    auto run = [&](const std::vector<int> &lengths) {
        Run r;
        music_disc(m);
        cd_volume(200);
        music_set_active(2);
        fm_steps = fm_calls = 0;
        fm_lengths.clear();
        static int opl;
        mixer_fm_set(fm_counting, &opl, fm_counting_slice);
        sfx_start(fx1, sizeof fx1, 11025, 255, NULL);
        sfx_start(fx2, sizeof fx2, 44100, 128, NULL);
        sfx_start(fx3, sizeof fx3, 22050, 60, NULL);
        log_clear();
        EXPECT_EQ(cdda_dump_open(ps.c_str(), (uint32_t)total * 4 - 1), 1); // closes after the last
        for (size_t k = 0; (int)r.stream.size() < 2 * total; k++) {
            int left = total - (int)r.stream.size() / 2;
            int n = lengths[k % lengths.size()] < left ? lengths[k % lengths.size()] : left;
            std::vector<int16_t> b(2 * n, 0);
            cdda_fill(b.data(), n);
            cdda_dump_check();
            r.stream.insert(r.stream.end(), b.begin(), b.end());
        }
        r.slices = fm_lengths;
        r.ends = log_count("CD: fine brano\n");
        EXPECT_EQ(log_count("CDDA: dump chiuso\n"), 1);
        FILE *f = fopen(ps.c_str(), "rb");
        EXPECT_TRUE(f);
        if (f) {
            r.dump.resize(44 + 4 * (size_t)total + 1);
            r.dump.resize(fread(r.dump.data(), 1, r.dump.size(), f));
            fclose(f);
        }
        remove(ps.c_str());
        sfx_stop_all();
        return r;
    };
    Run want = run({BLOCK_FRAMES});
    ASSERT_EQ(want.ends, 1);
    ASSERT_EQ(want.slices.size(), 6u * 28 + 4); // 27 of 32 and one of 18 a cell, then 123 frames
    ASSERT_EQ(want.dump.size(), 44u + 4 * total);
    EXPECT_EQ(memcmp(want.dump.data() + 44, want.stream.data(), 4 * (size_t)total), 0);
    struct Case {
        const char *name;
        std::vector<int> lengths;
    } cases[] = {{"10 ms", {441}},
                 {"one frame", {1}},
                 {"48 kHz periods", {480, 479, 481}},
                 {"odd", {7, 1000, 33}},
                 {"100 ms", {MAX_BLOCK_FRAMES}},
                 {"slice", {32}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Run got = run(c.lengths);
        ASSERT_EQ(got.stream.size(), want.stream.size());
        for (size_t i = 0; i < want.stream.size(); i++)
            ASSERT_EQ(got.stream[i], want.stream[i]) << "sample " << i;
        EXPECT_EQ(got.slices, want.slices);
        EXPECT_EQ(got.dump, want.dump);
        EXPECT_EQ(got.ends, 1);
    }
}

} // namespace
