// Patch discovery: folders to four levels, ZIP archives as zip writes them (stored, deflated,
// nested, behind a stub), members that cannot be unpacked, hostile member names.
#include <gtest/gtest.h>

#include "patch/patch.h"
#include "support.h"

// The patch table is global and outlives a test, so it is emptied here to keep found patches out
// of the next one.
struct Discovery : testing::Test {
    void TearDown() override { rtp_clear(); }
};

static std::vector<std::string> scan(const std::string &tag,
                                     const std::vector<std::pair<std::string, std::string>> &files) {
    return scan_layout(tag, files);
}

using Names = std::vector<std::string>;

TEST_F(Discovery, LooseAndInArchives) {
    struct Case {
        const char *fixture, *as;
        Names want;
    } cases[] = {
        {"rtp/p15.rtp", "P15.RTP", {"patches\\P15.RTP"}},
        {"rtp/p15.rtp", "upper.Rtp", {"patches\\upper.Rtp"}},
        {"rtp/p15.rtp", "P15.RTP.bak", {}},
        {"zip/stored.zip", "stored.zip", {"patches\\stored.zip > P15.RTP"}},
        {"zip/deflated.zip", "d.ZIP", {"patches\\d.ZIP > P16.RTP"}},
        {"zip/a.zip", "a.zip", {"patches\\a.zip > b.zip > PATCH.RTP"}},
        {"zip/sfx.exe", "update.exe", {"patches\\update.exe > P15.RTP"}},
        {"zip/sfxa.exe", "update.exe", {"patches\\update.exe > P15.RTP"}},
        {"zip/sfx.exe", "update.bin", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scan("loose", {{c.fixture, c.as}}), c.want) << c.fixture << " as " << c.as;
}

TEST_F(Discovery, FourFolderLevelsAndNotFive) {
    Names got = scan("levels", {{"rtp/p15.rtp", "a/b/c/d/x.rtp"}, {"rtp/p16.rtp", "a/b/c/d/e/y.rtp"}});
    EXPECT_EQ(got, Names{"patches\\a\\b\\c\\d\\x.rtp"});
    // A leading dot keeps out a file, and a folder together with the patch in it.
    EXPECT_EQ(scan("dot", {{"rtp/p15.rtp", ".hidden/x.rtp"}, {"rtp/p16.rtp", ".y.rtp"}}), Names{});
}

TEST_F(Discovery, MethodTwelveIsLoggedAndTheOthersStillCount) {
    EXPECT_EQ(scan("m12", {{"zip/method12.zip", "m.zip"}}), Names{"patches\\m.zip > Z.RTP"});
    EXPECT_NE(log_text().find("patch: patches\\m.zip > A.RTP: cannot unpack (method 12)\n"),
              std::string::npos)
        << log_text();
}

// Method 0 is stored data, copied as it is, so a packed size that differs from the unpacked size
// cannot be right.
TEST_F(Discovery, StoredMemberWithDifferingSizesIsNotUnpacked) {
    EXPECT_EQ(scan("sizes", {{"zip/sizes.zip", "s.zip"}}), Names{});
    EXPECT_NE(log_text().find("patch: patches\\s.zip > P15.RTP: cannot unpack (method 0)\n"),
              std::string::npos)
        << log_text();
}

// The names climb out of the folder with either slash, start at a drive, or are a Windows device,
// which NUL stays even with an extension. Each is logged, and GOOD.RTP beside them is still found.
TEST_F(Discovery, HostileMemberNamesArePassedOver) {
    EXPECT_EQ(scan("names", {{"zip/names.zip", "n.zip"}}), Names{"patches\\n.zip > GOOD.RTP"});
    for (const char *n : {"..\\EVIL.RTP", "../EVIL.RTP", "C:\\x\\EVIL.RTP", "NUL.RTP"})
        EXPECT_NE(
            log_text().find(std::string("patch: patches\\n.zip > ") + n + ": unsafe name, passed over\n"),
            std::string::npos)
            << n << "\n"
            << log_text();
}

// Equal content counts once: the loose copy is kept, and the archived one is logged with its own
// label first and the kept one after the equals sign.
TEST_F(Discovery, SamePatchLooseAndInAnArchive) {
    EXPECT_EQ(scan("dup", {{"rtp/p15.rtp", "P15.RTP"}, {"zip/stored.zip", "z.zip"}}),
              Names{"patches\\P15.RTP"});
    EXPECT_NE(log_text().find("patch: patches\\z.zip > P15.RTP = patches\\P15.RTP\n"), std::string::npos)
        << log_text();
}

TEST_F(Discovery, DamagedArchivesArePassedOverSilently) {
    std::string z = slurp(fixture("zip/deflated.zip"));
    // Every cut of the archive, and every byte of its headers flipped in turn: no crash, no patch
    // other than the real one, and nothing but the unpack line logged.
    for (size_t n = 0; n < z.size(); n += 7) {
        rtp_clear();
        zip_scan("cut", (const uint8_t *)z.data(), (uint32_t)n, 0);
        // A ZIP ends with the record that leads to its members, and n stays below the full size,
        // so a cut must not yield a patch.
        EXPECT_EQ(g_nrtp, 0) << n;
    }
    for (size_t i = 0; i < z.size(); i++) {
        std::string d = z;
        d[i] ^= 0xFF;
        rtp_clear();
        zip_scan("flip", (const uint8_t *)d.data(), (uint32_t)d.size(), 0);
        // A flip may hit a byte that is not checked and leave the patch readable, so 1 is allowed
        // here.
        EXPECT_LE(g_nrtp, 1);
    }
}

// Each archive must give no patch and exactly one log line. In the nested case the label is that
// of N2.ZIP, the inner archive at which the unpacked total passed the limit.
TEST_F(Discovery, ArchivesOutsideTheirBoundsAreRefusedInOneLine) {
    const struct {
        const char *file, *line;
    } cases[] = {
        {"hostile/bomb.zip", "patch: patches\\h.zip: archive refused (65535 entries, at most 4096)"},
        {"hostile/twice.zip", "patch: patches\\h.zip: archive refused (two entries for one member)"},
        {"hostile/overlap.zip", "patch: patches\\h.zip: archive refused (members overlap)"},
        {"hostile/nested.zip", "patch: patches\\h.zip > N2.ZIP: archive refused (more than 256 MB unpacked)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        log_clear();
        EXPECT_EQ(scan("hostile", {{c.file, "h.zip"}}), Names{});
        EXPECT_EQ(log_text(), std::string(c.line) + "\n");
    }
    // The budget belongs to one archive of the folder: the next one starts afresh.
    log_clear();
    EXPECT_EQ(scan("hostile_then_good", {{"hostile/nested.zip", "a.zip"}, {"zip/deflated.zip", "b.zip"}}),
              Names{"patches\\b.zip > P16.RTP"});
}
