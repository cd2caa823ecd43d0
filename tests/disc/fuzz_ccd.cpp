// Fuzz target: CloneCD descriptors (the INI reader and the track table) beside a raw .img.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string d = fuzz_dir();
    static int once = (fuzz_raw_file(d + "x.img"), 1);
    (void)once;
    fuzz_write(d + "x.ccd", data, size);
    fuzz_open_and_read(d + "x.ccd");
    // The INI reader on its own, with the keys and sections a descriptor is asked for.
    char out[64];
    ini_get_string((const char *)data, size, "TRACK 1", "MODE", " 'def' ", out, sizeof out);
    ini_get_string((const char *)data, size, "track 2", "index 1", "", out, 3);
    return 0;
}
