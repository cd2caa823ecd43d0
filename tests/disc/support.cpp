#include "support.h"

#include <stdio.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

std::string fx(const std::string &rel) {
    std::string r = rel;
    for (char &c : r)
        if (c == '/') c = SEP[0];
    return std::string(DISC_FIXTURES) + SEP + r;
}

std::string scratch(const std::string &name) {
    std::string d = fx("scratch/" + name);
    std::error_code ec;
    fs::remove_all(d, ec);
    fs::create_directories(d, ec);
    return d + SEP;
}

void put(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

void put(const std::string &path, const std::vector<uint8_t> &bytes) {
    put(path, std::string(bytes.begin(), bytes.end()));
}

void put_sparse(const std::string &path, uint64_t size) {
    put(path, std::string());
    std::error_code ec;
    fs::resize_file(path, size, ec);
    ASSERT_FALSE(ec) << path;
}

std::vector<uint8_t> slurp(const std::string &path) {
    std::vector<uint8_t> v;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return v;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
    fclose(f);
    return v;
}

std::vector<uint8_t> raw_sector(int mode, uint8_t fill, bool sync) {
    std::vector<uint8_t> s(2352, 0);
    if (sync) {
        for (int i = 1; i < 11; i++) s[i] = 0xFF;
    }
    s[15] = (uint8_t)mode;
    int at = mode == 2 ? 24 : 16;
    for (int i = 0; i < 2048; i++) s[at + i] = fill;
    return s;
}

std::vector<uint8_t> raw_sectors(int mode, int n, uint8_t first_fill) {
    std::vector<uint8_t> v;
    for (int i = 0; i < n; i++) {
        std::vector<uint8_t> s = raw_sector(mode, (uint8_t)(first_fill + i));
        v.insert(v.end(), s.begin(), s.end());
    }
    return v;
}

std::string base_name(const std::string &path) {
    size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string table(const DiscImage &img) {
    std::string out;
    for (int i = 0; i < img.count; i++) {
        const DiscTrack &t = img.tracks[i];
        char line[512];
        snprintf(line, sizeof line, "%d %s %d %llu %u %u %u %d %s\n", t.number, t.audio ? "audio" : "data",
                 t.kind, (unsigned long long)t.offset, t.sector_size, t.data_offset, t.length, t.big_endian,
                 base_name(t.path).c_str());
        out += line;
    }
    return out;
}
