// The setup's file rules (the default files, the unfinished marker, the name check) and its status
// text, progress and log hooks.
#include "setup/setup.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>

#include "base/crc32.h"
#include "base/text.h"
#include "fsys/fsys.h"
#include "base/log.h"

// ---- status, progress and log

void (*g_setup_notify)(void);

static std::mutex s_status_lock;
static char s_status[512];
static uint32_t s_permille;

void setup_status(const char *fmt, ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    {
        std::lock_guard<std::mutex> hold(s_status_lock);
        memcpy(s_status, text, sizeof text);
    }
    lg("setup: %s", text);
    if (g_setup_notify) g_setup_notify();
}

void setup_progress(uint64_t done, uint64_t total) {
    uint32_t p = total ? (uint32_t)((done >= total ? total : done) * 1000 / total) : 0;
    {
        std::lock_guard<std::mutex> hold(s_status_lock);
        if (p == s_permille) return;
        s_permille = p;
    }
    if (g_setup_notify) g_setup_notify();
}

void setup_status_get(char *out, size_t out_size, uint32_t *permille) {
    std::lock_guard<std::mutex> hold(s_status_lock);
    if (out && out_size) {
        size_t n = strlen(s_status);
        if (n >= out_size) n = out_size - 1;
        memcpy(out, s_status, n);
        out[n] = 0;
    }
    if (permille) *permille = s_permille;
}

// ---- files

static const char k_hmiset[] = "\r\n"
                               "[DIGITAL]\r\n"
                               "DeviceName  = Sound Blaster 16\r\n"
                               "DeviceIRQ   = 7\r\n"
                               "DeviceDMA   = 1\r\n"
                               "DevicePort  = 0x220\r\n"
                               "DeviceID    = 0xe015\r\n"
                               "\r\n"
                               "[MIDI]\r\n"
                               "DeviceName  = MPU-401\r\n"
                               "DevicePort  = 0x330\r\n"
                               "DeviceID    = 0xa001\r\n";
static_assert(sizeof k_hmiset - 1 == 198, "HMISET.CFG is 198 bytes");

int write_defaults(const char *game_dir, char *failed, size_t failed_size) {
    char res[600], def[600], hmi[600];
    snprintf(res, sizeof res, "%s\\RESOURCE.CFG", game_dir);
    snprintf(def, sizeof def, "%s\\DEFAULT.CFG", game_dir);
    snprintf(hmi, sizeof hmi, "%s\\HMISET.CFG", game_dir);
    const char *bad = nullptr;
    if (!fs_exists(res) && fs_exists(def) && !fs_copy_file(def, res, &k_setup_write)) bad = res;
    if (!bad && !fs_exists(hmi) && !fs_write_file(hmi, k_hmiset, sizeof k_hmiset - 1, &k_setup_write))
        bad = hmi;
    if (bad && failed && failed_size) snprintf(failed, failed_size, "%s", bad);
    return bad == nullptr;
}

void setup_folder_object(const char *base, const char *what, char *out, size_t n) {
    std::string lower(base ? base : "");
    for (char &c : lower) c = (char)text_lower((unsigned char)c);
    snprintf(out, n, "Local\\zndrx-%08x-%s", (unsigned)crc32_buf(lower.data(), lower.size()), what);
}

static void marker_path(char *out, size_t n, const char *base) {
    snprintf(out, n, "%s\\setup.unfinished", base);
}

int setup_mark_unfinished(const char *base, int unfinished, char *path, size_t path_size) {
    char m[600];
    marker_path(m, sizeof m, base);
    if (path && path_size) snprintf(path, path_size, "%s", m);
    if (unfinished) return fs_write_file(m, "", 0, &k_setup_write);
    fs_remove(m);
    fs_flush_folder(base);
    return !fs_exists(m);
}

int setup_unfinished(const char *base) {
    char m[600];
    marker_path(m, sizeof m, base);
    return fs_exists(m);
}
