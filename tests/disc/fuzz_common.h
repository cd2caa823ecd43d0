// Shared by the disc fuzz targets: a private scratch folder, writing the input there, and
// exercising every track of what disc_open made of it (first and last sector, a byte range).
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <unistd.h>

#include <string>

#include "disc/disc.h"

static std::string g_fuzz_dir;

// Removes the scratch folder and its files when the fuzzer ends normally.
static inline void fuzz_cleanup(void) {
    if (g_fuzz_dir.empty()) return;
    if (DIR *d = opendir(g_fuzz_dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) unlink((g_fuzz_dir + e->d_name).c_str());
        closedir(d);
    }
    rmdir(g_fuzz_dir.c_str());
}

static inline std::string fuzz_dir(void) {
    std::string &dir = g_fuzz_dir;
    if (dir.empty()) {
        // In memory when the machine offers it: every input is written to a file.
        char shm[] = "/dev/shm/zndrx-disc-fuzz-XXXXXX", tmp[] = "/tmp/zndrx-disc-fuzz-XXXXXX";
        char *tmpl = mkdtemp(shm) ? shm : tmp;
        if (tmpl == tmp && !mkdtemp(tmp)) abort();
        dir = tmpl;
        dir += "/";
        atexit(fuzz_cleanup);
    }
    return dir;
}

static inline void fuzz_write(const std::string &path, const void *data, size_t n) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (n) fwrite(data, 1, n, f);
    fclose(f);
}

// 600 raw sectors (sync, header, data; Mode 1 and 2 in turn) that descriptors can point at:
// more than one batch of the reader, fewer than FUZZ_MANY.
#define FUZZ_RAW_SECTORS 600
static inline void fuzz_raw_file(const std::string &path) {
    static uint8_t buf[FUZZ_RAW_SECTORS * 2352];
    for (int i = 0; i < FUZZ_RAW_SECTORS; i++) {
        uint8_t *s = buf + i * 2352;
        memset(s, 0xFF, 12);
        s[0] = s[11] = 0;
        s[15] = (uint8_t)(1 + (i & 1));
        memset(s + 16, (uint8_t)i, 2336);
    }
    fuzz_write(path, buf, sizeof buf);
}

static DiscImage g_fuzz_img;

// More than two of the reader's batches of raw sectors, so every batch edge is crossed.
#define FUZZ_MANY 1000

static inline void fuzz_open_and_read(const std::string &path) {
    static uint8_t buf[FUZZ_MANY * 2048];
    disc_open(path.c_str(), &g_fuzz_img);
    if (g_fuzz_img.count < 0 || g_fuzz_img.count > DISC_MAX_TRACKS) abort();
    if (strnlen(g_fuzz_img.error, sizeof g_fuzz_img.error) == sizeof g_fuzz_img.error) abort();
    for (int i = 0; i < g_fuzz_img.count; i++) {
        const DiscTrack *t = &g_fuzz_img.tracks[i];
        if (strnlen(t->path, sizeof t->path) == sizeof t->path) abort();
        disc_read_data(t, 0, 1, buf);
        if (t->length) disc_read_data(t, t->length - 1, 2, buf);
        // A long read from the start: of the track's sectors and, cut short inside a later batch,
        // of more sectors than the file holds.
        uint32_t many = t->length && t->length < FUZZ_MANY ? t->length : FUZZ_MANY;
        disc_read_data(t, 0, many, buf);
        if (many < FUZZ_MANY) disc_read_data(t, 0, FUZZ_MANY, buf);
        uint8_t *p = iso_read(t, 1, 3000);
        free(p);
    }
}
