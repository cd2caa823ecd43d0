// Fuzz target: cue sheets (beside a raw file they may name as a.bin or through the renamed-image rule).
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string d = fuzz_dir();
    static int once =
        (fuzz_raw_file(d + "a.bin"), fuzz_raw_file(d + "x.bin"), fuzz_write(d + "b.flac", "", 0), 1);
    (void)once;
    fuzz_write(d + "x.cue", data, size);
    fuzz_open_and_read(d + "x.cue");
    return 0;
}
