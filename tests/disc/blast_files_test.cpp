// The DCL explode decoder on streams StormLib wrote (make_dcl_fixtures.py), in both builds: the
// 32-bit Windows build decodes every dictionary size and literal mode as the host build does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "disc/blast.h"
#include "fsys/fsys.h"

#ifndef DCL_FIXTURES
#error DCL_FIXTURES must name the fixture folder
#endif

using Bytes = std::vector<unsigned char>;

static Bytes load(const std::string &name) {
#ifdef _WIN32
    const std::string path = std::string(DCL_FIXTURES) + "\\" + name;
#else
    const std::string path = std::string(DCL_FIXTURES) + "/" + name;
#endif
    size_t n = 0;
    uint8_t *p = fs_read_all(path.c_str(), 1 << 24, &n);
    Bytes v(p, p + (p ? n : 0));
    free(p);
    return v;
}

struct Whole {
    const Bytes *s;
    int given;
};

static unsigned whole_in(void *how, unsigned char **buf) {
    Whole *w = (Whole *)how;
    if (w->given++) return 0;
    *buf = (unsigned char *)w->s->data();
    return (unsigned)w->s->size();
}

static int collect(void *how, unsigned char *buf, unsigned len) {
    ((Bytes *)how)->insert(((Bytes *)how)->end(), buf, buf + len);
    return 0;
}

static int explode(const Bytes &stream, Bytes *out) {
    Whole w = {&stream, 0};
    out->clear();
    return blast(whole_in, &w, collect, out, nullptr, nullptr);
}

TEST(BlastFiles, StormLibStreamsDecodeToTheirData) {
    std::vector<std::string> names = {"scomp-1024", "scomp-2048", "scomp-32768"};
    for (const char *kind : {"text", "binary"})
        for (const char *mode : {"binary", "ascii"})
            for (const char *dict : {"1024", "2048", "4096"})
                names.push_back(std::string(kind) + "-" + mode + "-" + dict);
    for (const std::string &n : names) {
        const Bytes data = load(n + ".bin"), stream = load(n + ".imp");
        ASSERT_FALSE(data.empty()) << n;
        ASSERT_GE(stream.size(), 2u) << n;
        Bytes out;
        EXPECT_EQ(explode(stream, &out), 0) << n;
        EXPECT_TRUE(out == data) << n << ": " << out.size() << " of " << data.size() << " bytes";
        // Cut before its last byte (which holds the end code), the stream runs out of input
        // with at most all of the data out.
        const Bytes cut(stream.begin(), stream.end() - 1);
        EXPECT_EQ(explode(cut, &out), 2) << n;
        EXPECT_TRUE(out.size() <= data.size() && std::equal(out.begin(), out.end(), data.begin())) << n;
    }
}
