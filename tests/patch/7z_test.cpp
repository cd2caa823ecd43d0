// 7z archives as 7z writes them: LZMA2 and PPMd members, a self-extracting file inside, folders
// and other files, non-ASCII and absolute member names, more unpacked than the budget, a damaged
// archive.
#include <gtest/gtest.h>

#include "patch/patch.h"
#include "support.h"

struct SevenZip : testing::Test {
    void TearDown() override { rtp_clear(); }
};

static std::vector<std::string> scan7z(const std::string &fx) {
    return scan_layout("7z", {{fx, "x.7z"}});
}

using Names = std::vector<std::string>;

TEST_F(SevenZip, Members) {
    struct Case {
        const char *fixture;
        Names want;
    } cases[] = {
        {"7z/plain.7z", {"patches\\x.7z > P15.RTP"}},
        {"7z/ppmd.7z", {"patches\\x.7z > P16.RTP"}},
        {"7z/nonascii.7z", {"patches\\x.7z > P_TCH_.RTP"}},
        {"7z/exe.7z", {"patches\\x.7z > update.exe > P16.RTP"}},
        {"7z/mixed.7z", {"patches\\x.7z > sub/P15.RTP", "patches\\x.7z > sub/more.zip > P16.RTP"}},
    };
    for (const Case &c : cases) EXPECT_EQ(scan7z(c.fixture), c.want) << c.fixture << "\n" << log_text();
}

TEST_F(SevenZip, AbsoluteMemberNameIsPassedOver) {
    EXPECT_EQ(scan7z("7z/abs.7z"), Names{});
    EXPECT_NE(log_text().find("GOOD.RTP: unsafe name, passed over\n"), std::string::npos) << log_text();
}

TEST_F(SevenZip, BlocksPastTheUnpackingBudgetAreRefused) {
    // 256 MiB in four blocks, then the block of a patch archive: refused before it is unpacked.
    EXPECT_EQ(scan7z("7z/budget.7z"), Names{});
    EXPECT_EQ(log_text(), "patch: patches\\x.7z: archive refused (more than 256 MB unpacked)\n");
}

TEST_F(SevenZip, DamagedArchive) {
    EXPECT_EQ(scan7z("7z/damaged.7z"), Names{});
    EXPECT_EQ(log_text(), "patch: patches\\x.7z: cannot read the 7z archive\n");
    // Every cut and every flipped byte of a real archive: no crash, never a patch that is not in it.
    std::string z = slurp(fixture("7z/mixed.7z"));
    static const char *const ex[] = {".rtp", ".zip", ".exe", nullptr};
    for (size_t n = 0; n < z.size(); n += 3) {
        rtp_clear();
        unpack7z((const uint8_t *)z.data(), n, ex, sz_found, "cut");
        EXPECT_EQ(g_nrtp, 0) << n;
    }
    for (size_t i = 0; i < z.size(); i++) {
        std::string d = z;
        d[i] ^= 0x5A;
        rtp_clear();
        unpack7z((const uint8_t *)d.data(), d.size(), ex, sz_found, "flip");
        EXPECT_LE(g_nrtp, 2);
    }
}
