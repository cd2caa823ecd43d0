// File layer, POSIX side: pread and pwrite at 64-bit offsets, fsync, rename (which replaces its
// target); "\" in paths is read as "/", so descriptors written on Windows resolve on a
// maintainer's Linux machine.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fsys/fsys.h"
#include "fsys/fsys_side.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

// Opens, reads, writes, lists, renames and removes files through POSIX calls, passing each path
// through native first. Reading goes fs_open, fs_read, fs_close; writing goes fs_create,
// fs_write_at, fs_flush, fs_close_out. Both handles are malloc'd blocks around one descriptor,
// released by their own close call, and since each transfer names its offset no file position is
// kept between calls. The write steps from fs_create to fs_rename_over, closing aside, ask
// fs_fault_hit first and fail without touching the disk when it returns 1.
struct FsFile {
    int fd;
};

struct FsOut {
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
    // stat follows symbolic links, so a link reports its target's kind and a dangling one gives
    // FS_NONE.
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
        // off_t is signed, so an offset of 2^63 or more would turn negative; the read ends with
        // what it has.
        if (at > (uint64_t)INT64_MAX) break;
        ssize_t got = pread(f->fd, (uint8_t *)buf + done, n - done, (off_t)at);
        // End of file and an error both end the loop; the caller sees only a count below n.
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

int fs_side_entries(const std::string &folder, std::vector<FsEntry> *out) {
    std::string dir = native(folder.c_str());
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return 0;
    while (struct dirent *e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        // The folder is empty or ends in a separator, so plain joining works: "a/" and "b" give
        // "a/b".
        out->push_back({e->d_name, fs_kind((dir + e->d_name).c_str())});
    }
    closedir(d);
    return 1;
}

int fs_join_utf16(const char *folder, const uint16_t *name, size_t n, char *out, size_t out_size) {
    if (!out || !out_size) return 0;
    // Paths are UTF-8 here: the name converted whole, then joined.
    std::string conv(4 * n + 1, '\0');
    // A UTF-16 unit needs at most three UTF-8 bytes, so 4 * n + 1 has room for the terminator too;
    // the resize then trims to the converted length.
    conv.resize(fs_path_from_utf16(name, n, &conv[0], conv.size()));
    std::string path = std::string(folder ? folder : "") + conv;
    int fits = path.size() < out_size;
    // A cut path still ends in a zero: with out_size 8, a 10-byte path leaves 7 bytes and returns
    // 0.
    if (!fits) path.resize(out_size - 1);
    memcpy(out, path.c_str(), path.size() + 1);
    return fits;
}

size_t fs_path_from_utf16(const uint16_t *name, size_t n, char *out, size_t out_size) {
    return fs_utf8_from_utf16(name, n, out, out_size);
}

// ---- write side

FsOut *fs_create(const char *path) {
    if (!path || !*path || fs_fault_hit()) return nullptr;
    int fd = open(native(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FsOut *f = (FsOut *)malloc(sizeof(FsOut));
    if (!f) {
        close(fd);
        return nullptr;
    }
    f->fd = fd;
    return f;
}

int fs_write_at(FsOut *f, uint64_t offset, const void *data, size_t n) {
    // One call counts as one fault step, however many pwrite calls it takes.
    if (!f || fs_fault_hit()) return 0;
    size_t done = 0;
    while (done < n) {
        uint64_t at = offset + done;
        if (at > (uint64_t)INT64_MAX) return 0;
        ssize_t w = pwrite(f->fd, (const uint8_t *)data + done, n - done, (off_t)at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return 0;
        done += (size_t)w;
    }
    return 1;
}

int fs_flush(FsOut *f) {
    return f && !fs_fault_hit() && fsync(f->fd) == 0;
}

int fs_close_out(FsOut *f) {
    if (!f) return 0;
    // The handle is freed even when close fails, so 0 reports the failure but leaves nothing to
    // retry.
    int ok = close(f->fd) == 0;
    free(f);
    return ok;
}

int fs_rename_over(const char *from, const char *to) {
    return from && to && !fs_fault_hit() && rename(native(from).c_str(), native(to).c_str()) == 0;
}

int fs_remove(const char *path) {
    return path && *path && unlink(native(path).c_str()) == 0;
}

int fs_make_folder(const char *path) {
    if (!path || !*path) return 0;
    // A folder that already exists makes mkdir fail, yet counts as success; a plain file of that
    // name does not.
    return mkdir(native(path).c_str(), 0777) == 0 || fs_kind(path) == FS_FOLDER;
}

int fs_flush_folder(const char *path) {
    if (!path || !*path) return 0;
    int fd = open(native(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    // errno is read before close, which could overwrite it.
    int ok = fsync(fd) == 0 || errno == EINVAL; // some file systems keep no folder buffers
    close(fd);
    return ok;
}

void fs_side_end_process(int code) {
    // _exit runs no atexit handlers and leaves stdio buffers unwritten.
    _exit(code);
}
