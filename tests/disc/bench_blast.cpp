// DCL decoding speed: our explode decoder and StormLib's SCompExplode on the same streams
// (StormLib's implode of text and of game-like binary data, both literal modes, 4,096-byte
// window), in one run. Prints MB/s of decoded output for each and their ratio (goal >= 1.0).
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <random>
#include <vector>

#include "disc/blast.h"
#include "tests/disc/storm_dcl.h"

using Bytes = std::vector<unsigned char>;

namespace {

struct In {
    const Bytes *s;
    int given;
};

// Hands over the whole stream on the first call and returns 0 on later ones, which blast takes as
// the end of input.
unsigned in_fn(void *how, unsigned char **buf) {
    In *in = (In *)how;
    if (in->given++) return 0;
    *buf = (unsigned char *)in->s->data();
    return (unsigned)in->s->size();
}

struct Out {
    unsigned char *p;
    size_t n, cap;
};

// A nonzero return makes blast stop with an error, so output that would overrun the buffer ends
// the decoding before anything is copied.
int out_fn(void *how, unsigned char *buf, unsigned len) {
    Out *o = (Out *)how;
    if (o->n + len > o->cap) return 1;
    memcpy(o->p + o->n, buf, len);
    o->n += len;
    return 0;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Times both decoders over four streams, two data sets in two literal modes, for five rounds,
// about 168 MB of output each. The fixed seed gives the same data on every run, and a failed
// decode ends the program with 1.
int main() {
    // Members of a game archive: text files, and binary data with repeats (images, tables, code).
    std::mt19937 rnd(99);
    std::vector<Bytes> data(2);
    const char *words[] = {"the ", "fighter ", "Zandorax ", "round ", "one\r\n", "wins ", "FIGHT! ", "a "};
    while (data[0].size() < (8u << 20))
        for (const char *c = words[rnd() % 8]; *c; c++) data[0].push_back((unsigned char)*c);
    Bytes block;
    while (block.size() < 4000) block.push_back((unsigned char)(rnd() % 64));
    while (data[1].size() < (8u << 20)) {
        // Copies a run of 1 to 3999 bytes from the block, giving the coder repeats to match; the
        // 40 random bytes after it are mostly left as literals.
        data[1].insert(data[1].end(), block.begin() + rnd() % 2000, block.begin() + 2000 + rnd() % 2000);
        for (int i = 0; i < 40; i++) data[1].push_back((unsigned char)rnd());
    }
    struct Stream {
        Bytes s;
        // Points into data, so that vector must not grow or shrink once the streams are built.
        const Bytes *d;
    };
    std::vector<Stream> streams;
    for (auto &d : data)
        for (unsigned mode : {STORM_BINARY, STORM_ASCII})
            streams.push_back({storm_implode(d, mode, 4096), &d});

    // Each data set passes 8 MiB by less than its last append, at most 3999 + 40 bytes, so this
    // holds either one.
    Bytes out((9u << 20) + 4096);
    double ours = 0, storm = 0, bytes = 0;
    const int rounds = 5;
    for (int r = 0; r < rounds; r++)
        for (auto &st : streams) {
            In in = {&st.s, 0};
            Out o = {out.data(), 0, out.size()};
            double t = now();
            if (blast(in_fn, &in, out_fn, &o, nullptr, nullptr) != 0 || o.n != st.d->size() ||
                memcmp(out.data(), st.d->data(), o.n) != 0) {
                fprintf(stderr, "blast: wrong output\n");
                return 1;
            }
            ours += now() - t;
            // Carries the buffer's capacity in and the decoded size out, so it is set afresh for
            // each stream.
            int n = (int)out.size();
            t = now();
            if (!SCompExplode(out.data(), &n, st.s.data(), (int)st.s.size()) || (size_t)n != st.d->size()) {
                fprintf(stderr, "SCompExplode failed\n");
                return 1;
            }
            storm += now() - t;
            bytes += (double)st.d->size();
        }
    // Both decoders produce the same bytes, so the ratio of speeds is the inverse ratio of times:
    // 2 s for ours against 3 s gives 1.50, and above 1 ours is faster.
    const double mb = bytes / 1e6;
    printf(
        "DCL explode, %.0f MB of output: ours %.1f MB/s, SCompExplode %.1f MB/s, ratio %.2f (goal >= 1.0)\n",
        mb, mb / ours, mb / storm, storm / ours);
    return 0;
}
