// Installation from a disc image on the host: the fixture game CD of make_cd.py in its image
// kinds and its damaged forms, and the pieces the setup is made of (ISO 9660 records, names,
// WAV files, the resampler, the default files, the status hand-off).
#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "setup/setup.h"
#include "fsys/fsys.h"
#include "base/texts.h"
#include "tests/common/logstub.h"

static const std::string FX = SETUP_FIXTURES;

static std::string slurp(const std::string &p) {
    // A missing file reads as an empty string, so a comparison of two slurped files proves
    // something only if one of them is known to exist.
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

static void put(const std::string &p, const std::string &data) {
    std::ofstream f(p, std::ios::binary);
    f << data;
}

// True for a folder as well as for a file.
static bool exists(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// Every file under a folder, as "sub/name size", sorted.
static void walk(const std::string &root, const std::string &rel, std::vector<std::string> &out) {
    // rel is either empty or ends with "/", which is why the parts are joined without a separator.
    // A folder that cannot be opened adds nothing.
    DIR *d = opendir((root + rel).c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string p = rel + n;
        struct stat st;
        stat((root + p).c_str(), &st);
        if (S_ISDIR(st.st_mode))
            walk(root, p + "/", out);
        else
            out.push_back(p + " " + std::to_string(st.st_size));
    }
    closedir(d);
    // Each level of the recursion sorts the whole list again; the outermost call comes last and
    // leaves the final order.
    std::sort(out.begin(), out.end());
}

// Empty folders are not listed, and a missing root gives the same empty list as an empty one.
static std::vector<std::string> files(const std::string &root) {
    std::vector<std::string> out;
    walk(root + "/", "", out);
    return out;
}

// The process id keeps test runs in progress at the same time apart. Calling it again with the
// same name deletes what the earlier call left there, so results from the first folder must be
// read before that.
static std::string fresh(const std::string &name) {
    std::string p = "/tmp/zndrx-setup-test-" + std::to_string(getpid()) + "-" + name;
    std::string cmd = "rm -rf '" + p + "' && mkdir -p '" + p + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    return p;
}

struct Outcome {
    int ok;
    SetupJob job;
    std::string base;
};

// Runs one installation into a new folder. The log is cleared just before it, so lines_with
// afterwards finds only the lines of this run; the outcome of an earlier install has to be checked
// against the log before the next one starts.
static Outcome install(const std::string &name, const std::string &image, int extract) {
    Outcome o = {};
    o.base = fresh(name);
    snprintf(o.job.base, sizeof o.job.base, "%s", o.base.c_str());
    snprintf(o.job.image, sizeof o.job.image, "%s", image.c_str());
    log_clear();
    o.ok = setup_from_image(&o.job, extract);
    return o;
}

static std::vector<std::string> lines_with(const std::string &part) {
    std::vector<std::string> out;
    for (auto &l : log_lines())
        if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
}

// ---- the whole operation on the fixture disc

TEST(SetupImage, RawTrackImagesGiveCdAudioAndLayout) {
    // name, image, sectors the image gives the data track beyond the file system's own
    const struct {
        const char *fmt, *image;
        unsigned extra;
    } cases[] = {
        {"cue1", "cue1/ZANDORAX.cue", 150}, {"cuen", "cuen/Zandorax.cue", 0}, {"ccd", "ccd/zandorax.ccd", 0},
        {"mds", "mds/zandorax.mds", 0},     {"nrg", "nrg/zandorax.nrg", 0},
    };
    // An ISO 9660 sector carries 2048 bytes of data, whatever the sector size of the image around
    // it.
    const unsigned iso_sectors = (unsigned)(slurp(FX + "/parts/data.iso").size() / 2048);
    const std::string index = slurp(FX + "/parts/IMAGE.DAT");
    const std::string pcm[3] = {slurp(FX + "/parts/tone0.raw"), slurp(FX + "/parts/tone1.raw"),
                                slurp(FX + "/parts/tone2.raw")};
    for (auto &c : cases) {
        SCOPED_TRACE(c.fmt);
        Outcome o = install(c.fmt, FX + "/" + c.image, 0);
        ASSERT_EQ(o.ok, 1) << o.job.error;
        EXPECT_EQ(o.job.audio_tracks, 3);
        std::vector<std::string> cd = files(o.base + "/cd");
        // The list is compared whole, so an additional file fails the test too. Without extraction
        // the archive ZANDORAX.1 is present with 0 bytes, while IMAGE.DAT is complete.
        EXPECT_EQ(cd, (std::vector<std::string>{"IMAGE.DAT " + std::to_string(index.size()), "INSTALL.BAT 22",
                                                "README.TXT 690", "SETUP.EXE 5000", "ZANDORAX.1 0"}));
        EXPECT_EQ(slurp(o.base + "/cd/IMAGE.DAT"), index);
        EXPECT_FALSE(exists(o.base + "/game"));
        char want[256];
        snprintf(want, sizeof want,
                 "# ZNDRX virtual CD layout (written by the setup)\ndata %u\ntrack 2 track02.wav\n"
                 "track 3 track03.wav\ntrack 4 track04.wav\n",
                 iso_sectors + c.extra);
        EXPECT_EQ(slurp(o.base + "/audio/disc.txt"), want);
        for (int k = 0; k < 3; k++) {
            std::string wav = slurp(o.base + "/audio/track0" + std::to_string(k + 2) + ".wav");
            // Must stop the test here: substr(44) below throws on a string shorter than the 44
            // byte header.
            ASSERT_GT(wav.size(), 44u);
            // samples equal to the source, padded to whole sectors
            std::string src = pcm[k] + std::string((2352 - pcm[k].size() % 2352) % 2352, '\0');
            // The outer modulo keeps a source of whole sectors unpadded: 4704 bytes get 0 more,
            // while 5000 bytes get 2056 and become 3 sectors. EXPECT_TRUE on the comparison avoids
            // printing whole tracks when it fails.
            EXPECT_TRUE(wav.substr(44) == src) << "track " << k + 2;
        }
        EXPECT_EQ(lines_with("Preparing audio tracks"),
                  (std::vector<std::string>{"setup: Preparing audio tracks: 1 of 3",
                                            "setup: Preparing audio tracks: 2 of 3",
                                            "setup: Preparing audio tracks: 3 of 3"}));
    }
}

TEST(SetupImage, ExtractUnpacksEveryMemberAndWritesDefaults) {
    Outcome o = install("extract", FX + "/cue1/ZANDORAX.cue", 1);
    ASSERT_EQ(o.ok, 1) << o.job.error;
    std::vector<std::string> game = files(o.base + "/game");
    EXPECT_EQ(slurp(o.base + "/game/HMISET.CFG").size(), 198u);
    EXPECT_EQ(slurp(o.base + "/game/RESOURCE.CFG"), slurp(o.base + "/game/DEFAULT.CFG"));
    // The size is taken from the very file looked for, so this tests presence only. If the file
    // were missing, the entry sought would be "FIGHT27.DAT 0", which the list would not hold.
    EXPECT_TRUE(std::find(game.begin(), game.end(),
                          "FIGHT27.DAT " + std::to_string(slurp(o.base + "/game/FIGHT27.DAT").size())) !=
                game.end());
    EXPECT_EQ(game.size(), 30u + 4u + 2u); // members, root files but the archive, the two defaults
    // Progress is not logged for each member: the lines come at the first, 25 members later, and
    // at the last.
    EXPECT_EQ(lines_with("Extracting"), (std::vector<std::string>{"setup: Extracting game files: 1 of 30",
                                                                  "setup: Extracting game files: 26 of 30",
                                                                  "setup: Extracting game files: 30 of 30"}));
}

// ---- damaged discs: message and what is left behind

TEST(SetupImage, BadDiscsFailWithTheirMessage) {
    const struct {
        const char *name;
        int extract;
        const char *error;
        bool wrote; // the folders were changed before the failure: the run is marked unfinished
    } cases[] = {
        {"loop", 1, "this does not look like the Zandorax CD (IMAGE.DAT missing)", false},
        {"pastsector", 1, "invalid ISO9660 file system", false},
        {"extentpastend", 1, "cannot open ZANDORAX.1", true},
        {"truncated", 1, "cannot open ZANDORAX.1", true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = install(std::string("bad_") + c.name, FX + "/bad/" + c.name + "/zandorax.iso", c.extract);
        EXPECT_EQ(o.ok, 0);
        EXPECT_STREQ(o.job.error, c.error);
        EXPECT_FALSE(exists(o.base + "/game/ZANDORAX.EXE"));
        EXPECT_FALSE(exists(o.base + "/audio/disc.txt"));
        // The bool is promoted to int for the comparison, so setup_unfinished has to return
        // exactly 1 or 0.
        EXPECT_EQ(setup_unfinished(o.base.c_str()), c.wrote);
        // files() sees no empty folders, so this rules out files left behind but not folders.
        if (!c.wrote) EXPECT_TRUE(files(o.base).empty());
    }
}

// The image is rejected before any file is written, and the message carries the path as it was
// given.
TEST(SetupImage, MissingImageGivesTheImageMessage) {
    Outcome o = install("missing", "/nonexistent/zandorax.cue", 1);
    EXPECT_EQ(o.ok, 0);
    EXPECT_STREQ(o.job.error, "unrecognised image format: /nonexistent/zandorax.cue");
    EXPECT_TRUE(files(o.base).empty());
}

TEST(SetupImage, ArchiveEdgeCases) {
    const struct {
        const char *name;
        const char *missing; // member not written, or none
        const char *logged;  // "setup: cannot unpack" line expected, or none
    } cases[] = {
        {"retry", nullptr, nullptr},
        {"lastnosize", "FIGHT27.DAT", nullptr},
        {"pastend", nullptr, nullptr},
        {"forgedcount", nullptr, nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = install(std::string("arc_") + c.name, FX + "/bad/" + c.name + "/zandorax.iso", 1);
        ASSERT_EQ(o.ok, 1) << o.job.error;
        std::vector<std::string> game = files(o.base + "/game");
        // 36 files when all members are written, 35 for lastnosize, where FIGHT27.DAT is left out.
        EXPECT_EQ(game.size(), (c.missing ? 29u : 30u) + 4u + 2u);
        if (c.missing) EXPECT_FALSE(exists(o.base + "/game/" + c.missing));
        // No row sets logged, so each case expects zero such lines: the member left out in
        // lastnosize is skipped silently and the setup still succeeds.
        EXPECT_EQ(lines_with("cannot unpack").size(), c.logged ? 1u : 0u);
        if (c.logged) EXPECT_EQ(lines_with("cannot unpack")[0], c.logged);
        EXPECT_TRUE(exists(o.base + "/game/FIGHT00.DAT"));
    }
}

TEST(SetupImage, AMemberThatCannotBeUnpackedFailsTheSetup) {
    // A stream that ends early, and one that decodes to less than its declared size: the
    // installation would lack that file, so it fails and stays marked unfinished.
    for (const char *tag : {"endsearly", "claimsmore"}) {
        SCOPED_TRACE(tag);
        Outcome o = install(std::string("arcfail_") + tag, FX + "/bad/" + tag + "/zandorax.iso", 1);
        EXPECT_EQ(o.ok, 0);
        EXPECT_STREQ(o.job.error, "cannot open ZANDORAX.EXE");
        // The whole list is compared: one line, so no other member was reported.
        EXPECT_EQ(lines_with("cannot unpack"), std::vector<std::string>{"setup: cannot unpack ZANDORAX.EXE"});
        EXPECT_EQ(setup_unfinished(o.base.c_str()), 1);
        EXPECT_FALSE(exists(o.base + "/audio/disc.txt"));
    }
}

TEST(SetupImage, AnyWriteThatFailsFailsTheSetupAndKeepsTheMarker) {
    // Every write step of a whole installation from the cue sheet fails once in turn.
    Outcome ref = install("faultref", FX + "/cue1/ZANDORAX.cue", 1);
    // Step 0 means no fault. The call stands between the two reference runs so that the count read
    // below belongs to the second one alone.
    fs_fault_set(0, 0);
    ref = install("faultref", FX + "/cue1/ZANDORAX.cue", 1);
    // Read before the marker is touched below, since that call is no part of the installation
    // being counted.
    const long steps = fs_fault_steps();
    ASSERT_EQ(ref.ok, 1) << ref.job.error;
    setup_mark_unfinished(ref.base.c_str(), 0, nullptr, 0);
    const std::vector<std::string> want = files(ref.base);
    // A count of 0 would let the loop run no times and the final comparison hold as 0 == 0, so a
    // plausible minimum is demanded first.
    ASSERT_GT(steps, 100);
    int failed = 0;
    for (long n = 1; n <= steps; n++) {
        // One fault per run: step n fails, the steps before and after it work. install empties the
        // folder each time, so no run builds on files of the one before.
        fs_fault_set(n, 0);
        Outcome o = install("fault", FX + "/cue1/ZANDORAX.cue", 1);
        // Switched off before the checks, so that a fault not yet used up cannot strike later file
        // operations.
        fs_fault_set(0, 0);
        if (o.ok) {
            // Only a write the setup does not need can fail unnoticed: there is none.
            ADD_FAILURE() << "step " << n << " failed and the setup succeeded";
            continue;
        }
        failed++;
        // rfind with position 0 tests for a prefix. Only the prefix is fixed, because the file
        // named depends on which step failed. The message joins with a backslash even on the host.
        EXPECT_EQ(std::string(o.job.error).rfind("cannot write " + o.base + "\\", 0), 0u)
            << n << ": " << o.job.error;
        // The marker is kept unless its own write was the one that failed.
        if (n > 3) EXPECT_EQ(setup_unfinished(o.base.c_str()), 1) << n;
        // The entries read "name size", so the space after .part matches only names ending in
        // .part, the temporary files that a failed write must not leave.
        for (const std::string &f : files(o.base)) EXPECT_EQ(f.find(".part "), std::string::npos) << n << f;
    }
    // Together with the loop this says that no step's failure goes unnoticed.
    EXPECT_EQ(failed, steps);
}

TEST(SetupImage, HostileMemberNamesWriteNothingOutside) {
    for (const char *tag : {"dotdot", "drive", "rooted", "device"}) {
        SCOPED_TRACE(tag);
        // The loader folder is put one level down, so that a member name climbing out of it with
        // ".." lands in outer, where the listing below finds it.
        std::string outer = fresh(std::string("outer_") + tag);
        std::string base = outer + "/loader";
        Outcome o = {};
        mkdir(base.c_str(), 0777);
        snprintf(o.job.base, sizeof o.job.base, "%s", base.c_str());
        snprintf(o.job.image, sizeof o.job.image, "%s/bad/hostile_%s/zandorax.iso", FX.c_str(), tag);
        EXPECT_EQ(setup_from_image(&o.job, 1), 0);
        // The setup must fail at the hostile member itself: the path in the message begins inside
        // the game folder.
        EXPECT_EQ(std::string(o.job.error).rfind("cannot write " + base + "\\game\\", 0), 0u) << o.job.error;
        std::vector<std::string> all = files(outer);
        for (auto &f : all) EXPECT_EQ(f.rfind("loader/", 0), 0u) << f;
        EXPECT_FALSE(exists(outer + "/x"));
    }
}

TEST(SetupImage, AudioTrackFailuresAreCountedAsTheyHappen) {
    // tracks 2 to 5 in files of their own, track 3's file missing; the last one ends inside its
    // fourth sector
    std::string dir = fresh("tracks");
    std::string data = slurp(FX + "/cuen/Zandorax (Track 01).bin");
    put(dir + "/d.bin", data);
    std::string tone = std::string(2352 * 5, '\x11');
    put(dir + "/t2.bin", tone);
    put(dir + "/t4.bin", tone);
    put(dir + "/t5.bin", std::string(2352 * 3 + 1000, '\x22'));
    std::string cue = "FILE \"d.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n";
    // Four audio tracks are listed, but no t3.bin was written above, so track 3 points at a file
    // that does not exist.
    for (int t = 2; t <= 5; t++)
        cue += "FILE \"t" + std::to_string(t) + ".bin\" BINARY\n TRACK 0" + std::to_string(t) +
               " AUDIO\n INDEX 01 00:00:00\n";
    put(dir + "/x.cue", cue);
    Outcome o = install("tracks_out", dir + "/x.cue", 0);
    ASSERT_EQ(o.ok, 1) << o.job.error;
    EXPECT_EQ(o.job.audio_tracks, 3);
    // The number shown is the count of tracks converted so far plus one. Track 3 is announced as 2
    // and fails, so track 4 is announced as 2 again and track 5 as 3.
    EXPECT_EQ(lines_with("Preparing"), (std::vector<std::string>{"setup: Preparing audio tracks: 1 of 4",
                                                                 "setup: Preparing audio tracks: 2 of 4",
                                                                 "setup: Preparing audio tracks: 2 of 4",
                                                                 "setup: Preparing audio tracks: 3 of 4"}));
    // The cue sheet names only t3.bin; the path in the message shows that it was looked up in the
    // sheet's own folder.
    EXPECT_EQ(lines_with("could not be converted"),
              (std::vector<std::string>{"setup: audio track 3 (" + dir + "/t3.bin) could not be converted"}));
    // Tracks keep their disc numbers: the failed track 3 leaves a gap, and track 4 does not move
    // up. The data length counts raw sectors of 2352 bytes.
    EXPECT_EQ(slurp(o.base + "/audio/disc.txt"),
              "# ZNDRX virtual CD layout (written by the setup)\ndata " + std::to_string(data.size() / 2352) +
                  "\ntrack 2 track02.wav\ntrack 4 track04.wav\ntrack 5 track05.wav\n");
    // The incomplete fourth sector is dropped, not padded: of 8056 bytes, 3 whole sectors remain,
    // 7056 bytes or 1764 stereo frames of 4 bytes.
    EXPECT_EQ(slurp(o.base + "/audio/track05.wav").size(), 44u + 1764u * 4);
    EXPECT_FALSE(exists(o.base + "/audio/track03.wav"));
}

// Samples of a 16-bit little-endian stereo stream, as doubles, one channel or the mean of both.
static std::vector<double> channel(const std::string &pcm, int which) {
    std::vector<double> out;
    // Written as i + 4 <= size so that a last incomplete frame is left out, and a short or empty
    // string cannot make the unsigned bound wrap.
    for (size_t i = 0; i + 4 <= pcm.size(); i += 4) {
        int16_t l, r;
        memcpy(&l, &pcm[i], 2), memcpy(&r, &pcm[i + 2], 2);
        // The sum is formed as int and halved as double, so two loud samples do not overflow and
        // 100 and -51 give 24.5.
        out.push_back(which == 0 ? l : which == 1 ? r : (l + r) / 2.0);
    }
    return out;
}

// Likeness of two signals regardless of loudness: {1, 2} against {2, 4} gives 10 / sqrt(5 * 20) =
// 1. Samples are paired by index, so a delay lowers the result. The excess of the longer signal is
// ignored, which is why the length needs its own check.
static double correlation(const std::vector<double> &a, const std::vector<double> &b) {
    size_t n = std::min(a.size(), b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; i++) ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
    // Silence or an empty signal gives 0 here, where the division would have no defined value.
    return aa > 0 && bb > 0 ? ab / sqrt(aa * bb) : 0;
}

// Opus files (opusenc, decoded at 48,000 Hz) as a cue sheet's FILE and beside a plain image:
// converted to 44.1 kHz stereo CD audio of the source's length that sounds like the source.
TEST(SetupImage, OpusTracksAreDecodedAndConverted) {
    const struct {
        const char *name, *image;
        // number is the track number on the disc and picks the WAV file; tone picks the source
        // parts/toneN.raw.
        int tracks, number, tone;
        bool mono; // encoded from sox's mono mix of the tone at 22,050 Hz
        const char *layout_line;
    } cases[] = {
        {"cue_file", "cuecodec/game.cue", 6, 7, 2, true, "track 7 track07.wav\n"},
        {"beside_iso", "iso/zandorax.iso", 4, 5, 0, false, "track 5 track05.wav\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = install(std::string("opus_") + c.name, FX + "/" + c.image, 0);
        ASSERT_EQ(o.ok, 1) << o.job.error;
        EXPECT_EQ(o.job.audio_tracks, c.tracks);
        EXPECT_EQ(lines_with("could not be converted").size(), 0u);
        EXPECT_NE(slurp(o.base + "/audio/disc.txt").find(c.layout_line), std::string::npos);
        char name[32];
        snprintf(name, sizeof name, "/audio/track%02d.wav", c.number);
        std::string wav = slurp(o.base + name);
        ASSERT_GT(wav.size(), 44u);
        uint16_t channels;
        uint32_t rate;
        // In a WAV file with this 44 byte header the channel count is the 16-bit word at 22 and
        // the sample rate the 32-bit word at 24. The size check above makes both reads valid.
        memcpy(&channels, &wav[22], 2), memcpy(&rate, &wav[24], 4);
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(rate, 44100u);
        std::string src = slurp(FX + "/parts/tone" + std::to_string(c.tone) + ".raw");
        std::string got = wav.substr(44);
        const double frames = src.size() / 4.0;
        EXPECT_NEAR(got.size() / 4.0, frames, frames / 100) << "the source's length, within 1%";
        if (c.mono) {
            // Exact equality is right even after a lossy codec, since both channels are copies of
            // one decoded signal.
            EXPECT_TRUE(channel(got, 0) == channel(got, 1)) << "mono goes to both channels";
            // The source was mixed to mono before encoding, so it is compared by the mean of its
            // channels. Opus is lossy, so samples can only be similar, not equal.
            EXPECT_GT(correlation(channel(got, 0), channel(src, 2)), 0.9);
        } else {
            EXPECT_GT(correlation(channel(got, 0), channel(src, 0)), 0.9);
            EXPECT_GT(correlation(channel(got, 1), channel(src, 1)), 0.9);
        }
    }
}

TEST(SetupImage, DataTrackOfUnknownLength) {
    Outcome o = install("nolength", FX + "/bad/nolength/zandorax.mds", 0);
    ASSERT_EQ(o.ok, 1) << o.job.error;
    // With no audio tracks the layout ends after the data line.
    EXPECT_EQ(slurp(o.base + "/audio/disc.txt"),
              "# ZNDRX virtual CD layout (written by the setup)\ndata 5559\n");
    EXPECT_EQ(o.job.audio_tracks, 0);
}

TEST(SetupImage, LayoutFileThatCannotBeCreated) {
    std::string base = fresh("nolayout");
    // A plain file named audio makes it impossible to create the folder of that name. install()
    // cannot be used here because it would empty the base folder first.
    put(base + "/audio", "a file where the folder should be");
    SetupJob job = {};
    snprintf(job.base, sizeof job.base, "%s", base.c_str());
    snprintf(job.image, sizeof job.image, "%s/cue1/ZANDORAX.cue", FX.c_str());
    EXPECT_EQ(setup_from_image(&job, 0), 0);
    EXPECT_EQ(std::string(job.error), "cannot write " + base + "\\audio\\disc.txt");
}

TEST(SetupImage, MessagesFollowTheLanguage) {
    // The language is a global shared with the other tests, so it is set back to 1 right after the
    // run; the message was already written into the job by then.
    g_lang = 0;
    Outcome o = install("lang", FX + "/bad/pastsector/zandorax.iso", 1);
    g_lang = 1;
    EXPECT_STREQ(o.job.error, g_str[S_INVALID_ISO9660][0]);
    // Shows that the two languages differ for this text; otherwise the check above would hold in
    // either language.
    EXPECT_STRNE(o.job.error, g_str[S_INVALID_ISO9660][1]);
}

// ---- ISO 9660 records

static std::string record(const std::string &name, uint32_t extent, uint32_t size, uint8_t flags,
                          int pad = 0) {
    // An ISO 9660 directory record has 33 fixed bytes, then the name, then a zero byte if needed
    // to make the length even. "README.TXT;1" gives 33 + 12 = 45, padded to 46.
    std::string r(33, '\0');
    r += name;
    if ((r.size() & 1)) r += '\0';
    r += std::string(pad, '\0');
    // The length is a single byte and includes pad, so a record built here must stay within 255
    // bytes.
    r[0] = (char)r.size();
    // The standard stores both numbers twice, little-endian and then big-endian. Only the
    // little-endian copies at 2 and 10 are filled, so a reader using the others would see 0.
    for (int i = 0; i < 4; i++) r[2 + i] = (char)(extent >> (8 * i)), r[10 + i] = (char)(size >> (8 * i));
    r[25] = (char)flags;
    r[32] = (char)name.size();
    return r;
}

TEST(IsoWalk, NamesAndRecords) {
    // The one-byte names 0 and 1 are the folder itself and its parent. They are walked over but
    // not returned, so six records give four entries.
    std::string dir = record(std::string(1, '\0'), 20, 2048, 2) + record(std::string(1, '\1'), 20, 2048, 2) +
                      record("README.TXT;1", 30, 100, 0) + record("NOEXT.", 31, 5, 0) +
                      record("SUB", 32, 2048, 2);
    // A record may not cross a sector boundary, so the rest of the sector is zero and the next
    // record starts at 2048.
    dir.resize(2048, '\0');
    dir += record("SECOND.DAT;1", 40, 7, 0);
    dir.resize(4096, '\0');
    IsoEntry e[8];
    ASSERT_EQ(iso_walk_dir((const uint8_t *)dir.data(), 4096, e, 8), 4);
    // The version ";1" is cut off, and so is the dot at the end of "NOEXT." below.
    EXPECT_STREQ(e[0].name, "README.TXT");
    EXPECT_EQ(e[0].extent, 30u);
    EXPECT_EQ(e[0].size, 100u);
    EXPECT_STREQ(e[1].name, "NOEXT");
    EXPECT_STREQ(e[2].name, "SUB");
    EXPECT_TRUE(e[2].directory);
    EXPECT_STREQ(e[3].name, "SECOND.DAT"); // after the zero length byte, the next sector
    // A full output array ends the walk with the entries found so far; it is no error.
    EXPECT_EQ(iso_walk_dir((const uint8_t *)dir.data(), 4096, e, 2), 2);
}

TEST(IsoWalk, MalformedRecords) {
    // records filling the first sector up to 20 bytes before its end, then one of 60 bytes
    std::string crossing;
    // Each record takes 33 + 4 name bytes, 1 to make it even and 62 of padding: 100 bytes. The
    // loop therefore stops after 19 records, at 1900.
    for (int i = 0; crossing.size() + 100 <= 1900; i++)
        crossing += record("F" + std::to_string(100 + i), 1, 1, 0, 62);
    // "PAD" needs 36 bytes without padding, so 92 more bring the total from 1900 to 2028.
    crossing += record("PAD", 1, 1, 0, (int)(2028 - crossing.size()) - 36);
    ASSERT_EQ(crossing.size(), 2028u);
    // 33 + 12 + 1 + 14 = 60 bytes starting at 2028, ending at 2088, beyond the sector's end at
    // 2048.
    crossing += record("CROSSING.DAT", 1, 1, 0, 14);
    crossing.resize(4096, '\0');
    std::string shorter = record("SHORTNAME.DAT", 1, 1, 0);
    // The record really takes 46 bytes. With a length of 40 only 7 of the 13 name bytes fit inside
    // it.
    shorter[0] = 40; // shorter than its name
    shorter.resize(2048, '\0');
    // A length of 16 is not zero, so it does not end the sector, yet it is less than the 33 fixed
    // bytes.
    std::string tiny = std::string(1, '\x10') + std::string(2047, '\0');
    IsoEntry e[64];
    EXPECT_EQ(iso_walk_dir((const uint8_t *)crossing.data(), 4096, e, 64), -1);
    // A zero length ends the first sector after its 20 records. The second sector begins 20 bytes
    // into the crossing record, where a zero byte stands, so it counts as empty.
    crossing[2028] = 0; // without the crossing record the rest walks
    EXPECT_GT(iso_walk_dir((const uint8_t *)crossing.data(), 4096, e, 64), 5);
    EXPECT_EQ(iso_walk_dir((const uint8_t *)shorter.data(), 2048, e, 8), -1);
    EXPECT_EQ(iso_walk_dir((const uint8_t *)tiny.data(), 2048, e, 8), -1);
}

// ---- the packed archive

TEST(SetupArchive, ADeclaredSizeBeyondWhatTheStreamCanHoldIsRefusedBeforeAnyAllocation) {
    const std::string arc = slurp(FX + "/parts/ZANDORAX.1");
    ASSERT_GT(arc.size(), 1000u);
    const uint8_t *z = (const uint8_t *)arc.data();
    // 1 KB of stream cannot hold a terabyte, nor more than DCL_MAX_RATIO bytes per byte.
    EXPECT_EQ(dcl_unpack(z, 0, 1023, (size_t)1 << 40), nullptr);
    // Only slightly above the ratio's limit for 1 KB, so a check against absurdly large sizes
    // alone would not be enough to refuse it.
    EXPECT_EQ(dcl_unpack(z, 0, 1023, 1024 * DCL_MAX_RATIO + 17), nullptr);
}

// ---- WAV files and the resampler

TEST(Wav, HeaderAndSamples) {
    std::string d = fresh("wav");
    int16_t s[6] = {1, -2, 3, -4, 32767, -32768};
    // The count is in stereo frames: 3 frames are the 6 samples, 12 bytes. The folder sub does not
    // exist yet and has to be created by the writer.
    ASSERT_EQ(wav_write((d + "/sub/a.wav").c_str(), s, 3), 1);
    std::string w = slurp(d + "/sub/a.wav");
    // The sizes follow from 12 bytes of samples: 36 + 12 = 48 in the RIFF header and 12 in the
    // data chunk. 0xAC44 is 44100 frames a second, and 0x2B110 is 176400, that rate times 4 bytes
    // a frame.
    const unsigned char head[44] = {'R', 'I', 'F',  'F',  48,  0,   0,    0,    'W', 'A', 'V',
                                    'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                    2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1, 2,   0,   4,
                                    0,   16,  0,    'd',  'a', 't', 'a',  12,   0,   0,   0};
    ASSERT_EQ(w.size(), 56u);
    EXPECT_EQ(memcmp(w.data(), head, 44), 0);
    EXPECT_EQ(memcmp(w.data() + 44, s, 12), 0);
    EXPECT_FALSE(exists(d + "/sub/a.wav.part"));
    // 0x40000000 frames of 4 bytes are 2 to the power of 32 bytes, one more than a 32-bit size
    // field can state. The array holds only 3 frames, so the call must refuse before it reads the
    // samples.
    EXPECT_EQ(wav_write((d + "/big.wav").c_str(), s, 0x40000000ull), 0); // the header cannot hold it
    EXPECT_FALSE(exists(d + "/big.wav"));
}

TEST(Resample, HalfRateMonoDoublesAndInterpolates) {
    int16_t in[4] = {100, 200, -300, 7};
    uint64_t n = 0;
    int16_t *out = resample_to_cd(in, 4, 1, 22050, &n);
    ASSERT_TRUE(out);
    ASSERT_EQ(n, 8u);
    // Output k lies at input position k / 2: even ones are the samples themselves, odd ones the
    // mean of two neighbours, such as (200 - 300) / 2 = -50. The last one has no right neighbour
    // and repeats 7.
    const int16_t want[8] = {100, 150, 200, -50, -300, -146, 7, 7}; // -146.5 truncates toward zero
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(out[2 * k], want[k]) << k;
        EXPECT_EQ(out[2 * k + 1], want[k]) << k;
    }
    free(out);
}

TEST(Resample, RatesAndChannels) {
    const struct {
        uint64_t frames;
        uint32_t rate, channels;
        // Expected length, frames * 44100 / rate rounded down: 1000 frames at 32000 Hz give
        // 1378.125, so 1378, and 1 frame at 8000 Hz gives 5.5125, so 5.
        uint64_t out;
    } cases[] = {{48000, 48000, 2, 44100},
                 {1000, 32000, 2, 1378},
                 {10, 44100, 1, 10},
                 {3, 11025, 2, 12},
                 {1, 8000, 1, 5}};
    for (auto &c : cases) {
        std::vector<int16_t> in(c.frames * c.channels);
        for (size_t i = 0; i < in.size(); i++) in[i] = (int16_t)(i * 37 - 500);
        uint64_t n = 0;
        int16_t *out = resample_to_cd(in.data(), c.frames, c.channels, c.rate, &n);
        ASSERT_TRUE(out) << c.rate;
        EXPECT_EQ(n, c.out) << c.rate;
        EXPECT_EQ(out[0], in[0]);
        // For stereo this is the right sample, in[1]; for mono it is in[0] again, since the one
        // channel goes to both sides. Neighbouring inputs differ by 37, so swapped channels would
        // show.
        EXPECT_EQ(out[1], in[c.channels - 1]);
        free(out);
    }
    uint64_t n = 0;
    int16_t x[2] = {0, 0};
    // Three channels and an input of no frames both give a null pointer, so there is nothing to
    // free.
    EXPECT_EQ(resample_to_cd(x, 1, 3, 44100, &n), nullptr);
    EXPECT_EQ(resample_to_cd(x, 0, 2, 22050, &n), nullptr);
}

// ---- default files

TEST(Defaults, WrittenWhenMissingAndKeptOtherwise) {
    std::string g = fresh("defaults");
    put(g + "/DEFAULT.CFG", "default settings");
    EXPECT_EQ(write_defaults(g.c_str(), nullptr, 0), 1);
    std::string h = slurp(g + "/HMISET.CFG");
    EXPECT_EQ(h.size(), 198u);
    EXPECT_EQ(h.substr(0, 13), "\r\n[DIGITAL]\r\n");
    EXPECT_NE(h.find("DeviceIRQ   = 7\r\n"), std::string::npos);
    EXPECT_NE(h.find("DeviceID    = 0xa001\r\n"), std::string::npos);
    EXPECT_EQ(slurp(g + "/RESOURCE.CFG"), "default settings");
    // Both files now hold other content than the defaults, so the next call would show if it
    // replaced a user's settings.
    put(g + "/RESOURCE.CFG", "mine");
    put(g + "/HMISET.CFG", "mine too");
    EXPECT_EQ(write_defaults(g.c_str(), nullptr, 0), 1);
    EXPECT_EQ(slurp(g + "/RESOURCE.CFG"), "mine");
    EXPECT_EQ(slurp(g + "/HMISET.CFG"), "mine too");
    EXPECT_EQ(slurp(g + "/DEFAULT.CFG"), "default settings");
    // A write that fails is reported with its path.
    remove((g + "/HMISET.CFG").c_str());
    // A folder under the temporary name blocks the write, and does so whatever rights the test
    // runs with. The file itself had to be removed first, because an existing one is kept and no
    // write would be tried.
    mkdir((g + "/HMISET.CFG.part").c_str(), 0777);
    char failed[600] = "";
    EXPECT_EQ(write_defaults(g.c_str(), failed, sizeof failed), 0);
    EXPECT_EQ(std::string(failed), g + "\\HMISET.CFG");
}

// ---- status hand-off

TEST(Status, ReaderNeverSeesHalfAText) {
    // Different letters and lengths: a mixture of the two, or a text cut short, equals neither.
    // Both fit the reader's 512 bytes, so a correct read is never truncated.
    const std::string a(400, 'a'), b(300, 'b');
    std::atomic<bool> stop{false};
    setup_status("%s", a.c_str());
    std::thread writer([&] {
        for (int i = 0; i < 20000; i++) setup_status("%s", (i & 1 ? a : b).c_str());
        stop = true;
    });
    int bad = 0, reads = 0;
    while (!stop) {
        char text[512];
        uint32_t p;
        setup_status_get(text, sizeof text, &p);
        std::string t = text;
        // An empty text is allowed. Because of the && chain bad goes up only for a wrong text, and
        // !bad++ reports just the first in detail while counting the rest.
        if (!t.empty() && t != a && t != b && !bad++) ADD_FAILURE() << t.size() << " " << t.substr(0, 60);
        reads++;
    }
    // The thread refers to the strings and the flag of this function, so it has to end before they
    // go out of scope.
    writer.join();
    EXPECT_EQ(bad, 0) << reads;
}
