// The setup's file operations (write_file, mkdirs, copy_file, write_defaults, the name check)
// and its status text, progress and log hooks.
#include "setup/setup.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>

#include "setup/setup_fs.h"
#include "fsys/fsys.h"

// ---- status, progress and log

void (*g_setup_notify)(void);
void (*g_setup_log)(const char *line);

static std::mutex g_status_lock;
static char g_setup_status[512];
static uint32_t g_setup_permille;

void setup_log(const char *fmt, ...) {
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (g_setup_log) g_setup_log(line);
}

void setup_status(const char *fmt, ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    {
        std::lock_guard<std::mutex> hold(g_status_lock);
        memcpy(g_setup_status, text, sizeof text);
    }
    setup_log("setup: %s", text);
    if (g_setup_notify) g_setup_notify();
}

void setup_progress(uint64_t done, uint64_t total) {
    uint32_t p = total ? (uint32_t)((done >= total ? total : done) * 1000 / total) : 0;
    {
        std::lock_guard<std::mutex> hold(g_status_lock);
        if (p == g_setup_permille) return;
        g_setup_permille = p;
    }
    if (g_setup_notify) g_setup_notify();
}

void setup_status_get(char *out, size_t out_size, uint32_t *permille) {
    std::lock_guard<std::mutex> hold(g_status_lock);
    if (out && out_size) {
        size_t n = strlen(g_setup_status);
        if (n >= out_size) n = out_size - 1;
        memcpy(out, g_setup_status, n);
        out[n] = 0;
    }
    if (permille) *permille = g_setup_permille;
}

// ---- files

static int is_sep(char c) {
    return c == '\\' || c == '/';
}

void mkdirs(const char *path) {
    if (!path || !*path) return;
    std::string s(path);
    for (size_t i = 3; i < s.size(); i++)
        if (is_sep(s[i])) sfs_mkdir(s.substr(0, i).c_str());
    sfs_mkdir(s.c_str());
}

static void mkparents(const char *path) {
    size_t cut = 0;
    for (size_t i = 0; path[i]; i++)
        if (is_sep(path[i])) cut = i;
    if (cut) mkdirs(std::string(path, cut).c_str());
}

// The temporary name a file is written under before it is renamed into place. A run that is
// killed leaves at most this one file, which the next run overwrites and renames.
static std::string temp_name(const char *path) {
    return std::string(path) + ".part";
}

int write_file(const char *path, const void *data, size_t len) {
    if (!path || !*path) return 0;
    mkparents(path);
    std::string tmp = temp_name(path);
    FILE *f = sfs_create(tmp.c_str());
    if (!f) return 0;
    int ok = len == 0 || fwrite(data, 1, len, f) == len;
    if (fclose(f) != 0) ok = 0;
    if (ok) ok = sfs_replace(tmp.c_str(), path);
    if (!ok) sfs_remove(tmp.c_str());
    return ok;
}

int copy_file(const char *from, const char *to) {
    size_t n = 0;
    uint8_t *data = fs_read_all(from, SIZE_MAX, &n);
    if (!data) return 0;
    int ok = write_file(to, data, n);
    free(data);
    return ok;
}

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

void write_defaults(const char *game_dir) {
    char res[600], def[600], hmi[600];
    snprintf(res, sizeof res, "%s\\RESOURCE.CFG", game_dir);
    snprintf(def, sizeof def, "%s\\DEFAULT.CFG", game_dir);
    snprintf(hmi, sizeof hmi, "%s\\HMISET.CFG", game_dir);
    if (!fs_exists(res) && fs_exists(def)) copy_file(def, res);
    if (!fs_exists(hmi)) write_file(hmi, k_hmiset, sizeof k_hmiset - 1);
}

int setup_name_safe(const char *name) {
    if (!name || !*name || is_sep(name[0]) || strchr(name, ':')) return 0;
    for (const char *p = name;;) {
        const char *q = p;
        while (*q && !is_sep(*q)) q++;
        if (q == p) return 0; // empty component, or a trailing separator
        int only_dots = 1, dots = 0;
        for (const char *c = p; c < q; c++) {
            if (*c == '.') dots++;
            else if (*c != ' ') only_dots = 0;
        }
        if (only_dots && dots) return 0; // ".", "..", "...", ". ." all leave or name a folder
        if (!*q) return 1;
        p = q + 1;
    }
}

static void marker_path(char *out, size_t n, const char *base) {
    snprintf(out, n, "%s\\setup.unfinished", base);
}

void setup_mark_unfinished(const char *base, int unfinished) {
    char m[600];
    marker_path(m, sizeof m, base);
    if (unfinished)
        write_file(m, "", 0);
    else
        sfs_remove(m);
}

int setup_unfinished(const char *base) {
    char m[600];
    marker_path(m, sizeof m, base);
    return fs_exists(m);
}

// ---- WAV files

struct WavOut {
    FILE *f;
    std::string path, tmp;
    uint64_t frames;
    int ok;
};

static void put32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8), p[2] = (uint8_t)(v >> 16), p[3] = (uint8_t)(v >> 24);
}

static void wav_header(uint8_t h[44], uint32_t data_bytes) {
    memcpy(h, "RIFF", 4);
    put32(h + 4, data_bytes + 36);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    h[20] = 1, h[21] = 0, h[22] = 2, h[23] = 0;
    put32(h + 24, 44100);
    put32(h + 28, 176400);
    h[32] = 4, h[33] = 0, h[34] = 16, h[35] = 0;
    memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

// The largest frame count whose header sizes fit in 32 bits.
#define WAV_MAX_FRAMES ((0xFFFFFFFFull - 36) / 4)

WavOut *wav_open(const char *path) {
    if (!path || !*path) return nullptr;
    mkparents(path);
    WavOut *w = new WavOut{nullptr, path, temp_name(path), 0, 1};
    w->f = sfs_create(w->tmp.c_str());
    uint8_t h[44];
    wav_header(h, 0);
    if (!w->f || fwrite(h, 1, 44, w->f) != 44) {
        if (w->f) fclose(w->f), sfs_remove(w->tmp.c_str());
        delete w;
        return nullptr;
    }
    return w;
}

static int host_is_little(void) {
    const uint16_t one = 1;
    return *(const uint8_t *)&one == 1;
}

int wav_append(WavOut *w, const int16_t *samples, uint64_t frames) {
    if (!w || !w->ok) return 0;
    if (frames > WAV_MAX_FRAMES - w->frames) return w->ok = 0;
    size_t n = (size_t)frames * 2;
    if (host_is_little()) {
        if (fwrite(samples, 4, (size_t)frames, w->f) != (size_t)frames) w->ok = 0;
    } else {
        uint8_t buf[4096];
        for (size_t i = 0; i < n && w->ok;) {
            size_t k = 0;
            for (; k < sizeof buf && i < n; i++, k += 2) {
                buf[k] = (uint8_t)samples[i];
                buf[k + 1] = (uint8_t)((uint16_t)samples[i] >> 8);
            }
            if (fwrite(buf, 1, k, w->f) != k) w->ok = 0;
        }
    }
    w->frames += frames;
    return w->ok;
}

int wav_close(WavOut *w) {
    if (!w) return 0;
    int ok = w->ok;
    uint8_t h[44];
    wav_header(h, (uint32_t)(w->frames * 4));
    if (ok && (fseek(w->f, 0, SEEK_SET) != 0 || fwrite(h, 1, 44, w->f) != 44)) ok = 0;
    if (fclose(w->f) != 0) ok = 0;
    if (ok) ok = sfs_replace(w->tmp.c_str(), w->path.c_str());
    if (!ok) sfs_remove(w->tmp.c_str());
    delete w;
    return ok;
}

void wav_abort(WavOut *w) {
    if (!w) return;
    fclose(w->f);
    sfs_remove(w->tmp.c_str());
    delete w;
}

int wav_write(const char *path, const int16_t *samples, uint64_t frames) {
    if (frames > WAV_MAX_FRAMES) return 0;
    WavOut *w = wav_open(path);
    if (!w) return 0;
    wav_append(w, samples, frames);
    return wav_close(w);
}
