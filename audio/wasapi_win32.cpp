// The audio session: the stream through the Windows audio session interface (WASAPI) in shared
// mode, event-driven. The device takes one of its periods (about 10 ms) at each of its events
// and signals the audio thread, which then mixes whole blocks into the session's buffer while
// the queue stays within the plan's target (session.h): a block of the device's period, and
// at most a block and a period and a half queued, so an effect the game starts reaches the
// device within about two periods. Where the thread wakes late (more than half a period after
// the device's period), one period more is kept queued until its wakes have kept time for a
// minute, longer after each further late wake (session.h); each change is logged. The stream is 44.1 kHz
// 16-bit stereo as everywhere; the session converts it to the device's own format.
//
// An underrun (the device ran dry because the thread came back too late) is counted and
// logged. With ZDRX_AUDIOSTAT each block's handover is accounted with the stream queued ahead
// of it in the session and by the device's position, and each wake's lateness is counted.
#include "audio/wasapi_win32.h"
#include "audio/audio.h"
#include "audio/session.h"
#include "audio/stat_win32.h"
#include <windows.h>
#include "base/clock_win32.h"
#include "base/log_win32.h"
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>
#include <string.h>

namespace {

// One opened session and how far the thread has fed it; on the audio thread only.
struct Session {
    IMMDevice *device;
    IAudioClient *client;
    IAudioRenderClient *render;
    IAudioClock *clock;
    HANDLE event;
    SessionPlan plan;
    UINT32 buffer;         // frames of the session's buffer
    UINT64 clock_freq;     // the device position's units a second
    uint64_t written;      // frames handed to the session so far
    int64_t last_write;    // the performance counter at the last wake that wrote
    uint32_t queued_after; // frames queued after that wake's writes
    int64_t last_wake;     // the performance counter at the last wake (or the start)
    SessionSlack slack;    // one period more queued while the thread wakes late
};

uint32_t s_underruns;   // over the whole run, on the audio thread
uint32_t s_slack_moves; // changes of the slack over the whole run, on the audio thread

constexpr int k_reopen = 10; // sessions opened in a row that are lost before a block is written

// Logs why no session can be had; 1 when hr is a failure.
int open_failed(HRESULT hr, const char *what) {
    if (SUCCEEDED(hr)) return 0;
    lg("audio: no audio session (%s failed, 0x%08lx): wave output", what, (unsigned long)hr);
    return 1;
}

template <class T> void release(T *&p) {
    if (p) p->Release();
    p = NULL;
}

void session_close(Session *s) {
    if (s->client) s->client->Stop();
    release(s->clock);
    release(s->render);
    release(s->client);
    release(s->device);
    if (s->event) CloseHandle(s->event);
    s->event = NULL;
}

// The client initialised for the stream: with the session's own conversion to the device's
// format, else (systems without it) the stream's format as it is, on a client activated anew.
HRESULT client_init(Session *s) {
    WAVEFORMATEX wf = audio_stream_format();
    const DWORD convert = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    HRESULT hr = s->client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK | convert,
                                       s->plan.buffer_hns, 0, &wf, NULL);
    if (SUCCEEDED(hr)) return hr;
    release(s->client);
    hr = s->device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, NULL, (void **)&s->client);
    if (FAILED(hr)) return hr;
    return s->client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                 s->plan.buffer_hns, 0, &wf, NULL);
}

// Opens the default output device's session for the stream; 0 with the reason logged.
int session_open(Session *s, int setting_ms) {
    IMMDeviceEnumerator *en = NULL;
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), NULL, CLSCTX_ALL,
                                  __uuidof(IMMDeviceEnumerator), (void **)&en);
    if (open_failed(hr, "CoCreateInstance")) return 0;
    hr = en->GetDefaultAudioEndpoint(eRender, eConsole, &s->device);
    en->Release();
    if (open_failed(hr, "GetDefaultAudioEndpoint")) return 0;
    hr = s->device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, NULL, (void **)&s->client);
    if (open_failed(hr, "Activate")) return 0;
    REFERENCE_TIME period = 0, shortest = 0;
    hr = s->client->GetDevicePeriod(&period, &shortest);
    if (open_failed(hr, "GetDevicePeriod")) return 0;
    s->plan = session_plan(period > 0 ? period : 100000, setting_ms);
    if (open_failed(client_init(s), "Initialize")) return 0;
    if (open_failed(s->client->GetBufferSize(&s->buffer), "GetBufferSize")) return 0;
    s->event = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (open_failed(s->client->SetEventHandle(s->event), "SetEventHandle")) return 0;
    hr = s->client->GetService(__uuidof(IAudioRenderClient), (void **)&s->render);
    if (open_failed(hr, "GetService(IAudioRenderClient)")) return 0;
    hr = s->client->GetService(__uuidof(IAudioClock), (void **)&s->clock);
    if (open_failed(hr, "GetService(IAudioClock)")) return 0;
    if (open_failed(s->clock->GetFrequency(&s->clock_freq), "GetFrequency")) return 0;
    if (!s->clock_freq) s->clock_freq = 1;
    lg("CDDA: uscita audio aperta (44,1 kHz stereo)");
    lg("audio: WASAPI shared-mode session, device period %.1f ms, periodo_audio %d: blocks of %d frames "
       "(%.1f "
       "ms), at most %d frames queued, buffer %u frames",
       period / 10000.0, setting_ms, s->plan.block, s->plan.block * 1000.0 / AUDIO_RATE, s->plan.target,
       (unsigned)s->buffer);
    return 1;
}

int64_t qpc(void) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// ZDRX_AUDIOSTAT: the block starting at stream frame at was handed over with padding frames
// queued ahead of it in the session.
void stat_session_block(Session *s, uint64_t at, uint32_t padding, int64_t t0) {
    StatAhead a = {};
    a.queued_ms = padding * 1000.0 / AUDIO_RATE;
    UINT64 pos = 0, qpos = 0;
    if (SUCCEEDED(s->clock->GetPosition(&pos, &qpos))) {
        uint64_t played = pos * AUDIO_RATE / s->clock_freq;
        a.devpos_ms = at > played ? (double)(at - played) * 1000.0 / AUDIO_RATE : 0.0;
    }
    stat_block(at, (double)(qpc() - t0) / (double)g_qpf, a);
}

// Mixes n blocks into the session behind padding frames already queued; 0 when the session
// refuses one (it is lost).
int write_blocks(Session *s, int n, uint32_t padding) {
    for (int k = 0; k < n; k++) {
        int64_t t0 = stat_enabled() ? qpc() : 0;
        BYTE *p = NULL;
        HRESULT hr = s->render->GetBuffer((UINT32)s->plan.block, &p);
        if (FAILED(hr)) {
            lg("audio: session lost (GetBuffer failed, 0x%08lx)", (unsigned long)hr);
            return 0;
        }
        memset(p, 0, (size_t)s->plan.block * 4);
        cdda_fill((int16_t *)p, s->plan.block);
        s->render->ReleaseBuffer((UINT32)s->plan.block, 0);
        uint64_t at = s->written;
        s->written += s->plan.block;
        if (stat_enabled()) stat_session_block(s, at, padding, t0);
        padding += s->plan.block;
    }
    return 1;
}

// Counts and logs an underrun when the device must have run dry since the last write (the
// first 20, then every 100th).
void check_underrun(const Session *s, uint32_t padding, int64_t now) {
    double since = (double)(now - s->last_write) * 1000.0 / (double)g_qpf;
    if (!session_underrun(s->plan, padding, since, s->queued_after)) return;
    s_underruns++;
    stat_underruns(s_underruns);
    if (s_underruns <= 20 || s_underruns % 100 == 0)
        lg("audio: underrun %u: the device ran dry (the audio thread came back after %.1f ms, %.1f ms were "
           "queued)",
           (unsigned)s_underruns, since, s->queued_after * 1000.0 / AUDIO_RATE);
}

// Times the wake at now against the one before; raises or drops the slack, logged (the
// first 20 changes, then every 100th).
void time_wake(Session *s, int64_t now) {
    double interval = (double)(now - s->last_wake) * 1000.0 / (double)g_qpf;
    double period = session_ms(s->plan.engine);
    s->last_wake = now;
    if (stat_enabled()) stat_wake(interval - period, period);
    if (!session_wake(s->plan, s->slack, interval)) return;
    if (++s_slack_moves > 20 && s_slack_moves % 100) return;
    int most = s->plan.target + s->slack.extra;
    if (s->slack.extra)
        lg("audio: the audio thread woke %.1f ms after the device's period: one period more queued (at most "
           "%d frames) until its wakes keep time for %.0f s",
           interval - period, most, s->slack.need_ms / 1000.0);
    else
        lg("audio: the audio thread kept time for %.0f s: back to at most %d frames queued",
           s->slack.need_ms / 1000.0, most);
}

// Fills the session and starts it, then feeds it at each of its events until it is lost.
// Returns 1 when blocks were written after the start.
int session_feed(Session *s) {
    stat_output(StatOutput::session, s->plan.block, nullptr);
    int n = session_blocks(s->plan, 0, s->buffer, 0);
    if (!write_blocks(s, n, 0)) return 0;
    s->queued_after = (uint32_t)(n * s->plan.block);
    HRESULT hr = s->client->Start();
    s->last_write = qpc();
    s->last_wake = s->last_write;
    if (FAILED(hr)) {
        lg("audio: session lost (Start failed, 0x%08lx)", (unsigned long)hr);
        return 0;
    }
    int fed = 0;
    for (;;) {
        WaitForSingleObject(s->event, 200);
        int64_t now = qpc();
        UINT32 padding = 0;
        hr = s->client->GetCurrentPadding(&padding);
        if (FAILED(hr)) {
            lg("audio: session lost (GetCurrentPadding failed, 0x%08lx)", (unsigned long)hr);
            return fed;
        }
        check_underrun(s, padding, now);
        time_wake(s, now);
        n = session_blocks(s->plan, padding, s->buffer, s->slack.extra);
        if (n) {
            if (!write_blocks(s, n, padding)) return fed;
            s->last_write = now;
            s->queued_after = padding + (uint32_t)(n * s->plan.block);
            fed = 1;
        }
        cdda_dump_check();
    }
}

} // namespace

WAVEFORMATEX audio_stream_format(void) {
    WAVEFORMATEX wf = {};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = 2;
    wf.nSamplesPerSec = AUDIO_RATE;
    wf.nAvgBytesPerSec = AUDIO_RATE * 4;
    wf.nBlockAlign = 4;
    wf.wBitsPerSample = 16;
    return wf;
}

void session_run(int setting_ms) {
    HRESULT com = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    DWORD task = 0;
    HANDLE mmcss = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task); // the scheduler's audio class
    for (int lost = 0; lost < k_reopen;) {
        Session s = {};
        int opened = session_open(&s, setting_ms);
        if (opened) lost = session_feed(&s) ? 0 : lost + 1;
        session_close(&s);
        if (!opened) break;
        if (lost == k_reopen) lg("audio: the session was lost %d times in a row: wave output", k_reopen);
    }
    if (mmcss) AvRevertMmThreadCharacteristics(mmcss);
    if (SUCCEEDED(com)) CoUninitialize();
}
