// The audio thread: four 20 ms blocks in flight on the Windows wave output device, each refilled
// by the mixer as the device hands it back; without a device the same blocks are mixed on a
// 20 ms clock, so everything that moves with the stream still keeps time.
//
// With ZDRX_AUDIOSTAT set the thread measures itself and logs, every 250 blocks, its CPU time
// a block and, for the effects started meanwhile, the way from the game's snd_play call to the
// effect's first sample: the time until the block that carries it was handed to waveOutWrite;
// that time plus the blocks queued ahead of it then (written and not yet handed back by the
// device) at 20 ms each; that time plus the stream ahead of the block by the device's own play
// position then; and the stream between the device's position at the call and the block's
// start. The last two are the latency at a device that plays in real time.
#include "audio/audio.h"
#include "base/paths.h"
#include <windows.h>
#include "base/log_win32.h"
#include "base/clock_win32.h"
#include "machine/machine_win32.h"
#include <algorithm>
#include <mmsystem.h>
#include <mutex>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "base/switches.h"

// All of this on the audio thread, except the ZDRX_AUDIOSTAT wait list (s_statcs): the
// device, its four blocks, the stream's length, the figures.
static uint8_t s_buf[4][BLOCK_BYTES];
static WAVEHDR s_hdr[4];
static HWAVEOUT s_wo;
static int s_stat;               // ZDRX_AUDIOSTAT, set before the thread starts
static uint64_t s_stream_frames; // frames handed to the device (or mixed without one) so far

// ---------------------------------------------------------------- ZDRX_AUDIOSTAT

struct StatEffect {
    uint32_t serial;
    uint64_t played; // the device's play position at the call, in frames
    int64_t t0;      // the performance counter at the call
};
static std::mutex s_statcs; // the effects waiting for their first block; taken alone
static std::vector<StatEffect> s_stat_wait;
// milliseconds from the call: the block handed over; with the blocks queued ahead at 20 ms each;
// with the stream ahead by the device's position at the handover; by its position at the call
static std::vector<double> s_stat_handed, s_stat_queued, s_stat_devpos, s_stat_lat;
static std::vector<int> s_stat_ahead; // blocks queued ahead of each effect's block
static double s_stat_busy;            // seconds spent filling and writing blocks
static uint32_t s_stat_blocks;
static uint64_t s_stat_cpu0;

static uint64_t played_frames(void) {
    if (!s_wo) return s_stream_frames;
    MMTIME t = {};
    t.wType = TIME_SAMPLES;
    if (waveOutGetPosition(s_wo, &t, sizeof t) != MMSYSERR_NOERROR || t.wType != TIME_SAMPLES) return 0;
    return t.u.sample;
}

void audio_stat_effect(uint32_t serial) {
    if (!s_stat) return;
    std::lock_guard<std::mutex> hold(s_statcs);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    if (s_stat_wait.size() < 256) s_stat_wait.push_back(StatEffect{serial, played_frames(), t.QuadPart});
}

static uint64_t thread_cpu_100ns(void) {
    FILETIME c, e, k, u;
    if (!GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u)) return 0;
    return ((uint64_t)k.dwHighDateTime << 32 | k.dwLowDateTime) +
           ((uint64_t)u.dwHighDateTime << 32 | u.dwLowDateTime);
}

static std::string pct(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    char b[96];
    snprintf(b, sizeof b, "p50 %.1f ms, p99 %.1f ms, max %.1f ms", v[v.size() / 2], v[(v.size() * 99) / 100],
             v.back());
    return b;
}

// After block i, which starts at stream frame at, was handed over: the effects it started are
// resolved.
static void stat_block(int i, uint64_t at, double busy) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    int ahead = 0;
    for (int j = 0; s_wo && j < 4; j++)
        if (j != i && (s_hdr[j].dwFlags & WHDR_INQUEUE) && !(s_hdr[j].dwFlags & WHDR_DONE)) ahead++;
    uint64_t pos = played_frames();
    double pos_ms = at > pos ? (double)(at - pos) * 1000.0 / AUDIO_RATE : 0.0;
    std::vector<StatEffect> wait;
    {
        std::lock_guard<std::mutex> hold(s_statcs);
        wait.swap(s_stat_wait);
    }
    std::vector<StatEffect> keep;
    for (const StatEffect &e : wait) {
        int found = sfx_started(e.serial);
        if (found == 2) {
            double handed = (double)(now.QuadPart - e.t0) * 1000.0 / (double)g_qpf;
            s_stat_handed.push_back(handed);
            s_stat_queued.push_back(handed + 20.0 * ahead);
            s_stat_devpos.push_back(handed + pos_ms);
            s_stat_lat.push_back(at > e.played ? (double)(at - e.played) * 1000.0 / AUDIO_RATE : 0.0);
            s_stat_ahead.push_back(ahead);
        } else if (found == 1 || e.serial > sfx_serial()) // not mixed yet, or not started yet
            keep.push_back(e);
    }
    if (!keep.empty()) {
        std::lock_guard<std::mutex> hold(s_statcs);
        s_stat_wait.insert(s_stat_wait.end(), keep.begin(), keep.end());
    }
    s_stat_busy += busy;
    if (++s_stat_blocks < 250) return;
    uint64_t cpu = thread_cpu_100ns();
    lg("CDDA: audio thread %.1f us CPU, %.1f us busy a block over %u blocks (%.2f %% of a core at 50 blocks "
       "a "
       "second)",
       (double)(cpu - s_stat_cpu0) / 10.0 / s_stat_blocks, s_stat_busy * 1e6 / s_stat_blocks, s_stat_blocks,
       (double)(cpu - s_stat_cpu0) / 1e7 / s_stat_blocks * 50.0 * 100.0);
    if (!s_stat_handed.empty()) {
        if (!s_wo) {
            lg("CDDA: %u effects, snd_play to the block handed to the 20 ms clock %s",
               (unsigned)s_stat_handed.size(), pct(s_stat_handed).c_str());
        } else {
            int most = *std::max_element(s_stat_ahead.begin(), s_stat_ahead.end());
            lg("CDDA: %u effects, snd_play to the block handed to waveOutWrite %s; with the blocks queued "
               "ahead "
               "of it (at most %d) at 20 ms each %s; with the stream ahead of it by the device's position "
               "%s; "
               "by the device's position at the call %s",
               (unsigned)s_stat_handed.size(), pct(s_stat_handed).c_str(), most, pct(s_stat_queued).c_str(),
               pct(s_stat_devpos).c_str(), pct(s_stat_lat).c_str());
        }
    }
    s_stat_cpu0 = cpu;
    s_stat_blocks = 0;
    s_stat_busy = 0;
}

static void refill(int i) {
    memset(s_buf[i], 0, BLOCK_BYTES);
    cdda_fill((int16_t *)s_buf[i]);
}

// Refills block i and hands it to the device (when there is one); it starts at s_stream_frames.
static void refill_write(int i) {
    LARGE_INTEGER t0, t1;
    if (s_stat) QueryPerformanceCounter(&t0);
    refill(i);
    if (s_wo) waveOutWrite(s_wo, &s_hdr[i], sizeof s_hdr[i]);
    uint64_t at = s_stream_frames;
    s_stream_frames += BLOCK_FRAMES;
    if (!s_stat) return;
    QueryPerformanceCounter(&t1);
    stat_block(i, at, (double)(t1.QuadPart - t0.QuadPart) / (double)g_qpf);
}

// No device: one block every 20 ms of the performance counter. Deadlines rather than plain
// sleeps, so the time lost in each round does not add up and pieces end as they would with a
// device; after a long stall (a debugger, a suspended machine) the clock starts again from now.
[[noreturn]] static void run_without_device(void) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    LONGLONG period = g_qpf / 50, next = t.QuadPart + period;
    for (;;) {
        QueryPerformanceCounter(&t);
        LONGLONG wait = next - t.QuadPart;
        if (wait > 0) Sleep((DWORD)(wait * 1000 / g_qpf));
        if (wait < -10 * period) next = t.QuadPart;
        next += period;
        refill_write(0);
    }
}

static DWORD WINAPI cdda_thread(LPVOID) {
    thread_name(L"zndrx audio");
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    s_stat_cpu0 = thread_cpu_100ns();
    HANDLE ev = CreateEventA(NULL, FALSE, FALSE, NULL);
    WAVEFORMATEX wf = {};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = 2;
    wf.nSamplesPerSec = AUDIO_RATE;
    wf.nAvgBytesPerSec = AUDIO_RATE * 4;
    wf.nBlockAlign = 4;
    wf.wBitsPerSample = 16;
    HWAVEOUT wo;
    MMRESULT mr = waveOutOpen(&wo, WAVE_MAPPER, &wf, (DWORD_PTR)ev, 0, CALLBACK_EVENT);
    if (mr != MMSYSERR_NOERROR) {
        lg("CDDA: waveOutOpen fallita (%u): musica disattivata", (unsigned)mr);
        run_without_device();
    }
    lg("CDDA: uscita audio aperta (44,1 kHz stereo)");
    s_wo = wo;
    for (int i = 0; i < 4; i++) {
        s_hdr[i].lpData = (LPSTR)s_buf[i];
        s_hdr[i].dwBufferLength = BLOCK_BYTES;
        waveOutPrepareHeader(wo, &s_hdr[i], sizeof s_hdr[i]);
        refill_write(i);
    }
    for (;;) {
        WaitForSingleObject(ev, 100);
        for (int i = 0; i < 4; i++) {
            if (!(s_hdr[i].dwFlags & WHDR_DONE)) continue;
            refill_write(i);
        }
        cdda_dump_check();
    }
}

// Play ranges keep the game's time (the game clock), so that a loaded state's range ends when
// it would have.
static int64_t qpc_now(void) {
    return game_clock();
}

void cd_table_init(void) {
    cd_clock_set(qpc_now, g_qpf);
    cd_table_load(g_audio_dir, g_base_dir, '\\');
}

void audio_start(void) {
    s_stat = switch_on(Sw::AUDIOSTAT);
    const char *dump = switch_text(Sw::CDDUMP);
    if (dump && *dump) cdda_dump_open(dump, CDDA_DUMP_LIMIT);
    CloseHandle(CreateThread(NULL, 0, cdda_thread, NULL, 0, NULL));
}
