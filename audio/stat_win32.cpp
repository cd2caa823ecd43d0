// ZDRX_AUDIOSTAT: the effects waiting for their first block (added by the game's thread, under
// s_statcs), resolved by the audio thread at each handover; the audio thread's CPU time; the
// lines every 250 blocks.
#include "audio/stat_win32.h"
#include "audio/audio.h"
#include <windows.h>
#include "base/clock_win32.h"
#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

struct StatEffect {
    uint32_t serial;
    uint64_t played; // the device's play position at the call, in frames (wave output)
    int64_t t0;      // the performance counter at the call
};

std::atomic<int> s_on{0};                          // set before the audio thread starts
std::atomic<uint64_t (*)(void)> s_played{nullptr}; // the wave output's position, or none
std::mutex s_statcs;                               // the effects waiting for their first block; taken alone
std::vector<StatEffect> s_wait;

// The rest on the audio thread only. Milliseconds from the call: the block handed over; with
// the stream queued ahead; with the stream ahead by the device's position at the handover; by
// its position at the call (wave output).
StatOutput s_out = StatOutput::clock;
int s_block_frames = BLOCK_FRAMES;
std::vector<double> s_handed, s_queued, s_devpos, s_lat;
std::vector<int> s_ahead; // the wave output's blocks queued ahead of each effect's block
double s_busy;            // seconds spent filling and handing over blocks
uint32_t s_blocks, s_underruns;
uint64_t s_cpu0;

// The session's wakes over the whole run: how late each came after the device's period, in
// steps of 0.1 ms up to 200 ms (the last step holds the later ones), and the latest of all.
constexpr int k_late_steps = 2001;
uint32_t s_late[k_late_steps];
uint32_t s_wakes, s_late_half; // all wakes; those later than half a period
double s_late_max;

std::string pct(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    char b[96];
    snprintf(b, sizeof b, "p50 %.1f ms, p99 %.1f ms, max %.1f ms", v[v.size() / 2], v[(v.size() * 99) / 100],
             v.back());
    return b;
}

// The effects of the wait list the block carries the first sample of, with their times; the
// others not yet mixed go back on the list.
void resolve(uint64_t at, const StatAhead &a) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    std::vector<StatEffect> wait, keep;
    {
        std::lock_guard<std::mutex> hold(s_statcs);
        wait.swap(s_wait);
    }
    for (const StatEffect &e : wait) {
        int found = sfx_started(e.serial);
        if (found == 2) {
            double handed = (double)(now.QuadPart - e.t0) * 1000.0 / (double)g_qpf;
            s_handed.push_back(handed);
            s_queued.push_back(handed + a.queued_ms);
            s_devpos.push_back(handed + a.devpos_ms);
            s_lat.push_back(at > e.played ? (double)(at - e.played) * 1000.0 / AUDIO_RATE : 0.0);
            s_ahead.push_back(a.blocks);
        } else if (found == 1 || e.serial > sfx_serial()) // not mixed yet, or not started yet
            keep.push_back(e);
    }
    if (!keep.empty()) {
        std::lock_guard<std::mutex> hold(s_statcs);
        s_wait.insert(s_wait.end(), keep.begin(), keep.end());
    }
}

void log_latency(void) {
    if (s_handed.empty()) return;
    unsigned n = (unsigned)s_handed.size();
    if (s_out == StatOutput::clock) {
        lg("CDDA: %u effects, snd_play to the block handed to the 20 ms clock %s", n, pct(s_handed).c_str());
    } else if (s_out == StatOutput::wave) {
        int most = *std::max_element(s_ahead.begin(), s_ahead.end());
        lg("CDDA: %u effects, snd_play to the block handed to waveOutWrite %s; with the blocks queued ahead "
           "of "
           "it (at most %d) at 20 ms each %s; with the stream ahead of it by the device's position %s; by "
           "the "
           "device's position at the call %s",
           n, pct(s_handed).c_str(), most, pct(s_queued).c_str(), pct(s_devpos).c_str(), pct(s_lat).c_str());
    } else {
        lg("CDDA: %u effects, snd_play to the block handed to the audio session %s; with the stream queued "
           "ahead "
           "of it in the session %s; with the stream ahead of it by the device's position %s; %u underruns",
           n, pct(s_handed).c_str(), pct(s_queued).c_str(), pct(s_devpos).c_str(), s_underruns);
    }
}

// The lateness below which the given share (0..1) of the wakes came, in milliseconds.
double late_share(double share) {
    uint64_t need = (uint64_t)(share * s_wakes), seen = 0;
    for (int i = 0; i < k_late_steps; i++)
        if ((seen += s_late[i]) > need) return i / 10.0;
    return s_late_max;
}

void log_wakes(void) {
    if (s_out != StatOutput::session || !s_wakes) return;
    lg("audio: %u wakes of the audio thread, late after the device's period p50 %.1f ms, p99 %.1f ms, max "
       "%.1f ms; %u later than half a period",
       (unsigned)s_wakes, late_share(0.5), late_share(0.99), s_late_max, (unsigned)s_late_half);
}

} // namespace

void stat_enable(void) {
    s_on.store(1);
}

int stat_enabled(void) {
    return s_on.load(std::memory_order_relaxed);
}

void stat_output(StatOutput out, int block_frames, uint64_t (*played)(void)) {
    s_out = out;
    s_block_frames = block_frames;
    s_played.store(played);
    s_cpu0 = stat_thread_cpu();
}

void audio_stat_effect(uint32_t serial) {
    if (!stat_enabled()) return;
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    uint64_t (*played)(void) = s_played.load();
    StatEffect e{serial, played ? played() : 0, t.QuadPart};
    std::lock_guard<std::mutex> hold(s_statcs);
    if (s_wait.size() < 256) s_wait.push_back(e);
}

uint64_t stat_thread_cpu(void) {
    FILETIME c, e, k, u;
    if (!GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u)) return 0;
    return ((uint64_t)k.dwHighDateTime << 32 | k.dwLowDateTime) +
           ((uint64_t)u.dwHighDateTime << 32 | u.dwLowDateTime);
}

void stat_underruns(uint32_t n) {
    s_underruns = n;
}

void stat_wake(double late_ms, double period_ms) {
    double l = late_ms > 0 ? late_ms : 0.0;
    int step = (int)(l * 10.0);
    s_late[step < k_late_steps ? step : k_late_steps - 1]++;
    s_wakes++;
    if (l > period_ms / 2) s_late_half++;
    if (l > s_late_max) s_late_max = l;
}

void stat_block(uint64_t at, double busy, const StatAhead &ahead) {
    resolve(at, ahead);
    s_busy += busy;
    if (++s_blocks < 250) return;
    uint64_t cpu = stat_thread_cpu();
    int per_second = AUDIO_RATE / s_block_frames;
    lg("CDDA: audio thread %.1f us CPU, %.1f us busy a block over %u blocks (%.2f %% of a core at %d blocks "
       "a "
       "second)",
       (double)(cpu - s_cpu0) / 10.0 / s_blocks, s_busy * 1e6 / s_blocks, s_blocks,
       (double)(cpu - s_cpu0) / 1e7 / s_blocks * per_second * 100.0, per_second);
    log_latency();
    log_wakes();
    s_cpu0 = cpu;
    s_blocks = 0;
    s_busy = 0;
}
