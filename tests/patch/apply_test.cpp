// Patch application over scratch loader folders: passes in any order, the second call, the
// target among files of the same name, folders, failed rebuilds, unsafe names.
#include <gtest/gtest.h>

#include "patch/patch.h"
#include "support.h"

#include "fsys/fsys.h"

// A loader folder: game/ from a fixture folder, patches/ holding the given fixture files.
static fs::path loader(const std::string &tag, const std::string &game_from,
                       const std::vector<std::pair<std::string, std::string>> &patches) {
    // Loops below call this again with the same tag and then compare whole trees, so they rely on
    // scratch handing back an empty folder.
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

// Plays one start of the loader and returns how many patches it applied. The log is emptied first,
// so has() and log_text() afterwards speak of this call alone; a test that needs an earlier log
// has to copy it before calling again.
static int apply(const fs::path &base) {
    log_clear();
    return patches_apply(native(base).c_str(), native(base / "game").c_str());
}

// The added newline ties the match to the end of a line, so "(2 files)" does not match "(2 files,
// finished from its journal)". The start is not tied: the text may begin in the middle of a line.
static bool has(const std::string &line) {
    return log_text().find(line + "\n") != std::string::npos;
}

// With A16.RTP first in the table, 1.6 meets the 1.0 files and cannot be used until B15.RTP has
// made them 1.5. A result of 2 in both orders therefore shows that a patch passed over is tried
// again after another one succeeds.
TEST(Apply, BothPatchesInEitherOrderThenNothingToDo) {
    // The table is filled in name order, so these two layouts try 1.6 before 1.5 and after it.
    for (auto names : {std::pair<std::string, std::string>{"A16.RTP", "B15.RTP"}, {"B16.RTP", "A15.RTP"}}) {
        fs::path base = loader("order_" + names.first, "game/1.0",
                               {{"rtp/p16.rtp", names.first}, {"rtp/p15.rtp", names.second}});
        EXPECT_EQ(apply(base), 2) << log_text();
        EXPECT_TRUE(has("patch applied: patches\\" + names.second + " (2 files)")) << log_text();
        EXPECT_TRUE(has("patch applied: patches\\" + names.first + " (2 files)")) << log_text();
        // A patch that did not fit at first but was applied later in the same call must not be
        // reported as unneeded.
        EXPECT_EQ(log_text().find("not needed"), std::string::npos) << log_text();
        EXPECT_EQ(tree(base / "game"), tree(fixture("game/1.6")));
        EXPECT_EQ(apply(base), 0);
        EXPECT_TRUE(has("patch not needed or not for these files: patches\\" + names.first)) << log_text();
        EXPECT_TRUE(has("patch not needed or not for these files: patches\\" + names.second)) << log_text();
        EXPECT_EQ(tree(base / "game"), tree(fixture("game/1.6")));
    }
}

// Both halves compare the whole log: a missing patches folder is silent, and an unusable file gets
// its one line without a further "not needed" line.
TEST(Apply, NoPatchesFolderOrNoUsablePatch) {
    fs::path base = scratch("nofolder");
    fs::create_directories(base / "game");
    EXPECT_EQ(apply(base), 0);
    EXPECT_EQ(log_text(), "");
    base = loader("nousable", "game/1.0", {{"reader/v20a.rtp", "x.rtp"}});
    EXPECT_EQ(apply(base), 0);
    EXPECT_EQ(log_text(), "patch: patches\\x.rtp is not a usable RTPatch file\n");
}

// Two files of one name compete for one patch. In the first case both fit and only A is rewritten;
// in the second, A has the right size but one flipped bit, so the search goes on to B and leaves A
// alone.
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

// A file that cannot be rebuilt makes the patch count as not applied. The log names the file and
// also carries the line for a patch that does not fit, and the snapshot would show a file added,
// removed or changed.
TEST(Apply, AFailedRebuildWritesNothing) {
    fs::path base = loader("bad", "bad/game", {{"bad/bad.rtp", "bad.rtp"}});
    auto before = tree(base / "game");
    EXPECT_EQ(apply(base), 0);
    EXPECT_TRUE(has("patch: patches\\bad.rtp: B.DAT could not be rebuilt")) << log_text();
    EXPECT_TRUE(has("patch not needed or not for these files: patches\\bad.rtp")) << log_text();
    EXPECT_EQ(tree(base / "game"), before);
}

// A bad name costs only its own file: the other four are written and the patch still counts as
// applied. The tree is taken from the base folder, not the game folder, so that a file written
// outside game/deeper would show up as an extra entry.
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

TEST(Apply, LeftoverTemporaryFileIsRemovedAndNotIndexed) {
    fs::path base = loader("leftover", "game/1.0", {{"rtp/p15.rtp", "p15.rtp"}});
    spill(base / "game" / "GAME.EXE.zndrx~", "half a file");
    EXPECT_EQ(apply(base), 1);
    EXPECT_FALSE(fs::exists(base / "game" / "GAME.EXE.zndrx~"));
    EXPECT_EQ(tree(base / "game"), tree(fixture("game/1.5")));
}

// ---- one unit: the journal, what is done, failures

namespace {

// Every name below a folder (files only), to see that no temporary file or journal is left.
std::vector<std::string> names_below(const fs::path &root) {
    std::vector<std::string> out;
    for (const auto &e : tree(root)) out.push_back(e.first);
    return out;
}

int count_of(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

} // namespace

// A clean run counts the write steps, then a fresh folder is made for each step n and that step is
// made to fail. Whatever the first start returns, the files must be all old or all new, and a
// second start without a fault must end at 1.5.
TEST(ApplyUnit, EveryWriteStepFailingLeavesTheOldGameOrTheNewOneAndTheNextStartFinishes) {
    // The steps of an uninterrupted 1.0 -> 1.5: two temporary files, the journal, two renames.
    fs::path base = loader("unit_count", "game/1.0", {{"rtp/p15.rtp", "p15.rtp"}});
    fs_fault_set(0, 0);
    ASSERT_EQ(apply(base), 1);
    const long steps = fs_fault_steps();
    ASSERT_GE(steps, 9);
    for (long n = 1; n <= steps; n++) {
        base = loader("unit_fail", "game/1.0", {{"rtp/p15.rtp", "p15.rtp"}});
        fs_fault_set(n, 0);
        int got = apply(base);
        fs_fault_set(0, 0);
        std::string first = log_text();
        if (got) {
            EXPECT_EQ(tree(base / "game"), tree(fixture("game/1.5"))) << n;
        } else {
            // Not applied: said so with the file and the reason, and every file as it was.
            EXPECT_EQ(count_of(first, "patch not applied: patches\\p15.rtp: "), 1) << n << first;
            EXPECT_EQ(first.find("patch applied"), std::string::npos) << n << first;
            EXPECT_EQ(tree(base / "game"), tree(fixture("game/1.0"))) << n << first;
        }
        // Only one of the two starts may apply the patch: if the first returned 1 nothing is left
        // to do, otherwise the second does it.
        EXPECT_EQ(apply(base), got ? 0 : 1) << n << log_text();
        EXPECT_EQ(tree(base / "game"), tree(fixture("game/1.5"))) << n << log_text();
        // Listed from the base folder, where patch.journal lies beside game, so a leftover journal
        // shows as well as a leftover .zndrx~ file.
        EXPECT_EQ(names_below(base),
                  (std::vector<std::string>{"game/DATA/README.TXT", "game/GAME.EXE", "patches/p15.rtp"}))
            << n;
    }
}

// The threadsafe style starts the test program again for each child, which runs this test from the
// top until it reaches its own EXPECT_EXIT. scratch therefore has to give the same path for a tag
// in both processes, or the parent would inspect a folder the child never touched.
TEST(ApplyUnit, AProcessEndedAtAnyWriteStepIsFinishedOrUndoneByTheNextStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::path base = loader("unit_end_count", "game/1.0", {{"rtp/p15.rtp", "p15.rtp"}});
    fs_fault_set(0, 0);
    ASSERT_EQ(apply(base), 1);
    const long steps = fs_fault_steps();
    int from_journal = 0;
    for (long n = 1; n <= steps; n++) {
        base = loader("unit_end_" + std::to_string(n), "game/1.0", {{"rtp/p15.rtp", "p15.rtp"}});
        // The fault is set in the child only, so the parent needs no reset. If step n were never
        // reached, apply would return, the child would not exit with FS_FAULT_EXIT and the check
        // would fail.
        EXPECT_EXIT(
            {
                fs_fault_set(n, 1);
                apply(base);
            },
            testing::ExitedWithCode(FS_FAULT_EXIT), "")
            << n;
        EXPECT_EQ(apply(base), 1) << n << log_text();
        from_journal += has("patch applied: patches\\p15.rtp (2 files, finished from its journal)");
        EXPECT_EQ(tree(base / "game"), tree(fixture("game/1.5"))) << n << log_text();
        EXPECT_EQ(names_below(base),
                  (std::vector<std::string>{"game/DATA/README.TXT", "game/GAME.EXE", "patches/p15.rtp"}))
            << n;
        EXPECT_EQ(apply(base), 0) << n;
        EXPECT_TRUE(has("patch not needed or not for these files: patches\\p15.rtp")) << n << log_text();
    }
    // Ended once the journal was in place: before the first rename and before the second.
    EXPECT_EQ(from_journal, 2);
}

// The folder occupies the temporary name of README.TXT, so the patch cannot be prepared in full.
// The temporary copy of GAME.EXE must be gone, no journal may remain, and the reason is logged in
// place of the "not needed" line.
TEST(ApplyUnit, AFolderInTheWayOfATemporaryNameMeansNotAppliedAndNothingChanged) {
    fs::path base = loader("unit_blocked", "game/1.0", {{"rtp/p15.rtp", "p15.rtp"}});
    fs::create_directories(base / "game" / "DATA" / "README.TXT.zndrx~");
    EXPECT_EQ(apply(base), 0);
    EXPECT_TRUE(has("patch not applied: patches\\p15.rtp: " + native(base / "game") +
                    "\\DATA\\README.TXT: cannot write its temporary file"))
        << log_text();
    EXPECT_EQ(log_text().find("patch applied"), std::string::npos) << log_text();
    EXPECT_EQ(log_text().find("not needed"), std::string::npos) << log_text();
    EXPECT_TRUE(slurp(base / "game" / "GAME.EXE") == slurp(fixture("game/1.0/GAME.EXE")));
    EXPECT_FALSE(fs::exists(base / "game" / "GAME.EXE.zndrx~"));
    EXPECT_FALSE(fs::exists(base / "patch.journal"));
}

TEST(ApplyUnit, WhatIsDoneIsNotWrittenAgain) {
    // A half-made 1.5 (the executable rewritten, its new text file missing) gets the missing file.
    fs::path base = loader("unit_half", "game/1.0", {{"rtp/p15.rtp", "p15.rtp"}});
    // Already the 1.5 content, so one of the patch's two files remains and the log says 1 instead
    // of 2.
    spill(base / "game" / "GAME.EXE", slurp(fixture("game/1.5/GAME.EXE")));
    EXPECT_EQ(apply(base), 1) << log_text();
    EXPECT_TRUE(has("patch applied: patches\\p15.rtp (1 files)")) << log_text();
    EXPECT_EQ(tree(base / "game"), tree(fixture("game/1.5")));
    // A patch of new files only: the user's edit of one of them is kept, and a second start
    // applies nothing.
    base = loader("unit_new_only", "", {{"unsafe/unsafe.rtp", "u.rtp"}});
    EXPECT_EQ(apply(base), 1) << log_text();
    spill(base / "game" / "GOOD1.TXT", "the user's own text");
    // For a file that is new in the patch, being there is enough to count as done, even with other
    // content.
    EXPECT_EQ(apply(base), 0);
    EXPECT_TRUE(has("patch not needed or not for these files: patches\\u.rtp")) << log_text();
    EXPECT_EQ(log_text().find("applied"), std::string::npos) << log_text();
    EXPECT_EQ(slurp(base / "game" / "GOOD1.TXT"), "the user's own text");
}

TEST(ApplyUnit, AJournalWhoseTemporaryFileIsGoneIsDroppedAndThePatchTriedAfresh) {
    fs::path base = loader("unit_journal_gone", "game/1.0", {{"rtp/p15.rtp", "p15.rtp"}});
    std::string exe = native(base / "game") + "\\GAME.EXE";
    spill(base / "game" / "DATA" / "README.TXT.zndrx~", "a temporary file of the journal's");
    // The journal lists both files but only README.TXT has a temporary file, so GAME.EXE is the
    // one the log names. The made-up text of README.TXT must not reach the game, which the tree
    // comparison below checks.
    spill(base / "patch.journal", "zndrx patch journal\npatch patches\\p15.rtp\nfile 5 1 " + exe +
                                      "\nfile 1 1 " + native(base / "game") + "\\DATA\\README.TXT\n");
    EXPECT_EQ(apply(base), 1);
    EXPECT_TRUE(has("patch: patches\\p15.rtp was cut short at the last start and cannot be finished (" + exe +
                    "), it is tried again"))
        << log_text();
    EXPECT_TRUE(has("patch applied: patches\\p15.rtp (2 files)")) << log_text();
    EXPECT_EQ(tree(base / "game"), tree(fixture("game/1.5")));
    EXPECT_FALSE(fs::exists(base / "patch.journal"));
    // A journal that is not one is removed with one line.
    spill(base / "patch.journal", "something else\n");
    EXPECT_EQ(apply(base), 0);
    EXPECT_TRUE(has("patch: " + native(base) + "\\patch.journal is damaged, removed")) << log_text();
    EXPECT_FALSE(fs::exists(base / "patch.journal"));
}
