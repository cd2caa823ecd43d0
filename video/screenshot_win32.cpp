// save_bmp of the current game picture and the F12 screenshot (its folder and free name found
// through fsys/fsys.h).
#include <windows.h>
#include "base/log_win32.h"
#include "base/paths.h"
#include "fsys/fsys.h"
#include "video/bmp.h"
#include "video/frame.h"
#include "video/screenshot.h"
#include <stdio.h>

unsigned long g_ui_tid;
int (*g_shot_writer)(const char *path);

int save_bmp(const char *path) {
    const FrameSnap *f = GetCurrentThreadId() == g_ui_tid ? frame_current() : frame_published();
    if (bmp8_write(path, f->vga, f->pal)) return 1;
    lg("save_bmp: impossibile scrivere %s", path);
    return 0;
}

int screenshot_name(char *out, size_t n, const char *base, int year, int month, int day, int hour, int minute,
                    int second, int seq) {
    char extra[16] = "";
    if (seq > 1) snprintf(extra, sizeof extra, "_%d", seq);
    int len = snprintf(out, n, "%s\\screenshots\\zndrx_%04d%02d%02d_%02d%02d%02d%s.bmp", base, year, month,
                       day, hour, minute, second, extra);
    if (len < 0 || (size_t)len >= n || len > 259) {
        if (n) out[0] = 0;
        return 0;
    }
    return 1;
}

int screenshot_take(void) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char dir[MAX_PATH];
    snprintf(dir, sizeof dir, "%s\\screenshots", g_base_dir);
    fs_make_folder(dir); // an existing folder is fine
    // A second picture within the same second gets its own name instead of replacing the first.
    char name[MAX_PATH];
    int seq = 1;
    for (;; seq++) {
        if (!screenshot_name(name, sizeof name, g_base_dir, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                             t.wSecond, seq)) {
            lg("screenshot: percorso troppo lungo in %s", dir);
            return 0;
        }
        if (seq >= 99 || !fs_exists(name)) break;
    }
    int ok = g_shot_writer ? g_shot_writer(name) : save_bmp(name); // save_bmp logs its own failure
    lg("screenshot: %s", name);
    return ok;
}
