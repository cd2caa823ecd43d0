// Fuzz target of the DCL explode decoder: the first byte picks how the input is split into
// pieces (0: all at once), the rest is the stream. Checks the return code is one of blast's
// and that *left stays within the last piece.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "disc/blast.h"

namespace {

struct In {
    const uint8_t *p;
    size_t n, step;
    size_t last;
};

unsigned in_fn(void *how, unsigned char **buf) {
    In *in = (In *)how;
    size_t k = in->n < in->step ? in->n : in->step;
    *buf = (unsigned char *)in->p;
    in->p += k;
    in->n -= k;
    if (k) in->last = k; // the last piece that held bytes
    return (unsigned)k;
}

int out_fn(void *how, unsigned char *buf, unsigned len) {
    // Touch every byte, so a read of memory never written shows under the sanitizers.
    unsigned sum = 0;
    for (unsigned i = 0; i < len; i++) sum += buf[i];
    *(size_t *)how += len + (sum & 0);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    In in = {data + 1, size - 1, data[0] ? data[0] : size, 0};
    size_t out = 0;
    unsigned left = 0;
    unsigned char *at = nullptr;
    const int r = blast(in_fn, &in, out_fn, &out, &left, &at);
    if (r < -3 || r > 2) abort();
    if (left > in.last) abort();
    return 0;
}
