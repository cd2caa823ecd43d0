// The HMP reader, the song and its sequencer, General MIDI output: on songs written by the
// fixture maker, through the recorder of what would reach the MIDI device.
#include "fsys/fsys.h"
#include "tests/audio/music_support.h"
#include <stdlib.h>
#include <string>

namespace {

std::string ev(const MidiEvent &e) {
    char b[32];
    snprintf(b, sizeof b, "%u:%02x %02x %02x", e.tick, e.status, e.d1, e.d2);
    return b;
}

struct Parsed {
    int ok, damage;
    HmpSong song;
    std::vector<std::string> events;
};

Parsed parse(const char *name) {
    Parsed p = {};
    size_t n = 0;
    uint8_t *d = fs_read_all(fx(name).c_str(), 1 << 20, &n);
    EXPECT_TRUE(d) << name;
    p.ok = hmp_parse(d, n, &p.song, &p.damage);
    free(d);
    for (uint32_t i = 0; i < p.song.count; i++) p.events.push_back(ev(p.song.events[i]));
    return p;
}

// Both tracks of the two-track song, merged by tick and, within a tick, in reading order:
// running status, the text meta event and the system-exclusive message in between cost nothing.
const std::vector<std::string> kTwoTracks = {
    "0:c0 05 00",  "0:90 3c 64",  "0:b1 07 64",  "10:90 40 5a", "10:91 30 46",
    "20:90 43 50", "25:e1 7f 7f", "30:80 3c 00", "30:80 40 00", "40:91 30 00",
};

TEST(HmpReader, BothHeaderVariantsGiveTheSameSortedEvents) {
    for (const char *name : {"new.hmp", "old.hmp"}) {
        Parsed p = parse(name);
        ASSERT_EQ(p.ok, 1) << name;
        EXPECT_EQ(p.events, kTwoTracks) << name;
        EXPECT_EQ(p.song.ticks_per_second, 120.0) << name;
        EXPECT_EQ(p.song.loop, 0u) << name;
        EXPECT_EQ(p.damage, 0) << name;
        hmp_free(&p.song);
    }
}

TEST(HmpReader, EventsOfOneTickKeepTheirReadingOrder) {
    Parsed p = parse("chords.hmp");
    ASSERT_EQ(p.song.count, 90u);
    for (uint32_t i = 0; i < 90; i++) {
        EXPECT_EQ(p.song.events[i].status, 0x90 + i / 30) << i;
        EXPECT_EQ(p.song.events[i].d1, 20 + i % 30) << i;
    }
    hmp_free(&p.song);
}

TEST(HmpReader, ZeroTempoPlaysAtEighty) {
    Parsed p = parse("tempo0.hmp");
    EXPECT_EQ(p.song.ticks_per_second, 80.0);
    hmp_free(&p.song);
}

TEST(HmpReader, LoopMarkers) {
    struct Case {
        const char *file;
        uint32_t loop, start, end;
    } cases[] = {
        {"loop.hmp", 1, 480, 3840},
        {"loop_end_first.hmp", 0, 0, 0}, // 111 before any 110
        {"loop_same_tick.hmp", 0, 0, 0}, // 111 at the start's own tick
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.file);
        EXPECT_EQ(p.song.loop, c.loop) << c.file;
        EXPECT_EQ(p.song.loop_start, c.start) << c.file;
        EXPECT_EQ(p.song.loop_end, c.end) << c.file;
        // the markers are controls, not events
        for (const std::string &e : p.events) EXPECT_EQ(e.find(" 6e "), std::string::npos) << c.file << e;
        hmp_free(&p.song);
    }
}

TEST(HmpReader, DamagedFilesKeepWhatCameBeforeTheDamage) {
    struct Case {
        const char *file;
        int ok;
        std::vector<std::string> events;
        int damage;
    } cases[] = {
        {"short.hmp", 0, {}, 0},
        {"foreign.hmp", 0, {}, 0},
        {"empty.hmp", 1, {}, 0},
        {"tracks_forged.hmp", 1, {"0:90 3c 64", "10:80 3c 00"}, 0},
        {"chunk_forged.hmp", 1, {"0:90 3c 64", "10:80 3c 00"}, 0},
        {"chunk_short.hmp", 1, {"0:90 3c 64", "10:80 3c 00"}, 0},
        {"delta_endless.hmp", 1, {"0:90 3c 64", "10:80 3c 00"}, 1},
        {"no_status.hmp", 1, {"0:90 3c 64", "10:80 3c 00"}, 1},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.file);
        EXPECT_EQ(p.ok, c.ok) << c.file;
        EXPECT_EQ(p.events, c.events) << c.file;
        EXPECT_EQ(p.damage, c.damage) << c.file;
        hmp_free(&p.song);
    }
}

// ---------------------------------------------------------------- the sequencer

struct Sequencer : ::testing::Test {
    void SetUp() override { music_fresh(1); }
    void TearDown() override { music_fresh(0); }
    void run(double target) {
        std::lock_guard<std::mutex> hold(g_midics);
        seq_run(target);
    }
    std::vector<int> notes_on() {
        std::vector<int> n;
        for (const Sent &s : sent_kind(0x90)) n.push_back(s.d1);
        return n;
    }
};

TEST_F(Sequencer, LoopJumpsBackAtItsEndAndCarriesTheOvershoot) {
    midi_play(fx("loop.hmp").c_str(), 254);
    EXPECT_EQ(log_count("events, loop, volume 127)"), 1) << log_text();
    g_sent.clear();
    run(3839.0);
    EXPECT_EQ(notes_on(), (std::vector<int>{50, 60, 62, 64}));
    run(3900.0); // 60 ticks past the end: 60 ticks into the new pass, 480 + 60
    // the note at exactly the loop end is not sent before the jump; the first event at or after
    // the loop start comes again, after every note was silenced
    EXPECT_EQ(notes_on(), (std::vector<int>{50, 60, 62, 64, 60}));
    int off = sent_find_all_off();
    ASSERT_GE(off, 0);
    EXPECT_EQ(g_sent[off + 1].status, 0xB1); // one round over all channels
    EXPECT_EQ(g_sent.back().d1, 60);
    EXPECT_DOUBLE_EQ(seq_song()->position, 540.0);
    run(540.0 + 3360.0 * 3); // three passes more in one step
    EXPECT_EQ(notes_on().size(), 5u + 3u * 3u);
    EXPECT_EQ(seq_song()->playing, 1u);
}

TEST_F(Sequencer, LoopGoesOnToItsEndMarkerAfterTheLastEvent) {
    midi_play(fx("loop_tail.hmp").c_str(), 254);
    g_sent.clear();
    run(200.0); // every event sent, the loop end still ahead
    EXPECT_EQ(seq_song()->playing, 1u);
    run(250.0);
    EXPECT_EQ(notes_on(), (std::vector<int>{50, 64, 64}));
    EXPECT_EQ(log_count("MIDI: end of"), 0) << log_text();
}

TEST_F(Sequencer, ClockThatJumpsFarAheadDoesNotHangTheLoop) {
    midi_play(fx("loop.hmp").c_str(), 254);
    g_sent.clear();
    run(1e15);
    EXPECT_LE(notes_on().size(), 20u);
    EXPECT_GE(seq_song()->position, 480.0);
    EXPECT_LT(seq_song()->position, 3840.0);
}

TEST_F(Sequencer, SongWithoutValidLoopPlaysOnceToItsEnd) {
    for (const char *f : {"loop_end_first.hmp", "loop_same_tick.hmp"}) {
        log_clear();
        g_sent.clear();
        midi_play(fx(f).c_str(), 254);
        EXPECT_EQ(log_count("events, once, volume 127)"), 1) << log_text();
        run(5000.0);
        EXPECT_EQ(notes_on(), (std::vector<int>{50, 60, 62, 64, 65, 67})) << f;
        EXPECT_EQ(seq_song()->playing, 0u);
        EXPECT_EQ(log_count("MIDI: end of " + fx(f)), 1) << log_text();
    }
}

TEST_F(Sequencer, RequestsThatFindNoSongStopTheOneThatPlays) {
    std::string paths[] = {"", fx("not-there.hmp"), fx("short.hmp"), fx("foreign.hmp"), fx("empty.hmp")};
    for (int i = 0; i < 5; i++) {
        const char *arg = i ? paths[i].c_str() : NULL;
        std::string told = i ? paths[i] : "(null)";
        midi_play(fx("loop.hmp").c_str(), 254);
        ASSERT_EQ(seq_song()->playing, 1u);
        g_sent.clear();
        log_clear();
        midi_play(arg, 254);
        EXPECT_EQ(seq_song()->playing, 0u) << told;
        EXPECT_EQ(log_count("MIDI: " + told + " not found"), 1) << log_text();
        EXPECT_GE(sent_find_all_off(), 0) << told;
        run(100000.0);
        EXPECT_TRUE(sent_kind(0x90).empty()) << told;
    }
}

TEST_F(Sequencer, SecondFadeDoesNotRestartIt) {
    midi_play(fx("loop.hmp").c_str(), 254);
    midi_fade();
    gm_tick(0.5);
    gm_tick(0.5);
    midi_fade(); // 1 s into the fade
    gm_tick(0.25);
    gm_tick(0.125);
    EXPECT_EQ(seq_song()->playing, 1u);
    gm_tick(0.125); // 1.5 s after the first request
    EXPECT_EQ(seq_song()->playing, 0u);
    // and a fade with no song does nothing
    midi_fade();
    EXPECT_EQ(seq_song()->fade_left, 0);
}

TEST_F(Sequencer, FadeTakesItsTimeWhateverTheClockStep) {
    // the FM clock steps 32 frames (0.73 ms) at a time; a busy General MIDI clock 1.3 ms
    for (double step : {32 * 1000.0 / 44100, 1.3}) {
        midi_play(fx("loop.hmp").c_str(), 254);
        midi_fade();
        double t = 0;
        while (seq_song()->playing && t < 3000) {
            std::lock_guard<std::mutex> hold(g_midics);
            seq_fade(step);
            t += step;
        }
        EXPECT_NEAR(t, 1500.0, step + 1e-6) << step;
    }
}

TEST_F(Sequencer, FadeLowersTheChannelVolumesToZero) {
    midi_play(fx("loop.hmp").c_str(), 254);
    midi_fade();
    g_sent.clear();
    for (int ms = 0; ms < 1500 && seq_song()->playing; ms++) {
        std::lock_guard<std::mutex> hold(g_midics);
        seq_fade(1.0);
    }
    EXPECT_EQ(seq_song()->playing, 0u);
    std::vector<int> ch0;
    for (const Sent &s : g_sent)
        if (s.status == 0xB0 && s.d1 == 7) ch0.push_back(s.d2);
    ASSERT_GT(ch0.size(), 1000u);
    EXPECT_EQ(ch0.front(), 126);
    EXPECT_EQ(ch0.back(), 0);
    for (size_t i = 1; i < ch0.size(); i++) ASSERT_LE(ch0[i], ch0[i - 1]) << i;
    EXPECT_GE(sent_find_all_off(), 0);
    EXPECT_EQ(seq_song()->volume, 127u); // the song's own volume is back
}

TEST_F(Sequencer, KnockOutSongArmsTheRoundEndRule) {
    uint32_t fast = 1, stage[2] = {5, 6};
    midi_play(fx("win_ko.hmp").c_str(), 200);
    EXPECT_EQ(music_knockout(), 1);
    EXPECT_EQ(music_round_check(&fast, stage), 0);
    EXPECT_EQ(stage[1], 6u);
    fast = 0;
    EXPECT_EQ(music_round_check(&fast, stage), 1);
    EXPECT_EQ(stage[0], 0u);
    EXPECT_EQ(stage[1], 0u);
    EXPECT_EQ(log_count("MIDI: new round, stage music again"), 1);
    stage[0] = 7;
    EXPECT_EQ(music_round_check(&fast, stage), 0); // once
    EXPECT_EQ(stage[0], 7u);
    // a song without "_ko" does not arm it, and a stop disarms it
    midi_play(fx("new.hmp").c_str(), 200);
    EXPECT_EQ(music_round_check(&fast, stage), 0);
    midi_play(fx("win_ko.hmp").c_str(), 200);
    midi_stop();
    EXPECT_EQ(music_round_check(&fast, stage), 0);
    EXPECT_EQ(stage[0], 7u);
    // CD music never fires it
    midi_play(fx("win_ko.hmp").c_str(), 200);
    music_set_active(0);
    EXPECT_EQ(music_round_check(&fast, stage), 0);
}

TEST_F(Sequencer, GeneralMidiSongPlaysOnTheMillisecondClock) {
    midi_play(fx("gm.hmp").c_str(), 255);
    // the notes of the song before are silenced, the device reset, the channel volumes sent
    ASSERT_EQ(g_sent.size(), 32u + 1u + 16u);
    EXPECT_EQ(g_sent[32].reset, 1);
    EXPECT_EQ(g_sent[33].status, 0xB0);
    EXPECT_EQ(g_sent[33].d1, 7);
    EXPECT_EQ(g_sent[33].d2, 127);
    g_sent.clear();
    std::vector<std::pair<int, Sent>> at;
    for (int ms = 1; ms <= 400; ms++) {
        size_t before = g_sent.size();
        gm_tick(0.001);
        for (size_t i = before; i < g_sent.size(); i++) at.push_back({ms, g_sent[i]});
    }
    std::vector<std::string> got;
    for (auto &a : at) {
        if ((a.second.status & 0xF0) == 0xB0 && (a.second.d1 == 64 || a.second.d1 == 123)) {
            EXPECT_NEAR(a.first, 300, 1); // the end
            continue;
        }
        char b[40];
        snprintf(b, sizeof b, "%02x %02x %02x", a.second.status, a.second.d1, a.second.d2);
        got.push_back(b);
        int want = a.second.status == 0x80 && a.second.d1 == 60   ? 200
                   : a.second.status == 0xB0 && a.second.d1 == 10 ? 250
                   : a.second.status == 0x80                      ? 300
                                                                  : 1;
        EXPECT_NEAR(a.first, want, 1) << b;
    }
    EXPECT_EQ(got, (std::vector<std::string>{"b0 07 64", "90 3c 40", "90 40 7f", "80 3c 00", "b0 0a 1e",
                                             "80 40 00"}));
    EXPECT_EQ(log_count("MIDI: end of "), 1);
}

// A save state's song: loaded after another song took over (or none plays), the sequencer goes
// on from the saved place with the saved channels, sending what it sent after the save.
TEST_F(Sequencer, StateTakesTheSongAndItsPlace) {
    midi_play(fx("gm.hmp").c_str(), 255);
    for (int ms = 0; ms < 150; ms++) gm_tick(0.001);
    MusicState s;
    music_save(&s);
    g_sent.clear();
    for (int ms = 0; ms < 200; ms++) gm_tick(0.001);
    std::vector<Sent> want = g_sent;
    ASSERT_FALSE(want.empty());
    for (const char *then : {"loop.hmp", "", "gm.hmp"}) {
        if (*then)
            midi_play(fx(then).c_str(), 100);
        else
            midi_stop();
        for (int ms = 0; ms < 30; ms++) gm_tick(0.001);
        g_sent.clear();
        music_load(&s);
        // silenced, then the channels' programs, bends and volumes
        EXPECT_EQ(sent_kind(0xC0).size(), 16u) << then;
        EXPECT_EQ(sent_kind(0xE0).size(), 16u) << then;
        g_sent.clear();
        for (int ms = 0; ms < 200; ms++) gm_tick(0.001);
        ASSERT_EQ(g_sent.size(), want.size()) << then;
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(g_sent[i].status, want[i].status) << then << " " << i;
            EXPECT_EQ(g_sent[i].d1, want[i].d1) << then << " " << i;
            EXPECT_EQ(g_sent[i].d2, want[i].d2) << then << " " << i;
        }
        EXPECT_EQ(seq_song()->volume, s.volume);
        EXPECT_STREQ(seq_song()->name, fx("gm.hmp").c_str());
    }
}

// The General MIDI clock ends a step at the time gm_due gives: the next event's, or the loop
// end's when that comes first. A step that long sends it; one a hair shorter does not.
TEST_F(Sequencer, ClockStepEndsWhereTheNextEventIsDue) {
    struct Case {
        const char *file;
        double at;    // song position (ticks) the song is run to first
        double ticks; // ticks from there to what is due
        double tps;
    } cases[] = {
        {"new.hmp", 0.0, 10.0, 120},
        {"new.hmp", 5.0, 5.0, 120},
        {"new.hmp", 10.0, 10.0, 120},
        {"new.hmp", 27.5, 2.5, 120},
        {"loop_tail.hmp", 200.0, 40.0, 120}, // the loop end
        {"loop.hmp", 1000.5, 2799.5, 960},
        {"loop.hmp", 3800.5, 39.5, 960},      // the event at the loop end waits
        {"loop_3820.hmp", 3800.5, 19.5, 960}, // the jump back comes before the next event
    };
    for (const Case &c : cases) {
        midi_play(fx(c.file).c_str(), 254);
        run(c.at);
        double d = gm_due();
        EXPECT_NEAR(d, c.ticks / c.tps + 1e-6, 1e-9) << c.file << " " << c.at;
        size_t n = g_sent.size();
        if (d > 2e-6) {
            gm_tick(d - 2e-6);
            EXPECT_EQ(g_sent.size(), n) << c.file << " " << c.at;
        } else {
            gm_tick(d);
        }
        gm_tick(2e-6);
        EXPECT_GT(g_sent.size(), n) << c.file << " " << c.at;
    }
    midi_stop();
    EXPECT_LT(gm_due(), 0);
}

TEST_F(Sequencer, MenuSilencesHeldNotesAndTheSongWaits) {
    midi_play(fx("gm.hmp").c_str(), 255);
    for (int i = 0; i < 10; i++) gm_tick(0.001);
    double pos = seq_song()->position;
    g_sent.clear();
    music_menu(1);
    ASSERT_EQ(g_sent.size(), 32u);
    for (int c = 0; c < 16; c++) {
        EXPECT_EQ(g_sent[2 * c].status, 0xB0 + c);
        EXPECT_EQ(g_sent[2 * c].d1, 64);
        EXPECT_EQ(g_sent[2 * c + 1].d1, 123);
    }
    music_menu(1);          // once only
    EXPECT_LT(gm_due(), 0); // nothing for the clock to wait for
    gm_tick(5.0);           // the time in the menu is dropped
    EXPECT_EQ(g_sent.size(), 32u);
    EXPECT_DOUBLE_EQ(seq_song()->position, pos);
    g_sent.clear();
    music_menu(0);
    std::vector<Sent> vol = sent_kind(0xB0);
    ASSERT_EQ(vol.size(), 16u);
    EXPECT_EQ(vol[0].d2, 100); // channel 0 as the song set it
    EXPECT_EQ(vol[1].d2, 127);
    music_menu(0);
    EXPECT_EQ(sent_kind(0xB0).size(), 16u);
    gm_tick(0.001);
    EXPECT_NEAR(seq_song()->position, pos + 1.0, 1e-6);
}

TEST(GeneralMidiVolume, ChannelVolumesAreScaledNoteVelocitiesAreNot) {
    struct Case {
        int music_vol;
        uint32_t song_vol, cc, sent;
    } cases[] = {
        {100, 127, 100, 100}, {50, 127, 100, 50}, {100, 127, 127, 127},
        {100, 64, 127, 64},   {0, 127, 127, 0},   {100, 0, 127, 0},
    };
    for (const Case &c : cases) {
        music_fresh(1);
        g_music_vol = c.music_vol;
        seq_song()->volume = c.song_vol;
        gm_send(0xB3, 7, (uint8_t)c.cc);
        gm_send(0x93, 60, 64);
        seq_channel(5)->volume = c.cc;
        gm_volumes();
        ASSERT_EQ(g_sent.size(), 18u);
        EXPECT_EQ(g_sent[0].d2, c.sent) << c.music_vol << " " << c.song_vol << " " << c.cc;
        EXPECT_EQ(seq_channel(3)->volume, c.cc); // what the song asked for is kept
        EXPECT_EQ(g_sent[1].d2, 64);
        EXPECT_EQ(g_sent[2 + 5].d2, c.sent);
    }
    music_fresh(0);
}

TEST(GeneralMidiVolume, NoDeviceNoMessages) {
    music_fresh(1);
    gm_output_set(NULL, NULL);
    gm_send(0x90, 60, 100);
    gm_volumes();
    mus_all_off();
    EXPECT_TRUE(g_sent.empty());
    music_fresh(0);
}

} // namespace
