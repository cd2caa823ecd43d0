// A timed run (not a test) of the Direct3D presenter on the stand-in's test card in a 960x720
// window, presents paced at 70 Hz as the UI thread does: the UI thread's CPU time per present,
// the bytes uploaded per present, the wall time of a present, and the CPU the other threads of
// the process (the driver's rendering: under Wine, wined3d's command thread and llvmpipe) spent
// meanwhile, against the 14.3 ms frame budget. Prints the figures; fails only when Direct3D
// does not start.
#include "../common/testlog.h"
#include "bench_clock.h"
#include "base/config.h"
#include "video/compose.h"
#include "video/d3d_win32.h"
#include <stdio.h>
#include <string.h>
#include <string>

int main(void) {
    std::string idx = read_file(ZNDRX_CARD_DIR "/card.bin"), pal = read_file(ZNDRX_CARD_DIR "/palette.bin");
    if (idx.size() != 64000 || pal.size() != 768) {
        printf("d3d_bench: no test card\n");
        return 1;
    }
    uint8_t vga[64000], p6[256][3];
    memcpy(vga, idx.data(), sizeof vga);
    memcpy(p6, pal.data(), sizeof p6);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "ZNDRXD3DBENCH";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, wc.lpszClassName, "d3d bench", WS_POPUP | WS_VISIBLE, 0, 0, 960, 720, NULL,
                             NULL, wc.hInstance, NULL);
    pump();
    if (!d3d_init(w)) {
        printf("d3d_bench: Direct3D 11 did not start\n");
        return 1;
    }
    struct Run {
        const char *name;
        int filter, vsync;
    } runs[] = {{"Sharp, vsync on", 0, 1}, {"Sharp, vsync off", 0, 0}, {"CRT (all on), vsync on", 3, 1}};
    const int N = 420; // 6 s at 70 Hz
    printf("Direct3D present, 960x720, %d presents paced at 70 Hz (frame budget 14.3 ms):\n", N);
    for (const Run &r : runs) {
        g_vid[VID_FILTER] = r.filter;
        g_vsync_on = r.vsync;
        for (int i = 0; i < 20; i++) d3d_frame(vga, p6, i), pump(); // warm up
        uint64_t bytes0 = g_d3d_upload_bytes;
        g_d3d_timing = 1;
        double in0 = g_d3d_present_cpu_ms;
        double ui = 0, pr0 = process_cpu_ms(), ui_all0 = thread_cpu_ms(), t0 = now_ms(), wall = 0, worst = 0;
        for (int i = 0; i < N; i++) {
            double next = t0 + (i + 1) * (1000.0 / 70.0);
            double a = now_ms(), ca = thread_cpu_ms();
            d3d_frame(vga, p6, i);
            double d = now_ms() - a;
            ui += thread_cpu_ms() - ca; // the frame only, not this loop's pacing
            wall += d;
            if (d > worst) worst = d;
            pump();
            while (now_ms() < next) Sleep(1);
        }
        double ui_all = thread_cpu_ms() - ui_all0, pr = process_cpu_ms() - pr0, el = now_ms() - t0;
        double in = g_d3d_present_cpu_ms - in0;
        printf("  %-24s UI thread CPU per present: %.3f ms outside the driver's Present (goal <= 0.5 ms), "
               "%.3f ms inside it; uploaded %llu bytes per present (64,000 + 1,024 = 65,024); the D3D frame "
               "%.2f ms mean / %.2f ms max wall; the driver's other threads (rendering) %.2f ms CPU per "
               "present, %.0f %% of one core\n",
               r.name, (ui - in) / N, in / N, (unsigned long long)((g_d3d_upload_bytes - bytes0) / N),
               wall / N, worst, (pr - ui_all) / N, (pr - ui_all) * 100.0 / el);
    }
    return 0;
}
