// The audio thread: four 20 ms blocks in flight on the Windows wave output device, each refilled
// by the mixer as the device hands it back; without a device the same blocks are mixed on a
// 20 ms clock, so everything that moves with the stream still keeps time.
#include "audio/audio.h"
#include "loader/shared.h"
#include <mmsystem.h>
#include <stdlib.h>
#include <string.h>

volatile long g_audio_device;
static uint8_t buf[4][BLOCK_BYTES];
static WAVEHDR hdr[4];

void cdda_fill(int16_t *block) {
    if (g_menu_open) return; // silence, and nothing advances
    mix_block(block);
}

static void refill(int i) {
    memset(buf[i], 0, BLOCK_BYTES);
    cdda_fill((int16_t *)buf[i]);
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
        refill(0);
    }
}

static DWORD WINAPI cdda_thread(LPVOID) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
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
    InterlockedExchange(&g_audio_device, 1);
    for (int i = 0; i < 4; i++) {
        hdr[i].lpData = (LPSTR)buf[i];
        hdr[i].dwBufferLength = BLOCK_BYTES;
        waveOutPrepareHeader(wo, &hdr[i], sizeof hdr[i]);
        refill(i);
        waveOutWrite(wo, &hdr[i], sizeof hdr[i]);
    }
    for (;;) {
        WaitForSingleObject(ev, 100);
        for (int i = 0; i < 4; i++) {
            if (!(hdr[i].dwFlags & WHDR_DONE)) continue;
            refill(i);
            waveOutWrite(wo, &hdr[i], sizeof hdr[i]);
        }
        cdda_dump_check();
    }
}

static int64_t qpc_now(void) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

void cd_table_init(void) {
    g_cd_clock = qpc_now;
    g_cd_freq = g_qpf;
    cd_table_load(g_audio_dir, g_base_dir, '\\');
}

void audio_start(void) {
    const char *dump = getenv("ZDRX_CDDUMP");
    if (dump && *dump) cdda_dump_open(dump);
    CloseHandle(CreateThread(NULL, 0, cdda_thread, NULL, 0, NULL));
}
