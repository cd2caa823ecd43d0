// Timed runs of the music code, each printing its figure:
//   bench_music fm   FM synthesis of a nine-voice song through the mixer (chip, sequencer, DC
//                    blocker), as a share of one core; goal at most 5 %.
//   bench_music seq  the General MIDI clock over a 60 s song: every note's send time against
//                    the song's own time, p50, p99 and the largest error; goal p99 at most 2 ms.
//                    Also the clock's CPU time, as a share of one core.
// Under Wine the clock is the General MIDI thread's own (gm_clock_win32.cpp). Natively the same
// steps are taken with the standard library's sleeps: at most 1 ms, ending at the next event's
// time, the last 0.2 ms of such a step yielded on the clock.
#include "audio/audio.h"
#include "audio/music.h"
#include "base/config.h"
#include <algorithm>
#include <math.h>
#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <thread>
#include <vector>
#ifdef _WIN32
#include "audio/gm_clock_win32.h"
#else
#include <time.h>
#endif

using Clock = std::chrono::steady_clock;

static double secs(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A song from a list of events, handed to the sequencer as midi_play would.
static void song_set(std::vector<MidiEvent> &ev, double tps) {
    std::lock_guard<std::mutex> hold(g_midics);
    seq_reset();
    Song *song = seq_song();
    song->events = (MidiEvent *)malloc(ev.size() * sizeof(MidiEvent));
    memcpy(song->events, ev.data(), ev.size() * sizeof(MidiEvent));
    song->count = (uint32_t)ev.size();
    song->ticks_per_second = tps;
    song->volume = 127;
    song->playing = 1;
    snprintf(song->name, sizeof song->name, "bench");
}

static int bench_fm(void) {
    music_set_active(2);
    g_music_vol = 100;
    // a sine-like instrument for every program: full attack, sustaining, some feedback
    for (int p = 0; p < 128; p++) {
        uint8_t *r = fm_banks()->mel[p];
        memset(r, 0, BNK_RECORD);
        r[3] = 1, r[4] = 3, r[5] = 15, r[7] = 1, r[9] = 5, r[10] = 20;
        r[16] = 1, r[18] = 15, r[20] = 1, r[22] = 5;
    }
    if (!fm_chip_init()) return 1;
    // nine voices always sounding: chords of nine notes, a new one every 250 ms, bent now and then
    const double tps = 120;
    const int seconds = 20;
    std::vector<MidiEvent> ev;
    uint32_t seq = 0;
    for (int step = 0; step < seconds * 4; step++) {
        uint32_t t = (uint32_t)(step * 30);
        for (int v = 0; v < 9; v++) {
            uint8_t ch = (uint8_t)v, note = (uint8_t)(48 + (step * 5 + v * 4) % 36);
            if (step)
                ev.push_back(
                    {t, seq++, (uint8_t)(0x80 | ch), (uint8_t)(48 + ((step - 1) * 5 + v * 4) % 36), 0});
            ev.push_back({t, seq++, (uint8_t)(0x90 | ch), note, 100});
            if (step % 3 == 1) ev.push_back({t + 10, seq++, (uint8_t)(0xE0 | ch), 0, (uint8_t)(64 + v)});
        }
    }
    std::sort(ev.begin(), ev.end(), [](const MidiEvent &a, const MidiEvent &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.sequence < b.sequence;
    });
    song_set(ev, tps);
    std::vector<int16_t> block(BLOCK_FRAMES * 2);
    int blocks = seconds * AUDIO_RATE / BLOCK_FRAMES;
    long long sum = 0;
    int voices = 0;
    auto t0 = Clock::now();
    for (int b = 0; b < blocks; b++) {
        std::fill(block.begin(), block.end(), 0);
        mix_block(block.data());
        sum += block[b % BLOCK_FRAMES];
        if (b == blocks / 2)
            for (int v = 0; v < 9; v++) voices += fm_voice(v).keyon != 0;
    }
    double cpu = secs(t0, Clock::now());
    double audio = (double)blocks * BLOCK_FRAMES / AUDIO_RATE;
    printf("FM synthesis: %.0f s of a nine-voice song (%d voices keyed on halfway) in %.3f s: "
           "%.2f %% of one core (goal <= 5 %%) [%lld]\n",
           audio, voices, cpu, 100.0 * cpu / audio, sum & 1);
    return 0;
}

static std::vector<double> g_at;      // send time of each note-on, seconds since the start
static Clock::time_point g_seq_start; // the song's time 0

static void record(uint32_t msg) {
    if ((msg & 0xF0) == 0x90) g_at.push_back(secs(g_seq_start, Clock::now()));
}

static int bench_seq(void) {
    music_set_active(1);
    g_music_vol = 100;
    gm_output_set(record, NULL);
    // 60 s of notes at uneven times: 1,000 ticks per second, 20 to 120 ms apart
    const double tps = 1000;
    std::vector<MidiEvent> ev;
    std::vector<double> want;
    uint32_t t = 0, seq = 0, x = 12345;
    while (t < 60000) {
        x = x * 1103515245u + 12345u;
        t += 20 + (x >> 16) % 101;
        ev.push_back({t, seq++, 0x90, (uint8_t)(40 + (x >> 8) % 40), 100});
        want.push_back(t / tps);
    }
    g_at.reserve(want.size());
#ifdef _WIN32
    GmClock clock;
    const char *how = gm_clock_init(&clock);
    FILETIME c0, e0, k0, u0, c1, e1, k1, u1;
    GetThreadTimes(GetCurrentThread(), &c0, &e0, &k0, &u0);
    song_set(ev, tps);
    g_seq_start = Clock::now();
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    clock.prev = start.QuadPart;
    while (seq_song()->playing) gm_clock_step(&clock);
    GetThreadTimes(GetCurrentThread(), &c1, &e1, &k1, &u1);
    auto ft = [](FILETIME f) { return (double)((uint64_t)f.dwHighDateTime << 32 | f.dwLowDateTime) * 1e-7; };
    double cpu = ft(k1) - ft(k0) + ft(u1) - ft(u0);
#else
    const char *how = "std::this_thread::sleep_until";
    clock_t cpu0 = clock();
    song_set(ev, tps);
    g_seq_start = Clock::now();
    auto prev = g_seq_start;
    while (seq_song()->playing) {
        double due = gm_due();
        int event = due >= 0 && due < 0.001;
        auto deadline = prev + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(event ? due : 0.001));
        if (event) {
            std::this_thread::sleep_until(deadline - std::chrono::microseconds(200));
            while (Clock::now() < deadline) std::this_thread::yield();
        } else {
            std::this_thread::sleep_until(deadline);
        }
        auto now = Clock::now();
        gm_tick(secs(prev, now));
        prev = now;
    }
    double cpu = (double)(clock() - cpu0) / CLOCKS_PER_SEC;
#endif
    double wall = secs(g_seq_start, Clock::now());
    if (g_at.size() != want.size()) {
        printf("sequencer: %zu of %zu notes sent\n", g_at.size(), want.size());
        return 1;
    }
    std::vector<double> err(want.size());
    for (size_t i = 0; i < want.size(); i++) err[i] = fabs(g_at[i] - want[i]) * 1000.0;
    std::sort(err.begin(), err.end());
    printf("sequencer: %zu notes of a 60 s song, timing error p50 %.3f ms, p99 %.3f ms, max %.3f ms "
           "(goal p99 <= 2 ms); the clock waits with %s and took %.2f %% of one core\n",
           err.size(), err[err.size() / 2], err[err.size() * 99 / 100], err.back(), how, 100.0 * cpu / wall);
    return 0;
}

int main(int argc, char **argv) {
    const char *what = argc > 1 ? argv[1] : "fm";
    if (!strcmp(what, "fm")) return bench_fm();
    if (!strcmp(what, "seq")) return bench_seq();
    fprintf(stderr, "usage: bench_music fm|seq\n");
    return 2;
}
