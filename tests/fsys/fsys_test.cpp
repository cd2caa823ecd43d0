// The file-system layer as its callers use it: listings in a fixed order (files, files by
// extension, every entry with its subfolders), reads at 64-bit offsets and short reads at the end,
// whole-file reads with their size limit, UTF-16 names, and the write side: a file replaced whole
// through its temporary name, no temporary file left by a write that failed, streams committed and
// dropped, folders made.
#include "fsys/fsys.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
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

void collect_all(const char *name, int is_folder, void *ctx) {
    ((std::vector<std::string> *)ctx)->push_back(std::string(name) + (is_folder ? "/" : ""));
}

std::string slurp(const std::string &path) {
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return "<none>";
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    fclose(f);
    return out;
}

// Every name in the folder, sorted, so a test sees a temporary file left beside the one it wrote.
std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

constexpr FsWriteOpts k_flat = {".tmp~", 0, 1};
constexpr FsWriteOpts k_nested = {".tmp~", 1, 0};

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

TEST(Fsys, ListsEveryEntryWithItsSubfoldersInNameOrder) {
    std::string d = fresh_dir("listall");
    char sep = d.back();
    for (const char *n : {"b.bin", "A.cue", "Zed"}) put(d + n, "x");
    for (const char *n : {"a_dir", "C", "z"}) fs::create_directories(d + n);
    put(d + "C" + sep + "inner.txt", "y");
    std::vector<std::string> got;
    // With and without the separator at the end.
    ASSERT_EQ(fs_list_all(d.c_str(), collect_all, &got), 1);
    EXPECT_EQ(got, (std::vector<std::string>{"A.cue", "a_dir/", "b.bin", "C/", "z/", "Zed"}));
    got.clear();
    ASSERT_EQ(fs_list_all((d + "C").c_str(), collect_all, &got), 1);
    EXPECT_EQ(got, (std::vector<std::string>{"inner.txt"}));
    got.clear();
    EXPECT_EQ(fs_list_all((d + "a_dir").c_str(), collect_all, &got), 1); // listed, and empty
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(fs_list_all((d + "missing").c_str(), collect_all, &got), 0);
    EXPECT_EQ(fs_list_all((d + "b.bin").c_str(), collect_all, &got), 0); // a file is no folder
    EXPECT_TRUE(got.empty());
}

TEST(Fsys, ListsByExtensionInTheOrderOfTheExtensions) {
    std::string d = fresh_dir("ext");
    for (const char *n : {"b.png", "A.JPG", "a.PNG", "c.jpeg", "x.png.txt", "png", "y.bmp"}) put(d + n, "x");
    fs::create_directories(d + "folder.png");
    const char *const exts[] = {".png", ".jpg", ".jpeg", nullptr};
    std::vector<std::string> got;
    EXPECT_EQ(fs_list_ext(d.c_str(), exts, collect, &got), 4);
    EXPECT_EQ(got, (std::vector<std::string>{"a.PNG", "b.png", "A.JPG", "c.jpeg"}));
    got.clear();
    const char *const none[] = {".cue", nullptr};
    EXPECT_EQ(fs_list_ext(d.c_str(), none, collect, &got), 0);
    EXPECT_TRUE(got.empty());
}

TEST(Fsys, WriteReplacesAnExistingFileWholeAndLeavesNoTemporaryFile) {
    std::string d = fresh_dir("replace");
    std::string p = d + "GAME.EXE";
    put(p, "the old content, longer than the new");
    // A longer temporary file left by a killed run is replaced, not written into.
    put(p + ".tmp~", "half of an earlier write, cut short by a kill");
    ASSERT_EQ(fs_write_file(p.c_str(), "new", 3, &k_flat), 1);
    EXPECT_EQ(slurp(p), "new");
    ASSERT_EQ(fs_write_file(p.c_str(), "", 0, &k_flat), 1); // no bytes is a file of no bytes
    EXPECT_EQ(slurp(p), "");
    EXPECT_EQ(names_in(d), (std::vector<std::string>{"GAME.EXE"}));
}

TEST(Fsys, FailedWritesLeaveThePathAsItWasAndNoTemporaryFile) {
    std::string d = fresh_dir("fail");
    char sep = d.back();
    // The rename fails: a folder stands at the path. The temporary file was written and must go.
    fs::create_directories(d + "taken");
    EXPECT_EQ(fs_write_file((d + "taken").c_str(), "data", 4, &k_flat), 0);
    EXPECT_EQ(fs_kind((d + "taken").c_str()), FS_FOLDER);
    // The temporary file cannot be made: its folder is missing and the options make none.
    std::string deep = d + "no" + sep + "such" + sep + "f.bin";
    EXPECT_EQ(fs_write_file(deep.c_str(), "data", 4, &k_flat), 0);
    // The same through a stream, whose commit fails at the rename.
    FsStream *s = fs_stream_open((d + "taken").c_str(), &k_flat);
    ASSERT_TRUE(s);
    EXPECT_EQ(fs_stream_append(s, "data", 4), 1);
    EXPECT_EQ(fs_stream_commit(s), 0);
    EXPECT_EQ(names_in(d), (std::vector<std::string>{"taken"}));
    EXPECT_EQ(fs_stream_open(deep.c_str(), &k_flat), nullptr);
    // A temporary name that does not fit is refused before anything is made.
    char small[8];
    EXPECT_EQ(fs_temp_name("GAME.EXE", ".tmp~", small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(fs_temp_name("GAME", ".tmp", small, sizeof small), 0);
    EXPECT_EQ(fs_temp_name("GAM", ".tmp", small, sizeof small), 1);
    EXPECT_STREQ(small, "GAM.tmp");
}

TEST(Fsys, StreamKeepsTheOldFileUntilCommitAndAbortDropsIt) {
    std::string d = fresh_dir("stream");
    std::string p = d + "track02.wav";
    put(p, "old");
    // Small appends around the buffer's size and one larger than it, then a header at offset 0.
    std::string want(16, 'H');
    FsStream *s = fs_stream_open(p.c_str(), &k_flat);
    ASSERT_TRUE(s);
    ASSERT_EQ(fs_stream_append(s, std::string(16, '-').data(), 16), 1);
    for (int i = 0; i < 3; i++) {
        std::string piece((size_t)40000 + i, (char)('a' + i));
        ASSERT_EQ(fs_stream_append(s, piece.data(), piece.size()), 1);
        want += piece;
    }
    std::string big(200000, 'z');
    ASSERT_EQ(fs_stream_append(s, big.data(), big.size()), 1);
    want += big;
    ASSERT_EQ(fs_stream_write_at(s, 0, std::string(16, 'H').data(), 16), 1);
    ASSERT_EQ(fs_stream_append(s, "end", 3), 1); // still in the buffer when committed
    want += "end";
    EXPECT_EQ(slurp(p), "old"); // the path keeps its file while the new one is written
    EXPECT_EQ(names_in(d), (std::vector<std::string>{"track02.wav", "track02.wav.tmp~"}));
    ASSERT_EQ(fs_stream_commit(s), 1);
    EXPECT_EQ(slurp(p), want);
    EXPECT_EQ(names_in(d), (std::vector<std::string>{"track02.wav"}));

    s = fs_stream_open(p.c_str(), &k_flat);
    ASSERT_TRUE(s);
    ASSERT_EQ(fs_stream_append(s, "dropped", 7), 1);
    fs_stream_abort(s);
    EXPECT_EQ(slurp(p), want);
    EXPECT_EQ(names_in(d), (std::vector<std::string>{"track02.wav"}));
}

TEST(Fsys, FoldersAreMadeOnTheWayAndAnExistingOneIsFine) {
    std::string d = fresh_dir("mkdir");
    char sep = d.back();
    std::string abc = d + "a" + sep + "b" + sep + "c";
    ASSERT_EQ(fs_make_folders(abc.c_str()), 1);
    EXPECT_EQ(fs_kind(abc.c_str()), FS_FOLDER);
    EXPECT_EQ(fs_make_folders(abc.c_str()), 1);
    EXPECT_EQ(fs_make_folder((d + "a").c_str()), 1);
    // A file in the way: no folder can be made there.
    put(d + "file", "x");
    EXPECT_EQ(fs_make_folder((d + "file").c_str()), 0);
    EXPECT_EQ(fs_make_folders((d + "file" + sep + "sub").c_str()), 0);
    // The parents of a file, not the file; then a write that makes them itself.
    std::string music = d + "music" + sep + "3do" + sep + "osk.wav";
    ASSERT_EQ(fs_make_parents(music.c_str()), 1);
    EXPECT_EQ(fs_kind((d + "music" + sep + "3do").c_str()), FS_FOLDER);
    EXPECT_EQ(fs_kind(music.c_str()), FS_NONE);
    std::string patch = d + "game" + sep + "NEWDIR" + sep + "NEW.DAT";
    ASSERT_EQ(fs_write_file(patch.c_str(), "added", 5, &k_nested), 1);
    EXPECT_EQ(slurp(patch), "added");
    // A copy goes the same way.
    std::string copy = d + "copies" + sep + "NEW.DAT";
    ASSERT_EQ(fs_copy_file(patch.c_str(), copy.c_str(), &k_nested), 1);
    EXPECT_EQ(slurp(copy), "added");
    EXPECT_EQ(fs_copy_file((d + "none").c_str(), copy.c_str(), &k_nested), 0);
    EXPECT_EQ(slurp(copy), "added");
}

// ---- names from outside

TEST(FsysNames, OneRuleForEveryNameFromOutside) {
    const char *good[] = {"ZANDORAX.EXE", "DATA\\X.BIN", "a/b/c.txt", "CONFIG.DAT", "COM10",   "LPT",
                          "x..y",         ".hidden",     "CONSOLE",   "nul_.txt",   "AUXX.DAT"};
    const char *bad[] = {
        "",           "..",       "..\\x",        "a\\..\\b",   "a/../b",    "..\\..\\x",  "C:x",
        "C:\\x",      "\\x",      "/x",           "\\\\srv\\s", "//srv/s/x", "\\\\.\\nul", "\\\\?\\C:\\x",
        "CON",        "con.txt",  "Nul",          "NUL.TXT",    "aux.dat.x", "AUX",        "COM1",
        "COM1.part",  "lpt9.txt", "LPT1.DAT",     "CONIN$",     "conout$",   "CLOCK$",     "DATA\\PRN",
        "SUB\\PRN.X", "x:stream", "a.txt::$DATA", "a\\\\b",     "a\\",       "...",        ". .",
        "...\\x",     ". .\\x",   "con .txt",     "CON.",       "prn  ",
    };
    for (const char *n : good) EXPECT_EQ(fs_name_safe(n), 1) << n;
    for (const char *n : bad) EXPECT_EQ(fs_name_safe(n), 0) << n;
    EXPECT_EQ(fs_name_safe(nullptr), 0);
}

// ---- the fault seam

namespace {

// The four steps of one whole-file write, in order: create, write, flush, rename.
constexpr long k_steps_of_a_write = 4;

} // namespace

TEST(FsysFault, EachStepOfAWriteFailsAloneAndLeavesTheOldFile) {
    std::string d = fresh_dir("fault");
    std::string p = d + "f.dat";
    put(p, "old");
    fs_fault_set(0, 0);
    ASSERT_EQ(fs_write_file(p.c_str(), "counted", 7, &k_flat), 1);
    EXPECT_EQ(fs_fault_steps(), k_steps_of_a_write);
    for (long n = 1; n <= k_steps_of_a_write; n++) {
        put(p, "old");
        fs_fault_set(n, 0);
        EXPECT_EQ(fs_write_file(p.c_str(), "new", 3, &k_flat), 0) << n;
        EXPECT_EQ(slurp(p), "old") << n;
        EXPECT_EQ(names_in(d), std::vector<std::string>{"f.dat"}) << n;
    }
    // Past the last step nothing fails.
    fs_fault_set(k_steps_of_a_write + 1, 0);
    EXPECT_EQ(fs_write_file(p.c_str(), "new", 3, &k_flat), 1);
    EXPECT_EQ(slurp(p), "new");
    fs_fault_set(0, 0);
}

TEST(FsysFault, TheStepThatEndsTheProcessIsNeverDone) {
    std::string d = fresh_dir("fault_end");
    std::string p = d + "f.dat";
    put(p, "old");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Ended before the rename (step 4): the temporary file is whole, the path still old.
    EXPECT_EXIT(
        {
            fs_fault_set(4, 1);
            fs_write_file(p.c_str(), "new", 3, &k_flat);
            _Exit(0);
        },
        testing::ExitedWithCode(FS_FAULT_EXIT), "");
    EXPECT_EQ(slurp(p), "old");
    EXPECT_EQ(slurp(p + ".tmp~"), "new");
}

// ---- copies

TEST(FsysCopy, CopiesInPiecesAndFailsWholeOrNotAtAll) {
    std::string d = fresh_dir("copy");
    std::string big(3 * (1u << 20) + 12345, '\0');
    for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 7 + i / 4096);
    put(d + "src.bin", big);
    put(d + "dst.bin", "old");
    fs_fault_set(0, 0);
    ASSERT_EQ(fs_copy_file((d + "src.bin").c_str(), (d + "dst.bin").c_str(), &k_flat), 1);
    EXPECT_TRUE(slurp(d + "dst.bin") == big);
    // Written in pieces: more write steps than create, flush and rename and one write.
    long steps = fs_fault_steps();
    EXPECT_GT(steps, k_steps_of_a_write);
    for (long n : {1L, 2L, steps - 1, steps}) {
        put(d + "dst.bin", "old");
        fs_fault_set(n, 0);
        EXPECT_EQ(fs_copy_file((d + "src.bin").c_str(), (d + "dst.bin").c_str(), &k_flat), 0) << n;
        EXPECT_EQ(slurp(d + "dst.bin"), "old") << n;
        EXPECT_EQ(names_in(d), (std::vector<std::string>{"dst.bin", "src.bin"})) << n;
    }
    fs_fault_set(0, 0);
    EXPECT_EQ(fs_copy_file((d + "none.bin").c_str(), (d + "dst.bin").c_str(), &k_flat), 0);
    EXPECT_EQ(fs_flush_folder(d.c_str()), 1);
    EXPECT_EQ(fs_flush_folder((d + "none").c_str()), 0);
}
