// A timed run (not a test) of the Direct3D presenter at 1920x1080 with an artwork picture and
// both move-list panels shown, then also with the high-resolution options menu open: the UI thread's CPU time
// per present outside the driver's Present (goal 1 ms or less), paced at 70 Hz as the UI thread does, and
// what a panel redraw and the artwork's loading cost once. The game image is a fake one holding the
// character-select variables. Prints the figures; fails only when Direct3D does not start.
#include "../common/testlog.h"
#include "bench_clock.h"
#include "base/config.h"
#include "game/profiles.h"
#include "machine/guest.h"
#include "shell/menu.h"
#include "video/art_win32.h"
#include "video/compose.h"
#include "video/d3d_win32.h"
#include "video/hdtext_win32.h"
#include "video/panels.h"
#include <stdio.h>
#include <string.h>
#include <string>

static uint8_t s_mem[0x1000];
static GameProfile s_prof;

// A game at its character-select screen: player 1's cursor on character c.
static void fake_game(int c) {
    g_base = s_mem;
    g_size = sizeof s_mem;
    s_prof.cursor_char_var = 0x100100;
    s_prof.code_timer_var = 0x100200;
    s_prof.select_state_var = 0x100300;
    s_prof.char_edition_var = 0x100500;
    V = &s_prof;
    uint16_t one = 1;
    memcpy(GA(s_prof.select_state_var), &one, 2);
    memcpy(GA(s_prof.cursor_char_var), &c, 4);
}

int main(void) {
    std::string idx = read_file(ZNDRX_CARD_DIR "/card.bin"), pal = read_file(ZNDRX_CARD_DIR "/palette.bin");
    if (idx.size() != 64000 || pal.size() != 768) {
        printf("d3d_art_bench: no test card\n");
        return 1;
    }
    uint8_t vga[64000], p6[256][3];
    memcpy(vga, idx.data(), sizeof vga);
    memcpy(p6, pal.data(), sizeof p6);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "ZNDRXARTBENCH";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, wc.lpszClassName, "art bench", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080, NULL,
                             NULL, wc.hInstance, NULL);
    pump();
    if (!d3d_init(w)) {
        printf("d3d_art_bench: Direct3D 11 did not start\n");
        return 1;
    }
    // The artwork: a 1920x1080 picture written by netpbm, copied into the folder beside the bench.
    art_scan();
    char dst[600];
    snprintf(dst, sizeof dst, "%s\\bench.png", art_dir());
    CopyFileA(ZNDRX_ART_FIXTURES "/bench.png", dst, FALSE);
    art_scan();
    art_select("bench.png");
    double t0 = now_ms();
    art_load();
    double art_ms = now_ms() - t0;
    if (!g_d3d_art_w) printf("d3d_art_bench: the artwork did not load\n");
    g_panels = 1;
    fake_game(0);

    // The menu's fonts come from the program's own resources.
    int fonts = hd_fonts_check(LoadLibraryExA(ZNDRX_EXE, NULL, LOAD_LIBRARY_AS_DATAFILE));
    struct Run {
        const char *name;
        int filter, menu;
    } runs[] = {{"Sharp", 0, 0}, {"CRT (all on)", 3, 0}, {"Sharp + menu", 0, 1}, {"CRT + menu", 3, 1}};
    const int N = 420; // 6 s at 70 Hz
    printf("Direct3D present, 1920x1080, artwork %dx%d loaded in %.1f ms, both move-list panels, %d presents "
           "paced at 70 Hz:\n",
           g_d3d_art_w, g_d3d_art_h, art_ms, N);
    for (const Run &r : runs) {
        if (r.menu && !fonts) {
            printf("  %-14s skipped: the embedded fonts did not check out\n", r.name);
            continue;
        }
        g_vid[VID_FILTER] = r.filter;
        if (r.menu && !ovl_shown()) {
            menu_build();
            hd_menu_source(menu_hd_fill); // the options menu, as the shell shows it
            ovl_set_shown(1);
            hd_menu_changed();
        }
        for (int i = 0; i < 20; i++) d3d_frame(vga, p6, i), pump(); // warm up, panels drawn
        // One redraw: the cursor moves to the next character.
        static int c = 0;
        fake_game(++c);
        double ra = thread_cpu_ms(), rw = now_ms();
        d3d_frame(vga, p6, 20);
        double redraw_cpu = thread_cpu_ms() - ra, redraw_wall = now_ms() - rw;
        pump();
        g_d3d_timing = 1;
        double in0 = g_d3d_present_cpu_ms, ui = 0, start = now_ms();
        for (int i = 0; i < N; i++) {
            double next = start + (i + 1) * (1000.0 / 70.0);
            double ca = thread_cpu_ms();
            d3d_frame(vga, p6, 21 + i);
            ui += thread_cpu_ms() - ca;
            pump();
            while (now_ms() < next) Sleep(1);
        }
        g_d3d_timing = 0;
        double in = g_d3d_present_cpu_ms - in0;
        char menu_note[96] = "";
        if (r.menu)
            snprintf(menu_note, sizeof menu_note, "; menu open (rendered once), %d embedded fonts registered",
                     hd_fonts_registered());
        printf(
            "  %-14s UI thread CPU per present: %.3f ms outside the driver's Present (goal <= 1 ms), %.3f ms "
            "inside it; panels shown %d; one panel redraw (a character change) %.1f ms CPU, %.1f ms wall%s\n",
            r.name, (ui - in) / N, in / N, g_d3d_side_on, redraw_cpu, redraw_wall, menu_note);
    }
    return 0;
}
