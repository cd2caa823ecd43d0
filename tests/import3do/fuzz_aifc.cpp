// Fuzz target: any bytes as an AIFF-C music file; every decoded sample is read back.
#include "import3do/import3do.h"
#include <stdlib.h>

volatile int32_t g_fuzz_sink; // keeps the reads of the samples

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint64_t frames = 0;
    int16_t *s = aifc_decode(data, size, &frames);
    if (s) {
        int32_t sum = 0;
        for (uint64_t i = 0; i < 2 * frames; i++) sum += s[i];
        g_fuzz_sink = sum;
        free(s);
    }
    return 0;
}
