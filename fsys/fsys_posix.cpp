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

int fs_kind(const char *path) {
    struct stat st;
    if (!path || !*path || stat(native(path).c_str(), &st) != 0) return FS_NONE;
    return S_ISREG(st.st_mode) ? FS_FILE : S_ISDIR(st.st_mode) ? FS_FOLDER : FS_OTHER;
}

int fs_size(const char *path, uint64_t *size) {
    struct stat st;
    if (!path || !*path || stat(native(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    *size = (uint64_t)st.st_size;
    return 1;
}

FsFile *fs_open(const char *path) {
    if (!path || !*path) return nullptr;
    // Without blocking: a FIFO put where a file was expected would otherwise hang the open
    // until a writer comes; then only a regular file is kept.
    int fd = open(native(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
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

int fs_join_utf16(const char *folder, const uint16_t *name, size_t n, char *out, size_t out_size) {
    if (!out || !out_size) return 0;
    // Paths are UTF-8 here: the name converted whole, then joined.
    std::string conv(4 * n + 1, '\0');
    conv.resize(fs_path_from_utf16(name, n, &conv[0], conv.size()));
    std::string path = std::string(folder ? folder : "") + conv;
    int fits = path.size() < out_size;
    if (!fits) path.resize(out_size - 1);
    memcpy(out, path.c_str(), path.size() + 1);
    return fits;
}

size_t fs_path_from_utf16(const uint16_t *name, size_t n, char *out, size_t out_size) {
    return fs_utf8_from_utf16(name, n, out, out_size);
}
