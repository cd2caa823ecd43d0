// The audio decoders on files written by sox, flac, lame, oggenc and opusenc: channel count,
// rate, frame count and samples (lossless files exactly, lossy ones within a noise bound), and
// damaged or mislabelled files refused.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "disc/decode.h"
#include "fsys/fsys.h"

#ifndef AUDIO_FIXTURES
#error AUDIO_FIXTURES must name the fixture folder
#endif

// Every row of the parameter table runs through one test body: raw() loads the expected 16-bit
// samples, decode_audio_file() fills a PcmAudio, and the two are compared sample by sample or by
// error energy. The format fields are checked before the samples, because the indexing relies on
// the channel count and frame count. pcm_free() then has to leave the struct empty. A second test
// feeds bad files to the same function and expects 0 with the output cleared.
static std::string fx(const std::string &name) {
#ifdef _WIN32
    return std::string(AUDIO_FIXTURES) + "\\" + name;
#else
    return std::string(AUDIO_FIXTURES) + "/" + name;
#endif
}

// A file that can't be read gives an empty vector, which the caller has to check; an odd last byte
// is dropped by n / 2. The samples are taken in the host's byte order.
static std::vector<int16_t> raw(const std::string &name) {
    size_t n = 0;
    uint8_t *p = fs_read_all(fx(name).c_str(), 1 << 24, &n);
    std::vector<int16_t> v(p ? n / 2 : 0);
    if (p) memcpy(v.data(), p, v.size() * 2);
    free(p);
    return v;
}

struct Case {
    const char *file, *ref;
    uint32_t channels, rate;
    uint64_t frames;
    // 0: samples equal the reference exactly; else the largest error energy per channel allowed,
    // as a share of the reference's energy.
    double noise;
    // Frames of encoder delay the decoded file starts with (an MP3 without an info frame).
    uint64_t lag;
};

class Decode : public ::testing::TestWithParam<Case> {};

TEST_P(Decode, GivesTheSourceAudio) {
    const Case &c = GetParam();
    const std::vector<int16_t> ref = raw(c.ref);
    ASSERT_FALSE(ref.empty()) << c.ref;
    PcmAudio a;
    ASSERT_EQ(decode_audio_file(fx(c.file).c_str(), &a), 1);
    EXPECT_EQ(a.channels, c.channels);
    EXPECT_EQ(a.rate, c.rate);
    EXPECT_EQ(a.frames, c.frames);
    ASSERT_NE(a.samples, nullptr);
    // Compares only the overlap. For mo22.mp3 that is min(45504 - 1105, 44100) = 44100 frames, so
    // the padding after the last source frame is ignored.
    const uint64_t n = std::min<uint64_t>(a.frames - c.lag, ref.size() / c.channels);
    if (c.noise == 0) {
        // Fatal on purpose: the loop below indexes a.samples by the reference's size, so a shorter
        // decode would be read past its end. For st44 both sides are 66150 * 2 = 132300 samples.
        ASSERT_EQ(ref.size(), a.frames * a.channels);
        // Mismatches are counted and only the first index is kept, so a broken decode gives one
        // failure line instead of one per sample.
        uint64_t differ = 0, first = 0;
        for (uint64_t i = 0; i < ref.size(); i++)
            if (ref[i] != a.samples[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "first at sample " << first;
    } else {
        // Each channel is measured alone, so a good channel can't hide a bad one. A channel
        // decoded as silence has err equal to sig, a share of 1, far above the 0.01 allowed.
        for (uint32_t ch = 0; ch < c.channels; ch++) {
            double sig = 0, err = 0;
            for (uint64_t i = 0; i < n; i++) {
                // Samples are interleaved, and lag shifts only the decoded side: with a lag of
                // 1105, reference frame 0 meets decoded frame 1105. Doubles are needed because a
                // squared difference of two 16-bit samples can overflow an int.
                const double r = ref[i * c.channels + ch], d = a.samples[(i + c.lag) * c.channels + ch];
                sig += r * r;
                err += (d - r) * (d - r);
            }
            // A share of 0.01 puts the error 20 dB below the signal. A silent reference channel
            // can't pass: sig is 0 and the quotient is infinite or NaN, neither of which is less
            // than the bound.
            EXPECT_LT(err / sig, c.noise) << "channel " << ch;
        }
    }
    pcm_free(&a);
    EXPECT_EQ(a.samples, nullptr);
    EXPECT_EQ(a.frames, 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, Decode,
                         ::testing::Values(Case{"st44.wav", "st44.raw", 2, 44100, 66150, 0, 0},
                                           Case{"st44_24.wav", "st44.raw", 2, 44100, 66150, 0, 0},
                                           Case{"mo22.wav", "mo22.raw", 1, 22050, 44100, 0, 0},
                                           Case{"st44.flac", "st44.raw", 2, 44100, 66150, 0, 0},
                                           Case{"st44_24.flac", "st44.raw", 2, 44100, 66150, 0, 0},
                                           Case{"UPPER.FLAC", "st44.raw", 2, 44100, 66150, 0, 0},
                                           Case{"long.flac", "st44.raw", 2, 44100, 66150, 0, 0},
                                           Case{"mo22.flac", "mo22.raw", 1, 22050, 44100, 0, 0},
                                           Case{"st44.mp3", "st44.raw", 2, 44100, 66150, 0.01, 0},
                                           // lame writes no info frame for MPEG-2 mono: its 1,105 frames of
                                           // delay and the last frame's padding stay, as in every decoder
                                           Case{"mo22.mp3", "mo22.raw", 1, 22050, 45504, 0.01, 1105},
                                           Case{"st44.ogg", "st44.raw", 2, 44100, 66150, 0.01, 0},
                                           Case{"mo22.ogg", "mo22.raw", 1, 22050, 44100, 0.01, 0},
                                           Case{"st48.opus", "st48.raw", 2, 48000, 72000, 0.01, 0},
                                           Case{"st44.opus", "st48.raw", 2, 48000, 72000, 0.01, 0}),
                         [](const ::testing::TestParamInfo<Case> &i) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs unique names. Keeping the extension separates st44_wav from
                             // st44_flac.
                             std::string s = i.param.file;
                             for (char &ch : s)
                                 if (!isalnum((unsigned char)ch)) ch = '_';
                             return s;
                         });

TEST(Decode, RefusesDamagedMislabelledAndMissingFiles) {
    const char *bad[] = {"text.wav",       "text.flac",   "text.mp3",    "text.ogg",     "text.opus",
                         "empty.wav",      "empty.flac",  "empty.mp3",   "empty.ogg",    "empty.opus",
                         "flac_as.wav",    "wav_as.flac", "ogg_as.opus", "opus_as.ogg",  "head.flac",
                         "head.ogg",       "head.opus",   "head.wav",    "flipped.flac", "comments.ogg",
                         "commentlen.ogg", "tone.aiff",   "missing.wav"};
    for (const char *name : bad) {
        // Starts from junk, so a refusal that leaves the struct untouched fails the checks below,
        // and a decoder that frees the old pointer is likely to crash.
        PcmAudio a = {(int16_t *)1, 9, 9, 9};
        EXPECT_EQ(decode_audio_file(fx(std::string("bad/") + name).c_str(), &a), 0) << name;
        EXPECT_EQ(a.samples, nullptr) << name;
        EXPECT_EQ(a.frames, 0u) << name;
        EXPECT_EQ(a.channels, 0u) << name;
    }
}
