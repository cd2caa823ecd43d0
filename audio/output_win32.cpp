// The audio thread: the audio session first (wasapi_win32.cpp); where it cannot be opened, four
// 20 ms blocks in flight on the Windows wave output device, each refilled by the mixer as the
// device hands it back; without a device the same blocks are mixed on a 20 ms clock, so
// everything that moves with the stream still keeps time.
//
// With ZDRX_AUDIOSTAT set the thread measures itself (stat_win32.cpp). On the wave output the
// way from the game's snd_play call to the effect's first sample is: the time until the block
// that carries it was handed to waveOutWrite; that time plus the blocks queued ahead of it then
// (written and not yet handed back by the device) at 20 ms each; that time plus the stream
// ahead of the block by the device's own play position then; and the stream between the
// device's position at the call and the block's start. The last two are the latency at a
// device that plays in real time.
#include "audio/audio.h"
#include "audio/stat_win32.h"
#include "audio/wasapi_win32.h"
#include "base/config.h"
#include "base/paths.h"
#include <windows.h>
#include "base/log_win32.h"
#include "base/clock_win32.h"
#include "machine/machine_win32.h"
#include <mmsystem.h>
#include <stdlib.h>
#include <string.h>
#include "base/switches.h"

// All of this on the audio thread: the device, its four blocks, the stream's length; the
// setting is read before the thread starts.
static uint8_t s_buf[4][BLOCK_BYTES];
static WAVEHDR s_hdr[4];
static HWAVEOUT s_wo;
static int s_stat;               // ZDRX_AUDIOSTAT, set before the thread starts
static uint64_t s_stream_frames; // frames handed to the device (or mixed without one) so far

static uint64_t played_frames(void) {
    MMTIME t = {};
    t.wType = TIME_SAMPLES;
    if (waveOutGetPosition(s_wo, &t, sizeof t) != MMSYSERR_NOERROR || t.wType != TIME_SAMPLES) return 0;
    return t.u.sample;
}

// After block i, which starts at stream frame at, was handed over: what is queued ahead of it.
static void stat_wave_block(int i, uint64_t at, double busy) {
    StatAhead a = {};
    for (int j = 0; s_wo && j < 4; j++)
        if (j != i && (s_hdr[j].dwFlags & WHDR_INQUEUE) && !(s_hdr[j].dwFlags & WHDR_DONE)) a.blocks++;
    a.queued_ms = 20.0 * a.blocks;
    uint64_t pos = s_wo ? played_frames() : s_stream_frames;
    a.devpos_ms = at > pos ? (double)(at - pos) * 1000.0 / AUDIO_RATE : 0.0;
    stat_block(at, busy, a);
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
    stat_wave_block(i, at, (double)(t1.QuadPart - t0.QuadPart) / (double)g_qpf);
}

// No device: one block every 20 ms of the performance counter. Deadlines rather than plain
// sleeps, so the time lost in each round does not add up and pieces end as they would with a
// device; after a long stall (a debugger, a suspended machine) the clock starts again from now.
[[noreturn]] static void run_without_device(void) {
    stat_output(StatOutput::clock, BLOCK_FRAMES, nullptr);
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

// The wave output, the fallback: four 20 ms blocks in flight, or the clock without a device.
[[noreturn]] static void run_wave(void) {
    HANDLE ev = CreateEventA(NULL, FALSE, FALSE, NULL);
    WAVEFORMATEX wf = audio_stream_format();
    HWAVEOUT wo;
    MMRESULT mr = waveOutOpen(&wo, WAVE_MAPPER, &wf, (DWORD_PTR)ev, 0, CALLBACK_EVENT);
    if (mr != MMSYSERR_NOERROR) {
        lg("CDDA: waveOutOpen fallita (%u): musica disattivata", (unsigned)mr);
        run_without_device();
    }
    lg("CDDA: uscita audio aperta (44,1 kHz stereo)");
    s_wo = wo;
    stat_output(StatOutput::wave, BLOCK_FRAMES, played_frames);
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

static DWORD WINAPI cdda_thread(LPVOID) {
    thread_name(L"zndrx audio");
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    session_run(g_audio_period);
    run_wave();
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
    if (s_stat) stat_enable();
    // Read here, before the window's thread loads the settings: the thread starts now.
    cfg_read_key("periodo_audio");
    const char *dump = switch_text(Sw::CDDUMP);
    if (dump && *dump) cdda_dump_open(dump, CDDA_DUMP_LIMIT);
    CloseHandle(CreateThread(NULL, 0, cdda_thread, NULL, 0, NULL));
}
