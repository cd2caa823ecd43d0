// Fuzz target: Nero images (footer, chunk walk, DAOX/DAOI/ETN2/ETNF entries).
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string d = fuzz_dir();
    fuzz_write(d + "x.nrg", data, size);
    fuzz_open_and_read(d + "x.nrg");
    return 0;
}
