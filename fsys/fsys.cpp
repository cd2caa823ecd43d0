// File-system layer, the part both platform sides share: the name order of listings and the
// readers built on fs_open/fs_read.
#include "fsys/fsys.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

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

int fs_join_utf8(const char *folder, const char *name, char *out, size_t out_size) {
    std::vector<uint16_t> w;
    const unsigned char *s = (const unsigned char *)(name ? name : "");
    while (*s) {
        uint32_t c = *s, need = 0;
        if (c < 0x80)
            need = 0;
        else if ((c & 0xE0) == 0xC0)
            need = 1, c &= 0x1F;
        else if ((c & 0xF0) == 0xE0)
            need = 2, c &= 0x0F;
        else if ((c & 0xF8) == 0xF0)
            need = 3, c &= 0x07;
        else
            need = 9; // not a lead byte
        s++;
        uint32_t k = 0;
        for (; need != 9 && k < need && (*s & 0xC0) == 0x80; k++, s++) c = c << 6 | (*s & 0x3F);
        static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (need == 9 || k < need || c < least[need] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            c = 0xFFFD;
        if (c >= 0x10000) {
            w.push_back((uint16_t)(0xD800 + ((c - 0x10000) >> 10)));
            w.push_back((uint16_t)(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            w.push_back((uint16_t)c);
        }
    }
    return fs_join_utf16(folder, w.data(), w.size(), out, out_size);
}

size_t fs_utf8_from_utf16(const uint16_t *name, size_t n, char *out, size_t out_size) {
    if (!out || !out_size) return 0;
    size_t len = 0;
    for (size_t i = 0; i < n; i++) {
        uint32_t c = name[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = '?';
        }
        char b[4];
        size_t k;
        if (c < 0x80) {
            b[0] = (char)c;
            k = 1;
        } else if (c < 0x800) {
            b[0] = (char)(0xC0 | (c >> 6));
            b[1] = (char)(0x80 | (c & 0x3F));
            k = 2;
        } else if (c < 0x10000) {
            b[0] = (char)(0xE0 | (c >> 12));
            b[1] = (char)(0x80 | ((c >> 6) & 0x3F));
            b[2] = (char)(0x80 | (c & 0x3F));
            k = 3;
        } else {
            b[0] = (char)(0xF0 | (c >> 18));
            b[1] = (char)(0x80 | ((c >> 12) & 0x3F));
            b[2] = (char)(0x80 | ((c >> 6) & 0x3F));
            b[3] = (char)(0x80 | (c & 0x3F));
            k = 4;
        }
        if (len + k > out_size - 1) break;
        memcpy(out + len, b, k);
        len += k;
    }
    out[len] = 0;
    return len;
}
