// The virtual CD drive on audio folders made the way the setup leaves them: "disc.txt" and
// track files written by sox. Layout and table of contents, streaming across entries, the play
// state the game sees, bad input, the 3DO pieces, and the same bytes in blocks of any length.
#include "audio/audio.h"
#include "tests/common/logstub.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string g_dir; // the loader folder of the current test; its "audio" holds the disc

std::string audio(const std::string &name = "") {
    return g_dir + "/audio" + (name.empty() ? "" : "/" + name);
}

void write_text(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// A WAV of `frames` frames by sox; `how` is the synth (sine 440 ...) and format options.
void sox(const std::string &path, long frames, const std::string &synth = "sine 440",
         const std::string &format = "-r 44100 -c 2 -b 16") {
    // the format on both sides, so that the length in samples is counted at the output's rate
    std::string cmd = "sox -q -D " + format + " -n " + format + " '" + path + "' synth " +
                      std::to_string(frames) + "s " + synth;
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
}

// The PCM bytes of a WAV file, found by its "data" chunk.
std::vector<uint8_t> pcm(const std::string &path) {
    std::vector<uint8_t> d;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return d;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
    fclose(f);
    for (size_t off = 12; off + 8 <= d.size();) {
        uint32_t size = d[off + 4] | d[off + 5] << 8 | d[off + 6] << 16 | (uint32_t)d[off + 7] << 24;
        if (!memcmp(&d[off], "data", 4)) {
            size_t end = off + 8 + size < d.size() ? off + 8 + size : d.size();
            return std::vector<uint8_t>(d.begin() + off + 8, d.begin() + end);
        }
        off += 8 + size + (size & 1);
    }
    return {};
}

void disc(const std::string &text) {
    write_text(audio("disc.txt"), text);
    cd_table_load(audio().c_str(), g_dir.c_str(), '/');
}

// cd_play from an LBA for a number of sectors.
uint32_t play(uint32_t lba, uint32_t sectors, int fast = 0) {
    uint32_t a = lba + 150, b = a + sectors;
    uint32_t msf[6] = {a / 4500, a / 75 % 60, a % 75, b / 4500, b / 75 % 60, b % 75};
    return cd_play(msf, fast);
}

std::vector<uint8_t> fill(uint32_t *n = NULL) {
    std::vector<uint8_t> b(BLOCK_BYTES, 0xEE);
    uint32_t got = cd_music_fill(b.data());
    if (n) *n = got;
    b.resize(got);
    return b;
}

int64_t g_now = 1000;
int64_t fake_clock(void) {
    return g_now;
}

struct Cd : ::testing::Test {
    void SetUp() override {
        g_dir = testing::TempDir() + "zndrx_cd_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        system(("rm -rf '" + g_dir + "'").c_str());
        mkdir(g_dir.c_str(), 0755);
        mkdir(audio().c_str(), 0755);
        log_clear();
        music_set_active(0);
        cd_clock_set(fake_clock, 1000);
        g_now = 1000;
    }
    void TearDown() override { cd_table_free(); }
};

TEST_F(Cd, LayoutDriveAndTableOfContents) {
    sox(audio("track02.wav"), 2000 * 588);
    disc("# ZNDRX virtual CD layout (written by the setup)\ndata 1000\ntrack 2 track02.wav\n");
    ASSERT_EQ(cd_track_count(), 2);
    EXPECT_EQ(cd_track(1)->start, 1000u);
    EXPECT_EQ(cd_track(1)->length, 2000u);
    EXPECT_EQ(log_count("CD: 2 tracks, lead-out LBA 3000 (" + audio() + ")\n"), 1);
    EXPECT_EQ(cd_init('Q'), 16u);
    EXPECT_EQ(log_count("cd_init -> unita' Q:\n"), 1);
    uint8_t toc[614];
    memset(toc, 0xEE, sizeof toc);
    int count = 0;
    ASSERT_EQ(cd_toc(toc, &count), 8 + 12 + 6);
    const uint16_t want[] = {2, 0, 42, 0, 0, 2, 0, 0, 15, 25, 0, 42, 0};
    for (int i = 0; i < 13; i++) EXPECT_EQ(toc[2 * i] | toc[2 * i + 1] << 8, want[i]) << "word " << i;
    EXPECT_EQ(toc[26], 0xEE);
    EXPECT_EQ(log_count("cd_get_toc: 2 tracce, lead-out 00:42:00\n"), 1);
}

TEST_F(Cd, NoLayoutFileNoDrive) {
    cd_table_load(audio().c_str(), g_dir.c_str(), '/');
    EXPECT_EQ(cd_track_count(), 0);
    EXPECT_EQ(cd_init('Q'), (uint32_t)CD_NO_DRIVE);
    EXPECT_EQ(log_count("WARNING: " + audio() + "\\disc.txt not found: no CD music (run the setup again)\n"),
              1);
    EXPECT_EQ(log_count("cd_init: nessun CD\n"), 1);
    uint8_t toc[614];
    EXPECT_EQ(cd_toc(toc, NULL), 14);
    // Without tracks a range ends by elapsed time alone.
    EXPECT_EQ(play(0, 75), 0u);
    g_now += 999;
    EXPECT_EQ(cd_status(0), (uint32_t)CD_BUSY);
    g_now += 1;
    EXPECT_EQ(cd_status(0), 0u);
    EXPECT_EQ(log_count("CD: fine riproduzione\n"), 1);
}

// data 10, track 2 of 3 sectors, track 3 of 2 sectors, all whole sectors.
void three_entries() {
    sox(audio("track02.wav"), 3 * 588, "sine 440");
    sox(audio("track03.wav"), 2 * 588, "square 1000");
    disc("data 10\ntrack 2 track02.wav\ntrack 3 track03.wav\n");
    ASSERT_EQ(cd_track_count(), 3);
}

TEST_F(Cd, ARangeStreamsAcrossTracksAndDataIsSilence) {
    three_entries();
    std::vector<uint8_t> t2 = pcm(audio("track02.wav")), t3 = pcm(audio("track03.wav"));
    ASSERT_EQ(t2.size(), 3u * SECTOR_BYTES);
    // the last sector of track 2 and the first half of track 3's first sector in one block
    play(12, 2);
    std::vector<uint8_t> b = fill();
    ASSERT_EQ(b.size(), (size_t)BLOCK_BYTES);
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + SECTOR_BYTES, t2.begin() + 2 * SECTOR_BYTES));
    EXPECT_TRUE(std::equal(b.begin() + SECTOR_BYTES, b.end(), t3.begin()));
    b = fill();
    ASSERT_EQ(b.size(), 2u * SECTOR_BYTES - BLOCK_BYTES);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), t3.begin() + SECTOR_BYTES / 2));
    EXPECT_EQ(log_count("CD: fine brano\n"), 1);
    EXPECT_EQ(cd_status(0), 0u);
    // from the last data sector into track 2
    play(9, 2);
    b = fill();
    ASSERT_EQ(b.size(), (size_t)BLOCK_BYTES);
    for (int i = 0; i < SECTOR_BYTES; i++) ASSERT_EQ(b[i], 0) << i;
    EXPECT_TRUE(std::equal(b.begin() + SECTOR_BYTES, b.end(), t2.begin()));
}

TEST_F(Cd, PlayStateTheGameSees) {
    three_entries();
    std::vector<uint8_t> t2 = pcm(audio("track02.wav"));
    EXPECT_EQ(cd_pause(), (uint32_t)CD_ERR); // nothing to pause
    // end = start: accepted, ends on the next block
    EXPECT_EQ(play(10, 0), 0u);
    EXPECT_EQ(cd_status(0), (uint32_t)CD_BUSY);
    EXPECT_TRUE(fill().empty());
    EXPECT_EQ(log_count("CD: fine brano\n"), 1);
    EXPECT_EQ(cd_status(0), 0u);
    // pause, status, resume: to the exact byte
    play(10, 5);
    EXPECT_TRUE(std::equal(t2.begin(), t2.begin() + BLOCK_BYTES, fill().begin()));
    EXPECT_EQ(cd_pause(), 0u);
    EXPECT_EQ(cd_pause(), (uint32_t)CD_ERR);
    EXPECT_EQ(cd_status(0), 0u);
    EXPECT_TRUE(fill().empty());
    EXPECT_EQ(cd_resume(), 0u);
    EXPECT_EQ(cd_status(0), (uint32_t)CD_BUSY);
    std::vector<uint8_t> b = fill();
    ASSERT_EQ(b.size(), (size_t)BLOCK_BYTES);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), t2.begin() + BLOCK_BYTES));
    // an end before the start is refused and the range plays on
    uint32_t back[6] = {0, 2, 20, 0, 2, 19};
    EXPECT_EQ(cd_play(back, 0), (uint32_t)CD_ERR);
    EXPECT_EQ(cd_status(0), (uint32_t)CD_BUSY);
    // stop once pauses (resumable), twice ends
    EXPECT_EQ(cd_stop(), 0u);
    EXPECT_EQ(cd_status(0), 0u);
    cd_resume();
    EXPECT_EQ(cd_status(0), (uint32_t)CD_BUSY);
    cd_stop();
    cd_stop();
    cd_resume();
    EXPECT_EQ(cd_status(0), 0u);
    EXPECT_TRUE(fill().empty());
    EXPECT_EQ(cd_stop(), 0u);
}

TEST_F(Cd, NewRoundStopsAFastPiece) {
    three_entries();
    play(10, 3, 1);
    EXPECT_EQ(log_count("cd_play: traccia 2 (+0 settori) per 0.0 s (fast)\n"), 1);
    EXPECT_EQ(cd_status(1), (uint32_t)CD_BUSY);
    EXPECT_EQ(cd_status(0), 0u);
    EXPECT_EQ(log_count("CD: new round, fast music stopped\n"), 1);
    play(11, 1, 0);
    EXPECT_EQ(cd_status(0), (uint32_t)CD_BUSY); // not a fast piece: the rule leaves it
    EXPECT_EQ(log_count("cd_play: traccia 2 (+1 settori) per 0.0 s\n"), 1);
}

TEST_F(Cd, AThousandByteTrackIsOneSector) {
    sox(audio("track02.wav"), 250);
    disc("data 10\ntrack 2 track02.wav\n");
    ASSERT_EQ(cd_track_count(), 2);
    EXPECT_EQ(cd_track(1)->length, 1u);
    EXPECT_EQ(cd_leadout(), 11u);
    std::vector<uint8_t> t2 = pcm(audio("track02.wav"));
    ASSERT_EQ(t2.size(), 1000u);
    play(10, 1);
    std::vector<uint8_t> b = fill();
    ASSERT_EQ(b.size(), (size_t)SECTOR_BYTES);
    EXPECT_TRUE(std::equal(t2.begin(), t2.end(), b.begin()));
    for (int i = 1000; i < SECTOR_BYTES; i++) ASSERT_EQ(b[i], 0) << i;
}

TEST_F(Cd, BadInputIsToldOnceAndSilent) {
    sox(audio("short.wav"), 10 * 588);
    std::vector<uint8_t> whole;
    {
        FILE *f = fopen(audio("short.wav").c_str(), "rb");
        uint8_t buf[65536];
        size_t n = fread(buf, 1, sizeof buf, f);
        fclose(f);
        whole.assign(buf, buf + n / 2); // cut in the middle of its data, as a broken copy would be
        write_text(audio("short.wav"), std::string(whole.begin(), whole.end()));
    }
    write_text(audio("notwav.wav"), "this is not a sound file\n");
    sox(audio("mono.wav"), 2 * 588, "sine 440", "-r 44100 -c 1 -b 16");
    sox(audio("rate.wav"), 2 * 588, "sine 440", "-r 22050 -c 2 -b 16");
    sox(audio("good.wav"), 2 * 588);
    disc("data 20\n"
         "track 2 missing.wav\n"
         "track 3 notwav.wav\n"
         "track 4 short.wav\n"
         "track 5 mono.wav\n"
         "track 6 rate.wav\n"
         "the quick brown fox\n"
         "track 6 good.wav\n"
         "track 5 good.wav\n"
         "data 7\n"
         "track x good.wav\n"
         "track 7 good.wav\n");
    std::string a = audio();
    EXPECT_EQ(log_count("CD: " + a + "/missing.wav missing or not a WAV: track 2 silent\n"), 1);
    EXPECT_EQ(log_count("CD: " + a + "/notwav.wav missing or not a WAV: track 3 silent\n"), 1);
    EXPECT_EQ(log_count("CD: " + a + "/short.wav holds "), 1);
    EXPECT_EQ(log_count("the rest of track 4 is silent\n"), 1);
    EXPECT_EQ(log_count("CD: " + a +
                        "/mono.wav is not 44,100 Hz 16-bit stereo PCM (format 1, 1 channels, 44100 Hz, "
                        "16 bits): track 5 silent\n"),
              1);
    EXPECT_EQ(log_count("CD: " + a +
                        "/rate.wav is not 44,100 Hz 16-bit stereo PCM (format 1, 2 channels, 22050 Hz, "
                        "16 bits): track 6 silent\n"),
              1);
    EXPECT_EQ(log_count("CD: disc.txt line 7 not understood, ignored: the quick brown fox\n"), 1);
    EXPECT_EQ(log_count("CD: disc.txt line 8: track 6 repeated, ignored\n"), 1);
    EXPECT_EQ(log_count("CD: disc.txt line 9: track 5 after track 6, ignored\n"), 1);
    EXPECT_EQ(log_count("CD: disc.txt line 10: the data entry after track 6, ignored\n"), 1);
    EXPECT_EQ(log_count("CD: disc.txt line 11 not understood, ignored: track x good.wav\n"), 1);
    // data 20, missing 75, not a WAV 75, short 10, mono 1 (its data size), 22,050 Hz 2, good 2
    ASSERT_EQ(cd_track_count(), 7);
    uint32_t starts[] = {0, 20, 95, 170, 180, 181, 183};
    for (int i = 0; i < 7; i++) EXPECT_EQ(cd_track(i)->start, starts[i]) << i;
    EXPECT_EQ(cd_leadout(), 185u);
    // the short track: what it holds, then silence, and no more lines however long it plays
    size_t before = log_text().size();
    std::vector<uint8_t> have = pcm(audio("short.wav"));
    play(170, 10);
    std::vector<uint8_t> all;
    for (int i = 0; i < 20 && cd_status(0); i++) {
        std::vector<uint8_t> b = fill();
        all.insert(all.end(), b.begin(), b.end());
    }
    ASSERT_EQ(all.size(), 10u * SECTOR_BYTES);
    EXPECT_TRUE(std::equal(have.begin(), have.end(), all.begin()));
    for (size_t i = have.size(); i < all.size(); i++) ASSERT_EQ(all[i], 0) << i;
    EXPECT_EQ(log_text().substr(before), "cd_play: traccia 4 (+0 settori) per 0.1 s\nCD: fine brano\n");
    // the silent tracks play as silence
    play(181, 2);
    std::vector<uint8_t> b = fill();
    ASSERT_EQ(b.size(), (size_t)BLOCK_BYTES);
    for (uint8_t c : b) ASSERT_EQ(c, 0);
    // requests outside the disc
    play(200, 75);
    EXPECT_EQ(log_count("cd_play: 00:04:50 lies outside the disc (lead-out 00:04:35): no music\n"), 1);
    EXPECT_TRUE(fill().empty());
    EXPECT_EQ(cd_status(0), 0u);
    play(184, 75);
    EXPECT_EQ(log_count("cd_play: the range ends at 00:05:34, past the lead-out 00:04:35: it stops there\n"),
              1);
    EXPECT_EQ(fill().size(), (size_t)SECTOR_BYTES);
    EXPECT_TRUE(fill().empty());
    EXPECT_EQ(cd_status(0), 0u);
    // a volume out of range: its low byte, told once
    cd_volume(300);
    EXPECT_EQ(cd_level(), 44u);
    cd_volume(999);
    cd_volume(200);
    EXPECT_EQ(cd_level(), 200u);
    EXPECT_EQ(log_count("cd_volume: 300 is out of range (0 to 255), 44 used\n"), 1);
    EXPECT_EQ(log_count("cd_volume: "), 1);
    cd_volume(255);
}

// The folder of the 3DO pieces (music/3do beside the audio folder), made; returns music/.
std::string three_do_folder(void) {
    std::string m = g_dir + "/music";
    mkdir(m.c_str(), 0755);
    mkdir((m + "/3do").c_str(), 0755);
    return m;
}

// A disc of data and tracks 2 to 6 and 41 (40 sectors each), in 3DO mode.
void three_do_disc(void) {
    std::string text = "data 10\n";
    for (int t = 2; t <= 6; t++) {
        sox(audio("t" + std::to_string(t) + ".wav"), 40 * 588);
        text += "track " + std::to_string(t) + " t" + std::to_string(t) + ".wav\n";
    }
    sox(audio("t41.wav"), 40 * 588);
    text += "track 41 t41.wav\n";
    disc(text);
    music_set_active(3);
}

TEST_F(Cd, ThreeDoPiecesReplaceTheStageTracks) {
    std::string m = three_do_folder();
    sox(m + "/3do/trune.wav", 300, "sine 300");
    sox(m + "/3do/trune_fast.wav", 400, "sine 600");
    sox(m + "/3do/vs.wav", 1000, "sine 900");
    three_do_disc();
    uint32_t track6 = cd_track(5)->start;
    play(track6 + 30, 10);
    EXPECT_EQ(log_count("3DO: trune_fast (fast)\n"), 1);
    std::vector<uint8_t> piece = pcm(m + "/3do/trune_fast.wav");
    std::vector<uint8_t> b = fill();
    ASSERT_EQ(b.size(), (size_t)BLOCK_BYTES); // 1,600 bytes looped
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), b.begin()));
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), b.begin() + 1600));
    for (int i = 0; i < 50; i++) fill(); // far beyond the range's 10 sectors: the piece loops on
    EXPECT_EQ(cd_status(0), (uint32_t)CD_BUSY);
    play(track6, 10);
    EXPECT_EQ(log_count("3DO: trune\n"), 1);
    play(cd_track(6)->start, 40);
    EXPECT_EQ(log_count("3DO: vs\n"), 1);
    b = fill();
    EXPECT_EQ(b.size(), (size_t)BLOCK_BYTES);
    b = fill();
    EXPECT_EQ(b.size(), 4000u - BLOCK_BYTES);
    EXPECT_EQ(log_count("3DO: end of the piece\n"), 1);
    EXPECT_EQ(cd_status(0), 0u);
    // in CD mode the stage track itself plays
    music_set_active(0);
    play(track6, 10);
    std::vector<uint8_t> t6 = pcm(audio("t6.wav"));
    EXPECT_EQ(fill(), std::vector<uint8_t>(t6.begin(), t6.begin() + BLOCK_BYTES));
}

// The music of `total` frames read in blocks of the given lengths (cycled), each block zeroed
// as the mixer hands it over.
std::vector<uint8_t> music_stream(const std::vector<int> &lengths, int total) {
    std::vector<uint8_t> out;
    for (size_t k = 0; (int)out.size() < 4 * total; k++) {
        int left = total - (int)out.size() / 4;
        int n = lengths[k % lengths.size()] < left ? lengths[k % lengths.size()] : left;
        std::vector<uint8_t> b(4 * (size_t)n, 0);
        cd_music_fill(b.data(), (uint32_t)b.size());
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// A looped 3DO piece, one that ends, and a CD range across two entries that ends mid-block,
// read in blocks of several lengths: the bytes and the ends as in 20 ms blocks.
TEST_F(Cd, MusicInBlocksOfAnyLength) {
    std::string m = g_dir + "/music";
    mkdir(m.c_str(), 0755);
    mkdir((m + "/3do").c_str(), 0755);
    sox(m + "/3do/trune_fast.wav", 400, "sine 600");
    sox(m + "/3do/vs.wav", 1000, "sine 900");
    std::string text = "data 10\n";
    for (int t = 2; t <= 6; t++) {
        sox(audio("t" + std::to_string(t) + ".wav"), 3 * 588, t % 2 ? "square 300" : "sine 500");
        text += "track " + std::to_string(t) + " t" + std::to_string(t) + ".wav\n";
    }
    sox(audio("t41.wav"), 40 * 588);
    text += "track 41 t41.wav\n";
    disc(text);
    struct Source {
        const char *name;
        int mode;
        std::function<void()> start;
        const char *end; // the line that tells its end
    } sources[] = {
        {"looped piece", 3, [] { play(cd_track(5)->start + 1, 10); }, nullptr},
        {"piece that ends", 3, [] { play(cd_track(6)->start, 40); }, "3DO: end of the piece\n"},
        {"CD range", 0, [] { play(cd_track(2)->start + 1, 4); }, "CD: fine brano\n"},
    };
    const int total = 4 * BLOCK_FRAMES + 300;
    const std::vector<int> lengths[] = {{441}, {1}, {480, 479, 481}, {7, 1000, 33}, {MAX_BLOCK_FRAMES}};
    for (const Source &src : sources) {
        SCOPED_TRACE(src.name);
        music_set_active(src.mode);
        src.start();
        log_clear();
        std::vector<uint8_t> want = music_stream({BLOCK_FRAMES}, total);
        int ends = src.end ? log_count(src.end) : 0;
        EXPECT_EQ(ends, src.end ? 1 : 0);
        EXPECT_TRUE(std::any_of(want.begin(), want.end(), [](uint8_t v) { return v != 0; }));
        for (const std::vector<int> &l : lengths) {
            SCOPED_TRACE(testing::Message() << "blocks of " << l[0]);
            src.start();
            log_clear();
            EXPECT_EQ(music_stream(l, total), want);
            if (src.end) EXPECT_EQ(log_count(src.end), 1);
        }
    }
    music_set_active(0);
}

// A save state's CD part holds the 3DO piece playing in the range's place: loaded after another
// piece (or none) took over, the stream goes on with the saved piece's bytes from where it stood.
TEST_F(Cd, StateTakesTheThreeDoPieceAndItsPlace) {
    std::string m = three_do_folder();
    sox(m + "/3do/trune.wav", 3000, "sine 307"); // no whole number of periods in a block
    sox(m + "/3do/vs.wav", 3000, "sine 911");
    three_do_disc();
    play(cd_track(5)->start, 10);
    fill();
    CdState s;
    cd_save(&s);
    auto two = [] {
        std::vector<uint8_t> a = fill(), b = fill();
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<uint8_t> want = two();
    ASSERT_EQ(want.size(), 2u * BLOCK_BYTES);
    for (const char *then : {"vs", "cd", "stopped"}) {
        if (!strcmp(then, "vs")) play(cd_track(6)->start, 40);
        if (!strcmp(then, "cd")) music_set_active(0), play(cd_track(5)->start, 10), music_set_active(3);
        if (!strcmp(then, "stopped")) cd_stop();
        fill();
        cd_load(&s);
        EXPECT_EQ(two(), want) << then;
    }
    music_set_active(0);
}

} // namespace
