// The music mode of this run and the Windows side of MIDI music: the start-up choice with its
// fallbacks to CD music, the game's four MIDI routines taken over by code hooks, the MIDI
// output device and the General MIDI thread, the 1 ms song clock of that mode.
//
// ZDRX_MIDIREC names a file that receives every message sent to the MIDI output, one line
// each, with the time in milliseconds since the output was opened ("%.3f %02x %02x %02x", and
// "%.3f reset" for a device reset). With it, General MIDI mode holds even when the machine has
// no MIDI device; where one exists it is opened and played as well.
#include "audio/audio.h"
#include "audio/gm_clock_win32.h"
#include "audio/music.h"
#include "fsys/fsys.h"
#include "base/paths.h"
#include <windows.h>
#include "game/profiles.h"
#include "game/hooks.h"
#include "base/log_win32.h"
#include "base/clock_win32.h"
#include "machine/machine_win32.h"
#include "base/config.h"
#include <mmsystem.h>
#include <stdlib.h>
#include <string.h>
#include "base/switches.h"

static HMIDIOUT s_mo;
static FILE *s_midirec;
static LARGE_INTEGER s_midirec_t0;

// ---------------------------------------------------------------- the output

static double rec_ms(void) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)(t.QuadPart - s_midirec_t0.QuadPart) * 1000.0 / (double)g_qpf;
}

static void out_msg(uint32_t msg) {
    if (s_mo) midiOutShortMsg(s_mo, msg);
    if (s_midirec) {
        fprintf(s_midirec, "%.3f %02x %02x %02x\n", rec_ms(), msg & 0xFF, (msg >> 8) & 0xFF,
                (msg >> 16) & 0xFF);
        fflush(s_midirec); // the process may end at any moment, without closing files
    }
}

static void out_reset(void) {
    if (s_mo) midiOutReset(s_mo);
    if (s_midirec) {
        fprintf(s_midirec, "%.3f reset\n", rec_ms());
        fflush(s_midirec);
    }
}

// Opens the MIDI mapper's device (and the recorder); 0 with the error when neither is there.
static int gm_open(MMRESULT *err) {
    const char *rec = switch_text(Sw::MIDIREC);
    MMRESULT mr = midiOutOpen(&s_mo, MIDI_MAPPER, 0, 0, CALLBACK_NULL);
    if (mr != MMSYSERR_NOERROR) s_mo = NULL;
    if (rec && *rec) {
        s_midirec = fopen(rec, "w");
        QueryPerformanceCounter(&s_midirec_t0);
        if (s_midirec) lg("MIDI: output recorded to %s", rec);
    }
    *err = mr;
    if (!s_mo && !s_midirec) return 0;
    gm_output_set(out_msg, out_reset);
    return 1;
}

// The song clock of General MIDI mode (gm_clock_win32.cpp): steps of at most 1 ms, ending at
// each event's time; the time is measured with the performance counter, so a late step delays
// events but never drifts the song.
static DWORD WINAPI gm_thread(LPVOID) {
    thread_name(L"zndrx MIDI");
    GmClock clock;
    lg("MIDI: song clock waits with %s", gm_clock_init(&clock));
    for (;;) gm_clock_step(&clock);
}

// ---------------------------------------------------------------- the game's MIDI routines

// The name the game passes, copied while it lies in readable memory (at most 259 characters).
static const char *game_name(uint32_t p, char *buf, size_t n) {
    if (!p) return NULL;
    size_t i = 0;
    for (; i + 1 < n; i++) {
        uintptr_t a = (uintptr_t)p + i;
        if ((i == 0 || (a & 0xFFF) == 0) && !machine_mem_ok((uint32_t)a, 1, 0)) break;
        if (!(buf[i] = *(const char *)a)) return buf;
    }
    buf[i] = 0;
    return i ? buf : NULL;
}

static void h_midi_play(HookRegs *r) {
    char name[260];
    midi_play(game_name(hook_arg(r, 1), name, sizeof name), hook_arg(r, 3));
}

static void h_midi_stop(HookRegs *) {
    midi_stop();
}

static void h_midi_fade(HookRegs *) {
    midi_fade();
}

// ---------------------------------------------------------------- the mode of this run

void music_init(void) {
    music_set_active(0);
    cfg_read_key("musica");
    seq_reset();
    fm_reset();
    int mode = g_music_mode;
    if (mode <= 0) return;
    if (mode == 3) {
        char path[300];
        snprintf(path, sizeof path, "%s\\music\\3do\\osk.wav", g_base_dir);
        if (fs_exists(path)) {
            music_set_active(3);
            lg("music: 3DO soundtrack for the stages (music\\3do)");
        } else {
            lg("music: 3DO soundtrack not imported, CD music");
        }
        return;
    }
    if (!V->midi_play) {
        lg("MIDI: not in this version of the game (1.5 patch needed), CD music");
        return;
    }
    const char *probe = mode == 2 ? "midi\\osk_f.hmp" : "midi\\osk_g.hmp";
    if (!fs_exists(probe)) {
        lg("MIDI: %s missing, CD music", probe);
        return;
    }
    if (mode == 2) {
        if (!bnk_load("drv\\melodic.bnk", fm_banks()->mel, NULL, NULL) ||
            !bnk_load("drv\\drum.bnk", fm_banks()->drm, fm_banks()->drm_note, fm_banks()->drm_ok)) {
            lg("MIDI FM: drv\\melodic.bnk / drv\\drum.bnk not found");
            return;
        }
        if (!fm_chip_init()) return;
        music_set_active(2);
    } else {
        MMRESULT err;
        if (!gm_open(&err)) {
            lg("MIDI: midiOutOpen failed (%u), CD music", (unsigned)err);
            return;
        }
        music_set_active(1);
        CloseHandle(CreateThread(NULL, 0, gm_thread, NULL, 0, NULL));
    }
    hook(V->midi_play, h_midi_play, "midi_play");
    hook(V->midi_stop, h_midi_stop, "midi_stop");
    hook(V->midi_shutdown, h_midi_stop, "midi_shutdown");
    hook(V->midi_fade, h_midi_fade, "midi_fade");
    lg("music: %s",
       music_active() == 2 ? "MIDI FM (OPL2 emulated, drv\\*.bnk)" : "General MIDI (Windows synthesizer)");
}
