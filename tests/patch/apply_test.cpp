// Patch application over scratch loader folders: passes in any order, the second call, the
// target among files of the same name, folders, failed rebuilds, unsafe names.
#include <gtest/gtest.h>

#include "patch/patch.h"
#include "support.h"

// A loader folder: game/ from a fixture folder, patches/ holding the given fixture files.
static fs::path loader(const std::string &tag, const std::string &game_from,
                       const std::vector<std::pair<std::string, std::string>> &patches) {
    fs::path base = scratch(tag);
    fs::create_directories(base / "game");
    if (!game_from.empty()) copy_tree(fixture(game_from), base / "game");
    fs::create_directories(base / "patches");
    for (const auto &p : patches) {
        fs::create_directories((base / "patches" / p.second).parent_path());
        fs::copy_file(fixture(p.first), base / "patches" / p.second);
    }
    return base;
}

static int apply(const fs::path &base) {
    log_clear();
    return patches_apply(native(base).c_str(), native(base / "game").c_str());
}

static bool has(const std::string &line) {
    return log_text().find(line + "\n") != std::string::npos;
}

TEST(Apply, BothPatchesInEitherOrderThenNothingToDo) {
    // The table is filled in name order, so these two layouts try 1.6 before 1.5 and after it.
    for (auto names : {std::pair<std::string, std::string>{"A16.RTP", "B15.RTP"}, {"B16.RTP", "A15.RTP"}}) {
        fs::path base = loader("order_" + names.first, "game/1.0",
                               {{"rtp/p16.rtp", names.first}, {"rtp/p15.rtp", names.second}});
        EXPECT_EQ(apply(base), 2) << log_text();
        EXPECT_TRUE(has("patch applied: patches\\" + names.second + " (2 files)")) << log_text();
        EXPECT_TRUE(has("patch applied: patches\\" + names.first + " (2 files)")) << log_text();
        EXPECT_EQ(log_text().find("not needed"), std::string::npos) << log_text();
        EXPECT_EQ(tree(base / "game"), tree(fixture("game/1.6")));
        EXPECT_EQ(apply(base), 0);
        EXPECT_TRUE(has("patch not needed or not for these files: patches\\" + names.first)) << log_text();
        EXPECT_TRUE(has("patch not needed or not for these files: patches\\" + names.second)) << log_text();
        EXPECT_EQ(tree(base / "game"), tree(fixture("game/1.6")));
    }
}

TEST(Apply, NoPatchesFolderOrNoUsablePatch) {
    fs::path base = scratch("nofolder");
    fs::create_directories(base / "game");
    EXPECT_EQ(apply(base), 0);
    EXPECT_EQ(log_text(), "");
    base = loader("nousable", "game/1.0", {{"reader/v20a.rtp", "x.rtp"}});
    EXPECT_EQ(apply(base), 0);
    EXPECT_EQ(log_text(), "patch: patches\\x.rtp is not a usable RTPatch file\n");
}

TEST(Apply, FirstFileOfTheNameWithTheRightSizeAndChecksum) {
    std::string v10 = slurp(fixture("game/1.0/GAME.EXE")), v15 = slurp(fixture("game/1.5/GAME.EXE"));
    std::string wrong = v10;
    wrong[5] ^= 1; // same size, other checksum
    struct Case {
        std::string a, b; // game/A/GAME.EXE and game/B/GAME.EXE before
        std::string want_a, want_b;
    } cases[] = {
        {v10, v10, v15, v10},
        {wrong, v10, wrong, v15},
    };
    for (const Case &c : cases) {
        fs::path base = loader("samename", "", {{"rtp/p15.rtp", "p15.rtp"}});
        spill(base / "game" / "A" / "GAME.EXE", c.a);
        spill(base / "game" / "B" / "GAME.EXE", c.b);
        EXPECT_EQ(apply(base), 1) << log_text();
        EXPECT_TRUE(slurp(base / "game" / "A" / "GAME.EXE") == c.want_a);
        EXPECT_TRUE(slurp(base / "game" / "B" / "GAME.EXE") == c.want_b);
        // The new file of folder index 0 lands in the patch's folder DATA, created for it.
        EXPECT_EQ(slurp(base / "game" / "DATA" / "README.TXT"), slurp(fixture("game/1.5/DATA/README.TXT")));
    }
}

TEST(Apply, AFailedRebuildWritesNothing) {
    fs::path base = loader("bad", "bad/game", {{"bad/bad.rtp", "bad.rtp"}});
    auto before = tree(base / "game");
    EXPECT_EQ(apply(base), 0);
    EXPECT_TRUE(has("patch: patches\\bad.rtp: B.DAT could not be rebuilt")) << log_text();
    EXPECT_TRUE(has("patch not needed or not for these files: patches\\bad.rtp")) << log_text();
    EXPECT_EQ(tree(base / "game"), before);
}

TEST(Apply, UnsafeNamesAreNotWritten) {
    fs::path base = loader("unsafe", "", {{"unsafe/unsafe.rtp", "u.rtp"}});
    fs::path game = base / "game" / "deeper";
    log_clear();
    // The game folder two levels down, so that ".." names would still land inside the scratch.
    EXPECT_EQ(patches_apply(native(base).c_str(), native(game).c_str()), 1);
    EXPECT_TRUE(has("patch applied: patches\\u.rtp (4 files)")) << log_text();
    EXPECT_TRUE(has("patch: patches\\u.rtp: ..\\EVIL1.TXT has an unsafe name, not written")) << log_text();
    EXPECT_TRUE(has("patch: patches\\u.rtp: EVIL6.TXT has an unsafe name, not written")) << log_text();
    std::vector<std::pair<std::string, std::string>> want = {
        {"game/deeper/DATA/GOOD2.TXT", "good 2"},
        {"game/deeper/GOOD1.TXT", "good 1"},
        {"game/deeper/GOOD4.TXT", "good 4"},
        {"game/deeper/SUB/DEEP/GOOD3.TXT", "good 3"},
        {"patches/u.rtp", slurp(fixture("unsafe/unsafe.rtp"))},
    };
    EXPECT_EQ(tree(base), want);
}

TEST(Apply, NameChecks) {
    const char *good[] = {"A.DAT", "DATA\\X.DAT", "a/b/c.txt", "CONFIG.DAT",
                          "COM10", "LPT",         "x..y",      ".hidden"};
    const char *bad[] = {"",       "..",      "..\\x",  "a\\..\\b",      "a/../b",     "C:x",
                         "C:\\x",  "\\x",     "/x",     "\\\\srv\\s\\x", "\\\\.\\nul", "\\\\?\\C:\\x",
                         "CON",    "con.txt", "Nul",    "aux.dat.x",     "COM1",       "lpt9.txt",
                         "CONIN$", "conout$", "CLOCK$", "DATA\\PRN",     "x:stream",   "a\\\\b",
                         "a\\",    "...",     ". .",    "con .txt"};
    for (const char *n : good) EXPECT_EQ(rtp_name_safe(n), 1) << n;
    for (const char *n : bad) EXPECT_EQ(rtp_name_safe(n), 0) << n;
}

TEST(Apply, LeftoverTemporaryFileIsRemovedAndNotIndexed) {
    fs::path base = loader("leftover", "game/1.0", {{"rtp/p15.rtp", "p15.rtp"}});
    spill(base / "game" / "GAME.EXE.zndrx~", "half a file");
    EXPECT_EQ(apply(base), 1);
    EXPECT_FALSE(fs::exists(base / "game" / "GAME.EXE.zndrx~"));
    EXPECT_EQ(tree(base / "game"), tree(fixture("game/1.5")));
}
