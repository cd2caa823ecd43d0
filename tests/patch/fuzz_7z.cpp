// Fuzz target: a 7z archive.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char *const ex[] = {".rtp", ".zip", ".exe", nullptr};
    // The unpacking budget carries over between calls; without this reset, earlier inputs could
    // decide how a later one ends.
    zip_budget_reset();
    uint8_t *copy = fuzz_copy(data, size);
    unpack7z(copy, size, ex, sz_found, "fuzz.7z");
    free(copy);
    rtp_clear();
    return 0;
}
