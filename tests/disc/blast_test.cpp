// The DCL explode decoder against StormLib's coder: streams of every dictionary size in both
// literal modes decode to what was imploded, however the input is split; cut, forged and
// refused streams give blast's return codes; the output callback can stop it.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "disc/blast.h"
#include "tests/disc/storm_dcl.h"

using Bytes = std::vector<unsigned char>;

namespace {

// Input handed over in pieces of `step` bytes (all at once when 0).
struct In {
    const Bytes *data;
    size_t pos, step;
    unsigned calls;
};

unsigned in_fn(void *how, unsigned char **buf) {
    In *in = (In *)how;
    in->calls++;
    size_t n = in->data->size() - in->pos;
    if (in->step && n > in->step) n = in->step;
    *buf = (unsigned char *)in->data->data() + in->pos;
    in->pos += n;
    return (unsigned)n;
}

struct Out {
    Bytes bytes;
    size_t stop_after; // refuse the chunk that would pass this many bytes (0: never)
};

int out_fn(void *how, unsigned char *buf, unsigned len) {
    Out *o = (Out *)how;
    if (o->stop_after && o->bytes.size() + len > o->stop_after) return 1;
    o->bytes.insert(o->bytes.end(), buf, buf + len);
    return 0;
}

int run(const Bytes &stream, Bytes *out, size_t step = 0, unsigned *left = nullptr) {
    In in = {&stream, 0, step, 0};
    Out o = {{}, 0};
    int r = blast(in_fn, &in, out_fn, &o, left, nullptr);
    *out = o.bytes;
    return r;
}

// Sample data: text, bytes that do not compress, long runs, and a mix with far repeats.
Bytes sample(const std::string &kind, size_t n) {
    std::mt19937 rnd(12345);
    Bytes d;
    if (kind == "text") {
        const char *words[] = {"the ",    "fighter ", "Zandorax ", "round ",
                               "one\r\n", "wins ",    "FIGHT! ",   "a "};
        while (d.size() < n)
            for (const char *c = words[rnd() % 8]; *c; c++) d.push_back((unsigned char)*c);
    } else if (kind == "random") {
        while (d.size() < n) d.push_back((unsigned char)rnd());
    } else if (kind == "runs") {
        while (d.size() < n) d.insert(d.end(), 1 + rnd() % 1000, (unsigned char)rnd());
    } else {
        Bytes block;
        while (block.size() < 3000) block.push_back((unsigned char)(rnd() % 16));
        while (d.size() < n) {
            d.insert(d.end(), block.begin(), block.begin() + rnd() % block.size());
            d.push_back((unsigned char)rnd());
        }
    }
    d.resize(n);
    return d;
}

// A bit stream written item by item, low bit first, for the hand-made streams below.
struct Bits {
    Bytes b;
    unsigned n = 0;
    void put(unsigned v, unsigned count) {
        for (unsigned i = 0; i < count; i++, n++) {
            if (n % 8 == 0) b.push_back(0);
            b.back() |= (unsigned char)(((v >> i) & 1) << (n % 8));
        }
    }
};

} // namespace

struct Mode {
    unsigned mode, dict;
};

class StormStreams : public ::testing::TestWithParam<Mode> {};

TEST_P(StormStreams, DecodeToTheImplodedData) {
    const Mode m = GetParam();
    for (const char *kind : {"text", "random", "runs", "mixed"}) {
        for (size_t size : {1, 700, 150000}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(size));
            const Bytes data = sample(kind, size);
            const Bytes stream = storm_implode(data, m.mode, m.dict);
            ASSERT_GE(stream.size(), 2u);
            ASSERT_EQ(stream[0], m.mode);
            ASSERT_EQ(1u << (stream[1] + 6), m.dict);
            Bytes out;
            unsigned left = 0;
            ASSERT_EQ(run(stream, &out, 0, &left), 0);
            EXPECT_TRUE(out == data) << "decoded " << out.size() << " of " << data.size();
            EXPECT_EQ(left, 0u);
            // Split into pieces of 1, 3 and 1,000 bytes: the same bytes come out.
            for (size_t step : {1, 3, 1000}) {
                ASSERT_EQ(run(stream, &out, step), 0) << "step " << step;
                EXPECT_TRUE(out == data) << "step " << step;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, StormStreams,
                         ::testing::Values(Mode{STORM_BINARY, 1024}, Mode{STORM_BINARY, 2048},
                                           Mode{STORM_BINARY, 4096}, Mode{STORM_ASCII, 1024},
                                           Mode{STORM_ASCII, 2048}, Mode{STORM_ASCII, 4096}),
                         [](const ::testing::TestParamInfo<Mode> &i) {
                             return std::string(i.param.mode ? "ascii" : "binary") +
                                    std::to_string(i.param.dict);
                         });

TEST(Blast, DecodesSCompImplodeAtEachOfItsDictionarySizes) {
    // SCompImplode picks the dictionary by the input's size.
    const struct {
        size_t size;
        unsigned char dict;
    } cases[] = {{0x400, 4}, {0x800, 5}, {0x8000, 6}};
    for (const auto &c : cases) {
        const Bytes data = sample("mixed", c.size);
        const Bytes stream = storm_scomp_implode(data);
        ASSERT_GE(stream.size(), 2u);
        EXPECT_EQ(stream[0], 0);
        EXPECT_EQ(stream[1], c.dict);
        Bytes out;
        ASSERT_EQ(run(stream, &out), 0);
        EXPECT_TRUE(out == data) << c.size;
        // And StormLib's own decoder agrees on the size.
        Bytes back(c.size);
        int n = (int)back.size();
        ASSERT_TRUE(SCompExplode(back.data(), &n, (void *)stream.data(), (int)stream.size()));
        EXPECT_TRUE(back == data);
    }
}

TEST(Blast, EveryCutStreamRunsOutOfInputWithAPrefixOfTheData) {
    for (unsigned mode : {STORM_BINARY, STORM_ASCII}) {
        const Bytes data = sample("text", 3000);
        const Bytes stream = storm_implode(data, mode, 4096);
        for (size_t cut = 0; cut < stream.size(); cut++) {
            const Bytes part(stream.begin(), stream.begin() + cut);
            Bytes out;
            ASSERT_EQ(run(part, &out, cut % 7), 2) << "cut at " << cut;
            ASSERT_LE(out.size(), data.size());
            ASSERT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << "cut at " << cut;
        }
    }
}

TEST(Blast, BytesAfterTheEndAreLeftAndPointedAt) {
    const Bytes data = sample("text", 500);
    Bytes stream = storm_implode(data, STORM_ASCII, 2048);
    const size_t end = stream.size();
    stream.insert(stream.end(), {'N', 'E', 'X', 'T', '!'});
    // Handed over whole, through *left and *in: nothing asked of infun, five bytes left over.
    In in = {&stream, stream.size(), 0, 0};
    Out o = {{}, 0};
    unsigned left = (unsigned)stream.size();
    unsigned char *p = stream.data();
    EXPECT_EQ(blast(in_fn, &in, out_fn, &o, &left, &p), 0);
    EXPECT_TRUE(o.bytes == data);
    EXPECT_EQ(in.calls, 0u);
    EXPECT_EQ(left, 5u);
    EXPECT_EQ(p, stream.data() + end);
}

TEST(Blast, RefusesBadHeadersWithBlastsCodes) {
    const Bytes good = storm_implode(sample("text", 100), STORM_BINARY, 1024);
    const struct {
        unsigned char lit, dict;
        int code;
    } cases[] = {{2, 4, -1}, {0xff, 4, -1}, {0, 3, -2}, {1, 7, -2}, {0, 0, -2}};
    for (const auto &c : cases) {
        Bytes s = good;
        s[0] = c.lit;
        s[1] = c.dict;
        Bytes out;
        EXPECT_EQ(run(s, &out), c.code) << int(c.lit) << " " << int(c.dict);
        EXPECT_TRUE(out.empty());
    }
    Bytes out;
    EXPECT_EQ(run(Bytes{}, &out), 2);
    EXPECT_EQ(run(Bytes{0}, &out), 2);
}

TEST(Blast, RefusesADistanceBeforeTheStart) {
    // Binary literals, 1,024-byte window. A literal 'a', a copy of 3 bytes from 1 back, the end
    // code: "aaaa", as StormLib's decoder confirms. Without the literal the copy reaches back
    // before the first byte.
    auto make = [](bool literal) {
        Bits w;
        w.put(0, 8);
        w.put(4, 8);
        if (literal) {
            w.put(0, 1);
            w.put('a', 8);
        }
        w.put(1, 1);    // a copy
        w.put(3, 2);    // length 3: the first two-bit code, stored inverted
        w.put(3, 2);    // distance high part 0: the first two-bit code, stored inverted
        w.put(0, 4);    // distance low bits: distance 1
        w.put(1, 1);    // a copy
        w.put(0, 7);    // length code 15 (264 + extra), the last seven-bit code, inverted
        w.put(0xff, 8); // extra 255: length 519, the end
        return w.b;
    };
    const Bytes ok = make(true), bad = make(false);
    Bytes storm(16);
    int n = (int)storm.size();
    ASSERT_TRUE(SCompExplode(storm.data(), &n, (void *)ok.data(), (int)ok.size()));
    ASSERT_EQ(std::string(storm.begin(), storm.begin() + n), "aaaa");
    Bytes out;
    EXPECT_EQ(run(ok, &out), 0);
    EXPECT_EQ(std::string(out.begin(), out.end()), "aaaa");
    EXPECT_EQ(run(bad, &out), -3);
    EXPECT_TRUE(out.empty());
}

TEST(Blast, OutputRefusalStopsWithOneAfterPassingWhatCameBefore) {
    const Bytes data = sample("random", 200000);
    const Bytes stream = storm_implode(data, STORM_BINARY, 4096);
    In in = {&stream, 0, 0, 0};
    Out o = {{}, 100000};
    EXPECT_EQ(blast(in_fn, &in, out_fn, &o, nullptr, nullptr), 1);
    EXPECT_GT(o.bytes.size(), 0u);
    EXPECT_LE(o.bytes.size(), 100000u);
    EXPECT_TRUE(std::equal(o.bytes.begin(), o.bytes.end(), data.begin()));
}
