// Fixture tool: packs files the way the game's installer archive holds them, each member one
// PKWare DCL imploded stream made by StormLib, one after another in the archive, and writes the
// text index beside it (count, then name, first byte, last byte, unpacked size; CR LF after
// every item). Every stream is exploded again with StormLib and compared before it is written.
//
//   zndrx-implode ARCHIVE INDEX NAME=FILE...
#include <StormLib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

static std::vector<unsigned char> slurp(const char *path) {
    std::vector<unsigned char> v;
    FILE *f = fopen(path, "rb");
    if (!f) return v;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
    fclose(f);
    return v;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: zndrx-implode ARCHIVE INDEX NAME=FILE...\n");
        return 2;
    }
    std::vector<unsigned char> arc;
    std::string index = std::to_string(argc - 3) + "\r\n";
    for (int i = 3; i < argc; i++) {
        const char *eq = strchr(argv[i], '=');
        if (!eq) return 2;
        std::string name(argv[i], eq - argv[i]);
        std::vector<unsigned char> in = slurp(eq + 1);
        if (in.empty()) {
            fprintf(stderr, "zndrx-implode: cannot read %s (or it is empty)\n", eq + 1);
            return 1;
        }
        // Room for the worst case, so StormLib never falls back to storing the bytes as they are.
        int cap = (int)in.size() * 2 + 1024, n = cap;
        std::vector<unsigned char> out(cap);
        if (!SCompImplode(out.data(), &n, in.data(), (int)in.size()) || n >= cap) {
            fprintf(stderr, "zndrx-implode: cannot implode %s\n", eq + 1);
            return 1;
        }
        std::vector<unsigned char> back(in.size() + 16);
        int m = (int)back.size();
        if (!SCompExplode(back.data(), &m, out.data(), n) || m != (int)in.size() ||
            memcmp(back.data(), in.data(), in.size()) != 0) {
            fprintf(stderr, "zndrx-implode: %s does not explode back\n", eq + 1);
            return 1;
        }
        size_t first = arc.size();
        arc.insert(arc.end(), out.begin(), out.begin() + n);
        index += name + "\r\n" + std::to_string(first) + "\r\n" + std::to_string(arc.size() - 1) + "\r\n" +
                 std::to_string(in.size()) + "\r\n";
    }
    FILE *a = fopen(argv[1], "wb"), *x = fopen(argv[2], "wb");
    if (!a || !x || fwrite(arc.data(), 1, arc.size(), a) != arc.size() ||
        fwrite(index.data(), 1, index.size(), x) != index.size())
        return 1;
    fclose(a);
    fclose(x);
    return 0;
}
