// File-system layer, the part both platform sides share: the name order of listings and the
// readers built on fs_open/fs_read.
#include "fsys/fsys.h"

#include <stdlib.h>
#include <string.h>

int fs_name_less(const char *a, const char *b) {
    for (size_t i = 0;; i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x < y;
        if (!x) break;
    }
    // Equal but for case: byte order, so the listing never depends on the file system's order.
    return strcmp(a, b) < 0;
}

size_t fs_read_at(const char *path, uint64_t offset, void *buf, size_t n) {
    FsFile *f = fs_open(path);
    if (!f) return 0;
    size_t got = fs_read(f, offset, buf, n);
    fs_close(f);
    return got;
}

uint8_t *fs_read_all(const char *path, size_t max_size, size_t *size) {
    uint64_t sz = 0;
    if (!fs_size(path, &sz) || sz > max_size) return nullptr;
    FsFile *f = fs_open(path);
    if (!f) return nullptr;
    uint8_t *buf = (uint8_t *)malloc((size_t)sz + 1);
    if (!buf) {
        fs_close(f);
        return nullptr;
    }
    size_t got = fs_read(f, 0, buf, (size_t)sz);
    fs_close(f);
    if (got != sz) {
        free(buf);
        return nullptr;
    }
    buf[got] = 0;
    *size = got;
    return buf;
}
