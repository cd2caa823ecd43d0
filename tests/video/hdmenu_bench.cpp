// A timed run (not a test) of one high-resolution menu picture at 1920x1080 with the program's
// embedded fonts and the GDI text engine: the CPU time of a render (the zeroed surface, every
// text drawn and composited), which the menu pays once per change, never per present. The
// fullest tab, Controls with 15 items, and the Video tab. Prints the figures.
#include "video/hdtext_win32.h"
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

// Kernel and user time of the calling thread together; time spent waiting, or work done on other
// threads, is not in it. Windows advances these counters in coarse steps, so the figure for one
// short render can be well off and the mean over many is steadier.
static double thread_cpu_ms(void) {
    FILETIME c, e, k, u;
    GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
    // A FILETIME is a 64-bit count of 100 ns units split in two halves, so 10000 units make one
    // millisecond: 156250 gives 15.625.
    auto ms = [](FILETIME a) {
        return (double)(((uint64_t)a.dwHighDateTime << 32) | a.dwLowDateTime) / 10000.0;
    };
    return ms(k) + ms(u);
}

int main(void) {
    HMODULE exe = LoadLibraryExA(ZNDRX_EXE, NULL, LOAD_LIBRARY_AS_DATAFILE);
    int fonts = 0;
    for (int id = 101; id <= 102; id++) {
        // With a NULL module FindResourceA would search this program itself, so a failed load has
        // to give NULL here and end in the message below.
        HRSRC r = exe ? FindResourceA(exe, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10)) : NULL;
        DWORD count = 0;
        // The fonts are registered for this process only and stay until it ends, so their handles
        // are not kept.
        if (r &&
            AddFontMemResourceEx(LockResource(LoadResource(exe, r)), SizeofResource(exe, r), NULL, &count))
            fonts++;
    }
    // Without its face GDI silently substitutes another font, and the run would then time the
    // wrong glyphs.
    if (fonts != 2) {
        printf("hdmenu_bench: the embedded fonts did not register\n");
        return 1;
    }
    static const HdMenuItem video[] = {{1, "Display", "Fullscreen"},  {1, "Aspect ratio", "4:3"},
                                       {1, "Filter", "CRT"},          {2, "Scanline strength", "60%"},
                                       {2, "Curvature (CRT)", "30%"}, {1, "Phosphor mask (CRT)", "Yes"},
                                       {1, "Glow (CRT)", "Yes"},      {1, "Vignette (CRT)", "Yes"},
                                       {1, "Vertical sync", "Yes"},   {1, "Frame limiter", "Yes"}};
    static const HdMenuItem controls[] = {{0, "PLAYER 1 GAMEPAD", ""},
                                          {3, "Light punch", "press a button..."},
                                          {3, "Medium punch", "Y"},
                                          {3, "Heavy punch", "RB"},
                                          {3, "Light kick", "A"},
                                          {3, "Medium kick", "B"},
                                          {3, "Heavy kick", "RT"},
                                          {0, "PLAYER 2 GAMEPAD", ""},
                                          {3, "Light punch", "X"},
                                          {3, "Medium punch", "Y"},
                                          {3, "Heavy punch", "RB"},
                                          {3, "Light kick", "A"},
                                          {3, "Medium kick", "B"},
                                          {3, "Heavy kick", "RT"},
                                          {4, "Restore default buttons", ""}};
    // The item counts are written by hand and must match the arrays above, 10 and 15: a larger one
    // would read past the end. The tab numbers index the seven names given below, Video 0 and
    // Controls 5.
    const struct {
        const char *name;
        const HdMenuItem *items;
        int n, tab;
        const char *msg;
    } tabs[] = {{"Video", video, 10, 0, ""},
                {"Controls, a button being assigned", controls, 15, 5,
                 "Press the button on player 1's gamepad (Esc cancels)"}};
    const int W = 1920, H = 1080, N = 20;
    for (const auto &t : tabs) {
        // The menu gets the address of its scroll position, so all renders of one tab share this
        // variable and each tab starts again at 0.
        int top = 0;
        HdMenu m = {t.items,
                    t.n,
                    1,
                    t.tab,
                    &top,
                    t.msg,
                    "1.6 (official patches 1.5 + 1.6)",
                    "REMASTER OPTIONS MENU",
                    {"Video", "Artwork", "Audio", "Game", "Cheats", "Controls", "System"},
                    "LB/RB, Tab: tab      Up/Down: select      Left/Right: change      Enter/A: confirm      "
                    "F1/Esc/B: close",
                    "Game %s",
                    nullptr,
                    0};
        double best = 1e9, sum = 0;
        for (int i = 0; i < N; i++) {
            // The clock starts before the allocation and stops after the free, so a render is
            // charged for its 1920 * 1080 * 4 = 8,294,400 zeroed bytes and for its device context
            // as well.
            double c0 = thread_cpu_ms();
            uint8_t *px = (uint8_t *)calloc((size_t)W * H, 4);
            HDC dc = CreateCompatibleDC(NULL);
            HdSurface s = {px, W, H, dc};
            HdTextOps ops = hd_gdi_ops(dc);
            hd_menu_render(&s, &m, &ops);
            DeleteDC(dc);
            free(px);
            double ms = thread_cpu_ms() - c0;
            sum += ms;
            if (ms < best) best = ms;
        }
        printf("hd menu render %dx%d, %s: %.1f ms CPU mean, %.1f ms best (%d renders; once per change)\n", W,
               H, t.name, sum / N, best, N);
    }
    return 0;
}
