// The 3DO import on fixture discs written by tools/import3do/make3do.py: the Opera reader, the
// AIFF-C decoder on SDX2 bytes chosen for its rule and on files sox wrote, and whole imports of
// good and damaged discs, checked by the WAV files they leave, the status line and the log.
#include "import3do/import3do.h"
#include "fsys/fsys.h"
#include "base/texts.h"
#include "tests/common/logstub.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Fixture root, and also the parent of the "out-..." folders that the import tests wipe and fill,
// so it must be writable.
const std::string FX = FX3DO;
#ifdef _WIN32
const char SEP = '\\';
#else
const char SEP = '/';
#endif

// Joins with the platform's separator because this exact string is passed to the import and then
// looked for in its log lines.
std::string fx(const std::string &name) {
    return FX + SEP + name;
}

// A missing file and an empty one both come back as "", so a comparison with "" cannot tell them
// apart.
std::string file_text(const std::string &path) {
    size_t n = 0;
    uint8_t *d = fs_read_all(path.c_str(), SIZE_MAX, &n);
    std::string s = d ? std::string((const char *)d, n) : std::string();
    free(d);
    return s;
}

// Reads little-endian 16-bit samples; an odd last byte is dropped by the division. The bytes FE 81
// become 0x81FE, which is -32258.
std::vector<int16_t> samples(const std::string &raw) {
    std::vector<int16_t> v(raw.size() / 2);
    // Both bytes go through uint8_t because a signed char such as 0xFE would extend its sign and
    // overwrite the high byte in the OR.
    for (size_t i = 0; i < v.size(); i++)
        v[i] = (int16_t)((uint8_t)raw[2 * i] | (uint8_t)raw[2 * i + 1] << 8);
    return v;
}

// Gives the samples interleaved left and right, two per frame even for a mono file. *ok tells a
// refusal (0) from a decoded file, since both may leave the vector empty.
std::vector<int16_t> decode(const std::string &data, int *ok) {
    uint64_t frames = 0;
    int16_t *s = aifc_decode((const uint8_t *)data.data(), data.size(), &frames);
    *ok = s != nullptr;
    // On a refusal both ends of the range are null, which makes an empty vector without using the
    // frame count.
    std::vector<int16_t> v(s, s ? s + 2 * frames : s);
    // The buffer belongs to the caller; the samples were copied into v before it is released.
    free(s);
    return v;
}

// One static image serves all callers, so the pointer holds the named disc only until the next
// call. A failed open is reported but does not end the test.
DiscImage *open_disc(const std::string &name) {
    static DiscImage d;
    memset(&d, 0, sizeof d);
    EXPECT_NE(disc_open(fx(name).c_str(), &d), 0) << name;
    return &d;
}

// ---------------------------------------------------------------- SDX2 and AIFF-C

TEST(Aifc, Sdx2RuleOnChosenBytes) {
    // In SDX2 a signed byte n stands for 2*n*|n|. An even n replaces the previous sample of its
    // side, an odd n is added to it. In the stereo case the left side goes from 2 to 4 (n = 1) and
    // the right from 8 to 26 (n = 3), which fails if the two sides share a predictor.
    int ok;
    // mono: both sides carry the same sample
    std::vector<int16_t> want = {98, 98, 100,    100,    118,    118,    8,    8,
                                 0,  0,  -32258, -32258, -32768, -32768, -510, -510};
    // The expected values follow from n = 7, 1, 3, 2, 0, -127, -128, 127: 98, then +2 is 100, +18
    // is 118, an even 2 restarts at 8, 0 restarts at 0, -32258 is added, -128 restarts at -32768,
    // and +32258 gives -510. A refusal would give an empty vector and fail here too.
    EXPECT_EQ(decode(file_text(fx("examples/sdx2_mono.aifc")), &ok), want);
    // stereo: a predictor per side
    EXPECT_EQ(decode(file_text(fx("examples/sdx2_stereo.aifc")), &ok), (std::vector<int16_t>{2, 8, 4, 26}));
}

// Each fixture has its expected samples beside it under the same name plus ".raw". As decode
// returns two samples per frame, the mono file's .raw has to hold both sides as well.
TEST(Aifc, SoxFilesGiveTheSamplesSoxReads) {
    for (const char *f : {"pcm_stereo.aiff", "pcm_mono.aiff", "pcm_stereo.aifc"}) {
        int ok;
        std::string path = fx(std::string("examples") + SEP + f);
        std::vector<int16_t> got = decode(file_text(path), &ok);
        EXPECT_TRUE(ok) << f;
        EXPECT_EQ(got, samples(file_text(path + ".raw"))) << f;
    }
}

TEST(Aifc, RefusedOrCut) {
    std::string mono = file_text(fx("examples/sdx2_mono.aifc"));
    std::string pcm = file_text(fx("examples/pcm_stereo.aiff"));
    // Offsets below count from the chunk's id: the size is at +4 and the data at +8. In COMM that
    // puts the channels at +8, the frame count at +10 and the compression type at +26; in SSND the
    // samples begin at +16.
    size_t comm = mono.find("COMM"), ssnd = mono.find("SSND");
    // Takes s by value and overwrites as many bytes as it is given, so the original stays intact
    // and no later chunk moves. Patches holding zero bytes need a std::string built with an
    // explicit length, or they would end at the first zero.
    auto with = [](std::string s, size_t at, const std::string &bytes) {
        return s.replace(at, bytes.size(), bytes);
    };
    // A refused file has ok 0 and no frames; a damaged one still yields the whole frames it holds.
    // The mono fixture has 8 frames of one byte, so cutting 3 bytes leaves 5. A 16-bit stereo
    // frame takes 4 bytes, and the division by 4 drops the one cut in the middle.
    struct Case {
        const char *what;
        std::string data;
        int ok;
        size_t frames;
    } cases[] = {
        {"COMM size forged past the end", with(mono, comm + 4, std::string("\x7f\xff\xff\xf0", 4)), 0, 0},
        {"unknown compression", with(mono, comm + 26, "ADP4"), 0, 0},
        {"three channels", with(mono, comm + 8, std::string("\0\3", 2)), 0, 0},
        {"8-bit PCM", file_text(fx("examples/pcm8.aiff")), 0, 0},
        {"not a FORM", with(mono, 0, "RIFF"), 0, 0},
        {"no SSND", mono.substr(0, ssnd), 0, 0},
        {"SSND claims more than the file holds", with(mono, ssnd + 4, std::string("\x10\0\0\0", 4)), 1, 8},
        {"file cut inside the samples", mono.substr(0, mono.size() - 3), 1, 5},
        {"frame count larger than the samples", with(mono, comm + 10, std::string("\xff\xff\xff\xff", 4)), 1,
         8},
        {"uncompressed file cut mid-frame", pcm.substr(0, pcm.size() - 3), 1,
         (pcm.size() - 3 - (pcm.find("SSND") + 16)) / 4},
    };
    for (const Case &c : cases) {
        int ok;
        std::vector<int16_t> got = decode(c.data, &ok);
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(got.size(), 2 * c.frames) << c.what;
    }
}

// ---------------------------------------------------------------- Opera

TEST(Opera, FindsFilesAndRefusesWhatIsNotThere) {
    // Each disc must open as an image, even those whose search fails; found is only the answer of
    // the directory search. Names match in either case, and a looping chain of blocks has to end
    // with "not found" instead of going round forever.
    struct Case {
        const char *disc, *name;
        int found;
    } cases[] = {
        {"full.iso", "02.BGM", 1},      {"full.iso", "39.BGM", 1},   {"full.iso", "0f.bgm", 1},
        {"full.iso", "40.BGM", 0},      {"full.iso", "LaunchMe", 0}, // in the root, not in BGM
        {"lower.iso", "0F.BGM", 1}, // "bgm" and "0f.bgm" on the disc; the entry in the third block
        {"loop.iso", "1F.BGM", 1},      {"loop.iso", "35.BGM", 0}, // the chain loops before 35.BGM
        {"past.iso", "13.BGM", 1},      {"past.iso", "14.BGM", 0}, // the next block lies past the image
        {"truncated.iso", "02.BGM", 1}, {"pc.iso", "02.BGM", 0},
    };
    for (const Case &c : cases) {
        uint32_t first = 0, size = 0;
        EXPECT_EQ(opera_find_bgm(open_disc(c.disc), c.name, &first, &size), c.found)
            << c.disc << " " << c.name;
    }
}

TEST(Opera, FoundFileIsThePiece) {
    DiscImage *d = open_disc("lower.iso");
    uint32_t first = 0, size = 0;
    // The test must stop here on failure, as first and size would not describe a file to read.
    ASSERT_EQ(opera_find_bgm(d, "0F.BGM", &first, &size), 1);
    // The disc is read in whole 2048-byte sectors, so the size is rounded up: 5000 bytes need 3
    // sectors, a buffer of 6144.
    std::vector<uint8_t> buf(((size + 2047) / 2048) * 2048);
    ASSERT_EQ(disc_read_data(&d->tracks[0], first, (uint32_t)buf.size() / 2048, buf.data()), 1);
    int ok;
    // Only the file's own size bytes are decoded, which keeps the rest of the last sector out of
    // the test.
    std::vector<int16_t> got = decode(std::string((const char *)buf.data(), size), &ok);
    EXPECT_EQ(got, samples(file_text(fx("lower/quenta_fast.raw"))));
}

// ---------------------------------------------------------------- whole imports

std::vector<std::string> g_status;
int g_done;
// Hooked in as g_3do_notify. The sum of done shows how often the end was announced, so a finished
// import must leave g_done at exactly 1.
void record(int done) {
    char s[160];
    import3do_status(s, sizeof s);
    if (!done) g_status.push_back(s); // the end tells again of the last text
    g_done += done;
}

// Runs a whole import in its constructor and then gives access to what it left on disk. The folder
// is not removed afterwards, so a test can import into it again.
struct Import {
    std::string base;
    int count;
    Import(const std::string &disc, const char *tag) {
        base = FX + SEP + "out-" + tag;
        std::error_code ec;
        // Pieces left by an earlier run would otherwise be counted as output of this one.
        std::filesystem::remove_all(std::filesystem::path(base), ec);
        std::filesystem::create_directories(std::filesystem::path(base), ec);
        log_clear();
        g_status.clear();
        g_done = 0;
        g_3do_notify = record;
        // Set by hand because import3do_run is called directly here; the run itself is expected to
        // clear it at its end.
        g_3do_busy = 1;
        count = import3do_run(base.c_str(), fx(disc).c_str());
        g_3do_notify = nullptr;
    }
    std::string dir() const { return base + SEP + "music" + SEP + "3do"; }
    // With the error code passed in, a folder that was never created gives an empty set instead of
    // an exception.
    std::set<std::string> files() const {
        std::set<std::string> s;
        std::error_code ec;
        for (auto &e : std::filesystem::directory_iterator(std::filesystem::path(dir()), ec))
            s.insert(e.path().filename().string());
        return s;
    }
    // Skips the 44-byte WAV header. A missing or shorter file gives "(none)", which cannot equal
    // the "" that file_text returns for a missing .raw file.
    std::string pcm(const std::string &name) const {
        std::string w = file_text(dir() + SEP + name + ".wav");
        return w.size() >= 44 ? w.substr(44) : std::string("(none)");
    }
};

// A count of -1 means the number of pieces is not fixed in advance; it must still agree with the
// files on disk and the log.
struct DiscCase {
    const char *disc, *expect; // expect: the folder of expected samples
    int count;
    int status; // final status line
    std::vector<const char *> skipped;
};

TEST(Import, DiscsGoodAndDamaged) {
    std::vector<const char *> extras = {"intro", "select", "vs", "continue", "winlose"};
    const DiscCase cases[] = {
        {"full.iso", "full", 37, S_3DO_IMPORTED, {}},
        {"stage32.iso", "stage32", 32, S_3DO_IMPORTED, extras},
        {"lower.iso", "lower", 32, S_3DO_IMPORTED, extras},
        {"loop.iso", "full", 32, S_3DO_IMPORTED, extras},
        {"past.iso", "full", 20, S_NOT_3DO_DISC, {}},
        {"truncated.iso", "full", -1, S_NOT_3DO_DISC, {}},
        {"badaifc.iso", "full", 35, S_3DO_IMPORTED, {"osk_fast", "pelvo_fast"}},
    };
    for (const DiscCase &c : cases) {
        // The expected-samples folder also names the output folder, so several discs share
        // "out-full"; the constructor empties it each time.
        Import im(c.disc, c.expect);
        SCOPED_TRACE(c.disc);
        std::set<std::string> files = im.files();
        if (c.count >= 0) {
            EXPECT_EQ(im.count, c.count);
        }
        EXPECT_EQ((int)files.size(), im.count);
        // every piece written holds exactly the decoded SDX2 samples of its file; no temporary is left
        for (const std::string &f : files) {
            ASSERT_EQ(f.substr(f.size() - 4), ".wav") << f;
            std::string name = f.substr(0, f.size() - 4);
            std::string want = file_text(fx(std::string(c.expect) + SEP + name + ".raw"));
            // This disc carries other samples for trune than the full disc, so that piece has its
            // own expected file.
            if (!strcmp(c.disc, "badaifc.iso") && name == "trune") want = file_text(fx("badaifc/trune.raw"));
            EXPECT_EQ(im.pcm(name), want) << name;
        }
        for (const char *s : c.skipped) EXPECT_EQ(files.count(std::string(s) + ".wav"), 0u) << s;
        EXPECT_EQ(g_status.back(), tr(c.status));
        EXPECT_EQ(g_done, 1);
        EXPECT_EQ(g_3do_busy.load(), 0);
        char line[400];
        snprintf(line, sizeof line, "3DO import: %d of 37 files from %s\n", im.count, fx(c.disc).c_str());
        EXPECT_EQ(log_count(line), 1) << log_text();
        // Imported only when the import ran to its end with a usable soundtrack (32 pieces or more).
        EXPECT_EQ(music3do_present_at(im.base.c_str()), im.count >= 32 ? 1 : 0);
        // The marker file holds the count, such as "35 of 37" and a newline. Below 32 pieces it
        // must be absent or empty.
        EXPECT_EQ(file_text(im.base + SEP + "music" + SEP + "3do.done"),
                  im.count >= 32 ? std::to_string(im.count) + " of 37\n" : "");
    }
}

// Asks the import to stop once this many pieces are written.
int g_stop_after;
// The leading space in the search keeps " 3 of 37" from matching "13 of 37". The text is the
// English one, so g_lang must be 1; with g_stop_after at 0 it only records.
void stop_after(int done) {
    record(done);
    char s[160];
    import3do_status(s, sizeof s);
    if (g_stop_after > 0 &&
        std::string(s).find(" " + std::to_string(g_stop_after) + " of 37") != std::string::npos)
        import3do_request_stop();
}

TEST(Import, AnImportCutShortIsNotTakenForAWholeOneAndRunsAgain) {
    // The folder is prepared by hand because Import would wipe the planted temporary file.
    std::string base = FX + SEP + "out-cut";
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(base), ec);
    std::filesystem::create_directories(std::filesystem::path(base + SEP + "music" + SEP + "3do"), ec);
    // A temporary file of an import that was ended on the way.
    std::ofstream(base + SEP + "music" + SEP + "3do" + SEP + "vs.wav.part") << "half a piece";
    log_clear();
    g_3do_notify = stop_after;
    g_stop_after = 3;
    int n = import3do_run(base.c_str(), fx("full.iso").c_str());
    g_3do_notify = nullptr;
    g_stop_after = 0;
    EXPECT_EQ(n, 3);
    EXPECT_EQ(log_count("3DO import: stopped after 3 files\n"), 1) << log_text();
    EXPECT_EQ(music3do_present_at(base.c_str()), 0);
    std::set<std::string> got;
    for (auto &e :
         std::filesystem::directory_iterator(std::filesystem::path(base + SEP + "music" + SEP + "3do"), ec))
        got.insert(e.path().filename().string());
    // The exact set also proves that the planted vs.wav.part was cleared away by the stopped run.
    EXPECT_EQ(got, (std::set<std::string>{"osk.wav", "osk_fast.wav", "pelvo.wav"}));
    // Asked again, it runs to its end.
    EXPECT_EQ(import3do_run(base.c_str(), fx("full.iso").c_str()), 37);
    EXPECT_EQ(music3do_present_at(base.c_str()), 1);
}

TEST(Import, APieceThatCannotBeWrittenLeavesTheImportIncomplete) {
    std::string base = FX + SEP + "out-unwritten";
    std::error_code ec;
    // Nothing is created in its place, so the import has to make the whole folder path itself.
    std::filesystem::remove_all(std::filesystem::path(base), ec);
    fs_fault_set(1, 0); // the first piece's file cannot be created
    log_clear();
    g_3do_busy = 1;
    int n = import3do_run(base.c_str(), fx("full.iso").c_str());
    // Cleared before the checks, so that no later file access meets the fault.
    fs_fault_set(0, 0);
    EXPECT_EQ(n, 36);
    EXPECT_EQ(log_count("3DO import: " + base + "\\music\\3do\\osk.wav cannot be written, skipped\n"), 1)
        << log_text();
    // 36 pieces exceed the 32 that are enough elsewhere, yet a failed write keeps the import
    // unfinished. Pieces skipped for bad data do not: the badaifc disc counts as imported with 35.
    EXPECT_EQ(music3do_present_at(base.c_str()), 0);
}

TEST(Import, SkippedPiecesAreToldInTheLogAndTheStatusLine) {
    Import im("badaifc.iso", "badaifc");
    EXPECT_EQ(log_count("3DO import: 03.BGM (osk_fast) is not an SDX2 or 16-bit AIFF-C file with samples, "
                        "skipped\n"),
              1);
    EXPECT_EQ(log_count("3DO import: 05.BGM (pelvo_fast) is not an SDX2 or 16-bit AIFF-C file with samples, "
                        "skipped\n"),
              1);
    // the status line names the piece being imported and counts the pieces written
    std::vector<std::string> want = {
        "3DO import: 0 of 37 tracks... osk",      "3DO import: 1 of 37 tracks... osk",
        "3DO import: 1 of 37 tracks... osk_fast", "3DO import: 1 of 37 tracks... osk_fast: skipped",
        "3DO import: 1 of 37 tracks... pelvo",    "3DO import: 2 of 37 tracks... pelvo"};
    // Guards the iterator range below, which would run past the end of a shorter list.
    ASSERT_GE(g_status.size(), want.size());
    // Each piece reports once before and once after its import, and the number rises only when a
    // file was written: osk_fast is skipped, so it stays at 1.
    EXPECT_EQ(std::vector<std::string>(g_status.begin(), g_status.begin() + want.size()), want);
    // The last entry is the outcome, so the one before it is the final report on the last piece.
    EXPECT_EQ(g_status[g_status.size() - 2], "3DO import: 35 of 37 tracks... winlose");
}

TEST(Import, StatusLineInTheUsersLanguage) {
    // Must be set before the import, as record stores the texts while it runs. English is restored
    // right after it for the tests that follow.
    g_lang = 0;
    Import im("stage32.iso", "italian");
    g_lang = 1;
    EXPECT_EQ(g_status[0], "Importazione 3DO: 0 di 37 brani... osk");
    EXPECT_EQ(g_status[g_status.size() - 2], "Importazione 3DO: 32 di 37 brani... winlose: saltato");
    EXPECT_EQ(g_status.back(), "Colonna sonora 3DO importata: scegli 3DO in Musica e riavvia");
}

TEST(Import, NotThe3doDisc) {
    // Three ways to be refused: an image without the wanted directory, a path that does not exist,
    // and a file that is no disc image.
    for (const char *disc : {"pc.iso", "no-such-image.iso", "examples/sdx2_mono.aifc"}) {
        Import im(disc, "refused");
        SCOPED_TRACE(disc);
        EXPECT_EQ(im.count, 0);
        EXPECT_TRUE(im.files().empty());
        EXPECT_EQ(g_status.back(), "This is not the 3DO Zandorax disc");
        EXPECT_EQ(log_count("3DO import: " + fx(disc) + " is not a 3DO ZNDRX disc\n"), 1) << log_text();
        EXPECT_EQ(music3do_present_at(im.base.c_str()), 0);
    }
}

TEST(Import, ALaterImportKeepsWhatItCannotReplace) {
    Import first("full.iso", "again");
    ASSERT_EQ(first.count, 37);
    // the same folder, from a disc whose second half is gone: the pieces it cannot read stay whole
    std::string base = first.base;
    log_clear();
    // Called directly, since a second Import would empty the folder whose contents are under test;
    // first still reads from that same folder.
    int n = import3do_run(base.c_str(), fx("truncated.iso").c_str());
    EXPECT_LT(n, 32);
    // Nothing may be lost or half replaced: all 37 files remain, with the samples of the full
    // disc.
    EXPECT_EQ(first.files().size(), 37u);
    for (const std::string &f : first.files()) {
        std::string name = f.substr(0, f.size() - 4);
        EXPECT_EQ(first.pcm(name), file_text(fx("full/" + name + ".raw"))) << name;
    }
    EXPECT_GT(log_count("cannot be read from the image, skipped\n"), 0) << log_text();
}

} // namespace
