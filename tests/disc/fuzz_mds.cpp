// Fuzz target: Alcohol descriptors beside their .mdf and another file a file-name block may name.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string d = fuzz_dir();
    static int once = (fuzz_raw_file(d + "x.mdf"), fuzz_raw_file(d + "a.bin"), 1);
    (void)once;
    fuzz_write(d + "x.mds", data, size);
    fuzz_open_and_read(d + "x.mds");
    return 0;
}
