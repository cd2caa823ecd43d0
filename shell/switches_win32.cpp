// The diagnostic and automation switches: pictures, memory dumps and watches, pokes, key
// injection, a close or an exit at a given frame, and the present list.
#include "shell/switches_win32.h"
#include <windows.h>
#include "machine/guest.h"
#include "game/profiles.h"
#include "base/log_win32.h"
#include "base/clock_win32.h"
#include "machine/machine_win32.h"
#include "video/screenshot.h"
#include "shell/switch_parse.h"
#include "shell/window_win32.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "base/switches.h"

static FILE *s_plist;
static LARGE_INTEGER s_t0;

static int game_loaded(void) {
    return V && g_base;
}

// The switches, parsed once when the thread starts. (ZDRX_SHOTFINAL belongs to the Direct3D
// presenter, which this build does not have.)
static struct {
    long shot, exit_frame, exit_s, closeat;
    int closeat_done;
    long memdump[64];
    int n_memdump;
    uint32_t watch[16];
    int watch_last[16], n_watch;
    FrameVal poke[32], rawsc[64], autokey[64], autovk[64];
    int n_poke, n_rawsc, n_autokey, n_autovk, i_poke, i_rawsc, i_autokey, i_autovk;
} s_sw;

void switches_init(void) {
    const char *s;
    s_sw.shot = switch_long(Sw::SHOT, 0);
    s_sw.exit_s = switch_long(Sw::EXIT, 0);
    s_sw.exit_frame = s_sw.exit_s * 70;
    s_sw.closeat = switch_long(Sw::CLOSEAT, 0);
    s_sw.n_memdump = parse_frames(switch_text(Sw::MEMDUMP), s_sw.memdump, 64);
    s_sw.n_watch = parse_hex_list(switch_text(Sw::WATCH), s_sw.watch, 16);
    for (int i = 0; i < s_sw.n_watch; i++) s_sw.watch_last[i] = -1;
    s_sw.n_poke = parse_pokes(switch_text(Sw::POKE), s_sw.poke, 32);
    s_sw.n_rawsc = parse_frame_hex(switch_text(Sw::RAWSC), s_sw.rawsc, 64);
    s_sw.n_autokey = parse_frame_hex(switch_text(Sw::AUTOKEY), s_sw.autokey, 64);
    s_sw.n_autovk = parse_frame_hex(switch_text(Sw::AUTOVK), s_sw.autovk, 64);
    if ((s = switch_text(Sw::PRESENTLIST)) != NULL && *s) {
        s_plist = fopen(s, "w");
        if (!s_plist) lg("ZDRX_PRESENTLIST: impossibile scrivere %s", s);
    }
    QueryPerformanceCounter(&s_t0);
}

static long long us_now(void) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (t.QuadPart - s_t0.QuadPart) * 1000000 / (g_qpf ? g_qpf : 1);
}

static double ft_ms(FILETIME a, FILETIME b) {
    ULARGE_INTEGER x, y;
    x.LowPart = a.dwLowDateTime, x.HighPart = a.dwHighDateTime;
    y.LowPart = b.dwLowDateTime, y.HighPart = b.dwHighDateTime;
    return (double)(x.QuadPart + y.QuadPart) / 10000.0;
}

static struct {
    const char *name;
    HANDLE h;
} s_threads[4];
static int s_nthreads;

void presentlist_thread(const char *name, void *thread) {
    if (s_nthreads < 4) s_threads[s_nthreads++] = {name, (HANDLE)thread};
}

static double thread_ms(HANDLE h) {
    FILETIME c, e, k, u;
    return GetThreadTimes(h, &c, &e, &k, &u) ? ft_ms(k, u) : 0.0;
}

// CPU times (ms) of the process, this (the UI) thread and the registered ones, with the wall
// time (ms) they were read at.
struct CpuTimes {
    double wall, proc, ui, thread[4];
};
static CpuTimes cpu_now(void) {
    CpuTimes t = {};
    FILETIME c, e, k, u;
    t.wall = (double)us_now() / 1000.0;
    if (GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u)) t.proc = ft_ms(k, u);
    t.ui = thread_ms(GetCurrentThread());
    for (int i = 0; i < s_nthreads; i++) t.thread[i] = thread_ms(s_threads[i].h);
    return t;
}

// The shares are taken from the retrace tick CPU_FROM_TICK on: the game's start-up (its own
// checks, which spin) is over by then and the game runs its frame loop.
constexpr int CPU_FROM_TICK = 140;
static CpuTimes s_cpu0;
static int s_cpu0_set;
static double s_present_ms;
static long s_presents;

void presentlist_present(uint32_t seq, uint32_t whole, int32_t tick, int32_t now, double ms) {
    if (!s_plist) return;
    if (now >= CPU_FROM_TICK) {
        if (!s_cpu0_set) s_cpu0 = cpu_now(), s_cpu0_set = 1;
        s_present_ms += ms;
        s_presents++;
    }
    // The last retrace step's time goes along: how long after its retrace a picture is in the window.
    long long rt = (machine_retrace_qpc() - s_t0.QuadPart) * 1000000 / (g_qpf ? g_qpf : 1);
    fprintf(s_plist, "p %lld %u %u %ld %ld %lld %ld\n", us_now(), seq, whole, (long)tick, (long)now, rt,
            (long)(ms * 1000.0));
    fflush(s_plist);
}

// The CPU shares of the process, this (the UI) thread and the registered ones over the frame
// loop, and the mean time of one present there; with the present list only, for the benchmarks.
static void cpu_report(void) {
    CpuTimes t = cpu_now(), t0 = s_cpu0_set ? s_cpu0 : CpuTimes{};
    double wall = t.wall - t0.wall, proc = t.proc - t0.proc, ui = t.ui - t0.ui;
    if (wall <= 0) return;
    char each[160] = "";
    size_t n = 0;
    for (int i = 0; i < s_nthreads && n < sizeof each; i++)
        n += snprintf(each + n, sizeof each - n, "%s%s %.1f %%", i ? ", " : " (", s_threads[i].name,
                      100.0 * (t.thread[i] - t0.thread[i]) / wall);
    if (s_nthreads && n < sizeof each) snprintf(each + n, sizeof each - n, ")");
    lg("cpu: %.0f ms in %.0f ms: UI thread %.1f %%, other threads %.1f %%%s; present %.3f ms each (%ld)",
       proc, wall, 100.0 * ui / wall, 100.0 * (proc - ui) / wall, each,
       s_presents ? s_present_ms / s_presents : 0.0, s_presents);
}

void presentlist_key(uint8_t code) {
    if (!s_plist) return;
    fprintf(s_plist, "k %lld %02x\n", us_now(), code);
    fflush(s_plist);
}

// Game memory named by a switch must lie inside the mapped image.
static int game_range_ok(uint32_t a, uint32_t n, const char *what) {
    if (game_loaded() && a >= GAME_BASE && in_image(GA(a), n)) return 1;
    lg("%s: indirizzo 0x%06x fuori dall'immagine, ignorato", what, a);
    return 0;
}

// The picture and dump switches compare the frame with the one seen at their previous check
// (none at the first pass), so that no boundary is lost when the retrace advances between
// this check and the present step of the same pass.
// The dump goes through a copy: the range holds the page the timer thread guards, and a write
// straight from a guarded page fails as a whole instead of faulting; machine_peek takes the copy
// and leaves the guard for the game.
static void memdump_write(const char *name) {
    enum { START = 0x210000, SIZE = 983040 };
    uint8_t *copy = (uint8_t *)malloc(SIZE);
    FILE *o = copy ? fopen(name, "wb") : NULL;
    int ok = 0;
    if (o) {
        machine_peek(START, copy, SIZE);
        ok = fwrite(copy, 1, SIZE, o) == SIZE;
        ok &= fclose(o) == 0;
    }
    free(copy);
    if (!ok) lg("ZDRX_MEMDUMP: impossibile scrivere %s", name);
}

void switches_pass(void) {
    static long seen = -1;
    LONG fr = machine_frames();
    long prev = seen;
    seen = fr;
    char name[64];
    if (prev >= 0) {
        for (int i = 0; i < s_sw.n_memdump; i++) {
            long f = s_sw.memdump[i];
            if (prev < f && f <= fr && game_range_ok(0x210000, 983040, "ZDRX_MEMDUMP")) {
                snprintf(name, sizeof name, "memdump_%05ld.bin", f);
                memdump_write(name);
            }
        }
    }
    if (s_sw.shot > 0 && prev >= 0 && fr / s_sw.shot != prev / s_sw.shot) {
        snprintf(name, sizeof name, "shot_%05ld.bmp", (long)fr);
        save_bmp(name);
    }
    if (s_sw.closeat > 0 && !s_sw.closeat_done && fr >= s_sw.closeat) {
        s_sw.closeat_done = 1;
        PostMessageA(g_hwnd, WM_CLOSE, 0, 0);
    }
    if (game_loaded()) {
        for (int i = 0; i < s_sw.n_watch; i++) {
            if (s_sw.watch_last[i] == -2) continue;
            if (!game_range_ok(s_sw.watch[i], 1, "ZDRX_WATCH")) {
                s_sw.watch_last[i] = -2;
                continue;
            }
            uint8_t b8 = 0;
            machine_peek(s_sw.watch[i], &b8, 1);
            int b = b8;
            if (b != s_sw.watch_last[i]) {
                s_sw.watch_last[i] = b;
                lg("WATCH f%ld %06x=%02x", (long)fr, s_sw.watch[i], b);
            }
        }
        while (s_sw.i_poke < s_sw.n_poke && s_sw.poke[s_sw.i_poke].f <= fr) {
            FrameVal &p = s_sw.poke[s_sw.i_poke++];
            if (!game_range_ok(p.a, 2, "ZDRX_POKE")) continue;
            uint16_t v = (uint16_t)p.v;
            memcpy(GA(p.a), &v, 2);
            lg("POKE f%ld %06x=%04x", p.f, p.a, v);
        }
    }
    while (s_sw.i_rawsc < s_sw.n_rawsc && s_sw.rawsc[s_sw.i_rawsc].f <= fr)
        kq_put((uint8_t)s_sw.rawsc[s_sw.i_rawsc++].v);
    while (s_sw.i_autokey < s_sw.n_autokey && s_sw.autokey[s_sw.i_autokey].f <= fr) {
        FrameVal &k = s_sw.autokey[s_sw.i_autokey++];
        kq_put((uint8_t)k.v);
        kq_put((uint8_t)(k.v | 0x80));
        lg("AUTOKEY frame %ld: scancode 0x%02x", (long)fr, k.v);
    }
    if (s_sw.exit_frame > 0 && fr > s_sw.exit_frame) {
        lg("ZDRX_EXIT: uscita dopo %d s (frame %ld, eccezioni %ld)", (int)s_sw.exit_s, (long)fr,
           (long)machine_exc_count());
        save_bmp("ultimo_frame.bmp");
        if (s_plist) cpu_report();
        process_end(0);
    }
}

void autovk_pass(void) {
    LONG fr = machine_frames();
    while (s_sw.i_autovk < s_sw.n_autovk && s_sw.autovk[s_sw.i_autovk].f <= fr) {
        FrameVal &k = s_sw.autovk[s_sw.i_autovk++];
        // The messages carry the key's scan code, as a real key press would, so that keys meant
        // for the game arrive as their own scan codes rather than as code 0.
        UINT sc = MapVirtualKeyA(k.v, 4 /* MAPVK_VK_TO_VSC_EX */);
        if (!sc) sc = MapVirtualKeyA(k.v, MAPVK_VK_TO_VSC);
        LPARAM bits = (LPARAM)((sc & 0x7F) << 16) | ((sc & 0xFF00) == 0xE000 ? (1 << 24) : 0);
        PostMessageA(g_hwnd, WM_KEYDOWN, k.v, 1 | bits);
        PostMessageA(g_hwnd, WM_KEYUP, k.v, (LPARAM)0xC0000001 | bits);
        lg("AUTOVK frame %ld: vk 0x%02x", (long)fr, k.v);
    }
}
