// File-system layer, POSIX side: pread at 64-bit offsets; "\" in paths is read as "/", so
// descriptors written on Windows resolve on a maintainer's Linux machine.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fsys/fsys.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

static bool has_prefix(const char *name, const char *prefix) {
    return !prefix || strncmp(name, prefix, strlen(prefix)) == 0;
}

struct FsFile {
    int fd;
};

// The path as this side spells it: "\" read as "/".
static std::string native(const char *path) {
    std::string s(path ? path : "");
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

int fs_exists(const char *path) {
    struct stat st;
    return path && *path && stat(native(path).c_str(), &st) == 0;
}

int fs_size(const char *path, uint64_t *size) {
    struct stat st;
    if (!path || !*path || stat(native(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    *size = (uint64_t)st.st_size;
    return 1;
}

FsFile *fs_open(const char *path) {
    if (!path || !*path) return nullptr;
    int fd = open(native(path).c_str(), O_RDONLY);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FsFile *f = (FsFile *)malloc(sizeof(FsFile));
    if (!f) {
        close(fd);
        return nullptr;
    }
    f->fd = fd;
    return f;
}

size_t fs_read(FsFile *f, uint64_t offset, void *buf, size_t n) {
    if (!f) return 0;
    size_t done = 0;
    while (done < n) {
        uint64_t at = offset + done;
        if (at > (uint64_t)INT64_MAX) break;
        ssize_t got = pread(f->fd, (uint8_t *)buf + done, n - done, (off_t)at);
        if (got <= 0) break;
        done += (size_t)got;
    }
    return done;
}

void fs_close(FsFile *f) {
    if (!f) return;
    close(f->fd);
    free(f);
}

int fs_list(const char *folder, const char *prefix, void (*fn)(const char *, void *), void *ctx) {
    std::string dir = native(folder);
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return 0;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) {
        if (!has_prefix(e->d_name, prefix)) continue;
        struct stat st;
        if (stat((dir + e->d_name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return fs_name_less(a.c_str(), b.c_str()) != 0;
    });
    for (const std::string &s : names) fn(s.c_str(), ctx);
    return (int)names.size();
}

size_t fs_path_from_utf16(const uint16_t *name, size_t n, char *out, size_t out_size) {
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
