// Fuzz target: a ZIP archive (or anything with an end record in its last 64 KiB).
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > RTP_SIZE_LIMIT) return 0;
    zip_budget_reset();
    uint8_t *copy = fuzz_copy(data, size); // exactly the input's bytes, so reads past them show
    zip_scan("fuzz.zip", copy, (uint32_t)size, 0);
    free(copy);
    rtp_clear();
    return 0;
}
