// Writes the fuzz seeds of the DCL decoder into a folder (argument 1): StormLib's streams of
// text and binary data in both literal modes and every dictionary size, each with a split byte.
#include <stdio.h>

#include <string>
#include <vector>

#include "tests/disc/storm_dcl.h"

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    std::vector<unsigned char> text, bin;
    for (int i = 0; i < 3000; i++) text.push_back((unsigned char)"the fighter wins round one\r\n"[i % 28]);
    for (unsigned i = 0, x = 1; i < 3000; i++)
        bin.push_back((unsigned char)((x = x * 1103515245 + 12345) >> 16));
    int k = 0;
    for (const auto *d : {&text, &bin})
        for (unsigned mode : {0u, 1u})
            for (unsigned dict : {1024u, 2048u, 4096u}) {
                std::vector<unsigned char> s = storm_implode(*d, mode, dict);
                s.insert(s.begin(), (unsigned char)(k % 2 ? 7 : 0));
                std::string path = std::string(argv[1]) + "/seed" + std::to_string(k++);
                FILE *f = fopen(path.c_str(), "wb");
                if (!f || fwrite(s.data(), 1, s.size(), f) != s.size()) return 1;
                fclose(f);
            }
    return 0;
}
