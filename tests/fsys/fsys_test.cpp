// The file-system layer as its callers use it: listings in a fixed order, reads at 64-bit
// offsets and short reads at the end, whole-file reads with their size limit, UTF-16 names.
#include "fsys/fsys.h"

#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::string fresh_dir(const char *name) {
    fs::path d = fs::temp_directory_path() / (std::string("zfsys_") + name);
    std::error_code ec;
    fs::remove_all(d, ec);
    fs::create_directories(d);
    return (d / "").string();
}

void put(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

void collect(const char *name, void *ctx) {
    ((std::vector<std::string> *)ctx)->push_back(name);
}

} // namespace

TEST(Fsys, ListsFilesWithThePrefixInNameOrderSkippingFolders) {
    std::string d = fresh_dir("list");
    for (const char *n : {"b.bin", "A.cue", "a2.img", "ab.cue", "other.txt"}) put(d + n, "x");
    fs::create_directories(d + "a_folder");
    std::vector<std::string> got;
    EXPECT_EQ(fs_list(d.c_str(), "", collect, &got), 5);
    EXPECT_EQ(got, (std::vector<std::string>{"A.cue", "a2.img", "ab.cue", "b.bin", "other.txt"}));
    got.clear();
    EXPECT_EQ(fs_list(d.c_str(), "a", collect, &got), 2); // the prefix keeps its case
    EXPECT_EQ(got, (std::vector<std::string>{"a2.img", "ab.cue"}));
    got.clear();
    EXPECT_EQ(fs_list((d + "missing" + d.substr(d.size() - 1)).c_str(), "", collect, &got), 0);
    EXPECT_TRUE(got.empty());
}

TEST(Fsys, NameOrderIgnoresCaseThenUsesBytes) {
    EXPECT_TRUE(fs_name_less("abc", "ABD"));
    EXPECT_FALSE(fs_name_less("ABD", "abc"));
    EXPECT_TRUE(fs_name_less("ab", "abc"));
    EXPECT_TRUE(fs_name_less("ABC", "abc"));
    EXPECT_FALSE(fs_name_less("abc", "ABC"));
    EXPECT_FALSE(fs_name_less("abc", "abc"));
}

TEST(Fsys, ReadsAtOffsetsPastFourGigabytesAndStopsAtTheEnd) {
    std::string d = fresh_dir("big");
    std::string p = d + "sparse.bin";
    put(p, "");
    uint64_t at = (5ull << 30) + 123;
    {
        std::error_code ec;
        fs::resize_file(p, at, ec);
        ASSERT_FALSE(ec);
        FILE *f = fopen(p.c_str(), "ab");
        ASSERT_TRUE(f);
        fwrite("tail", 1, 4, f);
        fclose(f);
    }
    uint64_t size = 0;
    ASSERT_TRUE(fs_size(p.c_str(), &size));
    EXPECT_EQ(size, at + 4);
    FsFile *f = fs_open(p.c_str());
    ASSERT_TRUE(f);
    char buf[16] = {};
    EXPECT_EQ(fs_read(f, at, buf, sizeof buf), 4u);
    EXPECT_EQ(std::string(buf, 4), "tail");
    EXPECT_EQ(fs_read(f, at + 4, buf, sizeof buf), 0u);
    fs_close(f);
    fs::remove(p);
}

TEST(Fsys, ReadAllKeepsToItsLimitAndEndsInNul) {
    std::string d = fresh_dir("all");
    put(d + "t.cue", "FILE x");
    size_t n = 0;
    uint8_t *b = fs_read_all((d + "t.cue").c_str(), 6, &n);
    ASSERT_TRUE(b);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(std::string((char *)b), "FILE x");
    free(b);
    EXPECT_EQ(fs_read_all((d + "t.cue").c_str(), 5, &n), nullptr);
    EXPECT_EQ(fs_read_all(d.c_str(), 1000, &n), nullptr); // a folder
    EXPECT_FALSE(fs_open(d.c_str()));
    EXPECT_FALSE(fs_exists((d + "none").c_str()));
    EXPECT_TRUE(fs_exists(d.c_str()));
}

TEST(Fsys, Utf16NamesCutAtTheBufferAndAlwaysTerminated) {
    const uint16_t name[] = {'d', 'i', 's', 'c', '.', 'b', 'i', 'n'};
    char out[5];
    EXPECT_EQ(fs_path_from_utf16(name, 8, out, sizeof out), 4u);
    EXPECT_STREQ(out, "disc");
    char full[64];
    EXPECT_EQ(fs_path_from_utf16(name, 8, full, sizeof full), 8u);
    EXPECT_STREQ(full, "disc.bin");
#ifndef _WIN32
    // On the host paths are UTF-8: a letter outside ASCII and one outside the basic plane.
    const uint16_t intl[] = {0x00E9, 'x', 0xD83D, 0xDCBF};
    EXPECT_EQ(fs_path_from_utf16(intl, 4, full, sizeof full), 7u);
    EXPECT_STREQ(full, "\xC3\xA9x\xF0\x9F\x92\xBF");
#endif
}
