// Fuzz target: plain images with sound files beside them. Input: one byte (bits 0-2: number of
// sibling names; bit 6: the image's bytes are repeated up to 600 raw sectors, so that its reads
// cross the reader's batches; bit 7: the image is a .bin rather than an .iso), that many names
// each ending in a newline, then the image's bytes.
#include <dirent.h>

#include "fuzz_common.h"

static void clear_dir(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) unlink((dir + e->d_name).c_str());
    closedir(d);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string d = fuzz_dir();
    if (size < 1) return 0;
    clear_dir(d);
    unsigned names = data[0] & 7;
    const char *image = (data[0] & 0x80) ? "img.bin" : "img.iso";
    size_t pos = 1;
    for (unsigned i = 0; i < names && pos < size; i++) {
        std::string name;
        while (pos < size && data[pos] != '\n') {
            char c = (char)data[pos++];
            if (c != '/' && c != 0 && name.size() < 120) name += c;
        }
        pos++;
        if (name.empty() || name == "." || name == ".." || name == image) continue;
        fuzz_write(d + name, "", 0);
    }
    if (pos > size) pos = size;
    if ((data[0] & 0x40) && pos < size) {
        static std::string big;
        big.clear();
        while (big.size() < (size_t)FUZZ_RAW_SECTORS * 2352) big.append((const char *)data + pos, size - pos);
        fuzz_write(d + image, big.data(), big.size());
    } else {
        fuzz_write(d + image, data + pos, size - pos);
    }
    fuzz_open_and_read(d + image);
    return 0;
}
