// File-system layer of the portable modules: the Win32 side (ANSI paths, 64-bit positions through
// OVERLAPPED reads) and the POSIX side (pread; "\" in paths is read as "/", so descriptors written
// on Windows resolve on a maintainer's Linux machine). The only platform #ifdef of those modules.
#include "loader/fsys.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Name order of fs_list: ASCII case-insensitive first, byte order for names equal that way.
static bool name_less(const std::string &a, const std::string &b) {
    // The loop sees just the length both names share, with letters folded to lower case. "ab" and
    // "ABC" tie over two characters, so the shorter goes first; "README" and "readme" tie on
    // length too, and the plain comparison then puts "README" first because 'R' is 0x52 and 'r' is
    // 0x72.
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// Runs after the directory handle is closed, so fn may open or change files in that folder without
// disturbing the enumeration. The strings belong to the caller's vector, so fn must copy a name it
// wants to keep.
static int list_sorted(std::vector<std::string> &names, void (*fn)(const char *, void *), void *ctx) {
    std::sort(names.begin(), names.end(), name_less);
    for (const std::string &s : names) fn(s.c_str(), ctx);
    return (int)names.size();
}

// Case counts here, unlike in the sort order. An empty prefix compares zero characters and so
// matches any name.
static int has_prefix(const char *name, const char *prefix) {
    return strncmp(name, prefix, strlen(prefix)) == 0;
}

#ifdef _WIN32

struct FsFile {
    HANDLE h;
};

int fs_exists(const char *path) {
    return path && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int fs_size(const char *path, uint64_t *size) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &a)) return 0;
    if (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    *size = ((uint64_t)a.nFileSizeHigh << 32) | a.nFileSizeLow;
    return 1;
}

FsFile *fs_open(const char *path) {
    if (!path || !*path) return nullptr;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    FsFile *f = (FsFile *)malloc(sizeof(FsFile));
    if (!f) {
        CloseHandle(h);
        return nullptr;
    }
    f->h = h;
    return f;
}

// A result below n means end of file or a failed read; the two look the same to the caller.
size_t fs_read(FsFile *f, uint64_t offset, void *buf, size_t n) {
    if (!f) return 0;
    size_t done = 0;
    while (done < n) {
        // The minimum is taken in size_t before the cast, so a count wider than 32 bits is not
        // mangled. At 16 MiB per call, a 40 MiB request goes out as 16, 16 and 8.
        DWORD want = (DWORD)std::min<size_t>(n - done, 1u << 24), got = 0;
        OVERLAPPED ov = {};
        uint64_t at = offset + done;
        // The position is split into two 32-bit halves: 0x123456789 becomes Offset 0x23456789 and
        // OffsetHigh 1.
        ov.Offset = (DWORD)at;
        ov.OffsetHigh = (DWORD)(at >> 32);
        if (!ReadFile(f->h, (uint8_t *)buf + done, want, &got, &ov) || got == 0) break;
        done += got;
    }
    return done;
}

void fs_close(FsFile *f) {
    if (!f) return;
    CloseHandle(f->h);
    free(f);
}

int fs_list(const char *folder, const char *prefix, void (*fn)(const char *, void *), void *ctx) {
    // The folder is joined as it stands, so it must carry its trailing separator: "data\" gives
    // "data\*". A null folder lists the current directory.
    std::string pat = std::string(folder ? folder : "") + "*";
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA(pat.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return 0;
    std::vector<std::string> names;
    do {
        // In a do-while loop, continue jumps to the FindNextFileA test, so a skipped directory
        // still advances the search.
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (has_prefix(d.cFileName, prefix ? prefix : "")) names.push_back(d.cFileName);
    } while (FindNextFileA(h, &d));
    FindClose(h);
    return list_sorted(names, fn, ctx);
}

size_t fs_path_from_utf16(const uint16_t *name, size_t n, char *out, size_t out_size) {
    if (!out || !out_size) return 0;
    out[0] = 0;
    if (!name || !n) return 0;
    int need = WideCharToMultiByte(CP_ACP, 0, (const wchar_t *)name, (int)n, nullptr, 0, nullptr, nullptr);
    if (need <= 0) return 0;
    std::string tmp((size_t)need, '\0');
    WideCharToMultiByte(CP_ACP, 0, (const wchar_t *)name, (int)n, &tmp[0], need, nullptr, nullptr);
    size_t len = std::min(tmp.size(), out_size - 1);
    memcpy(out, tmp.data(), len);
    out[len] = 0;
    // A zero character inside the name ends the C string early, so the length is measured again
    // instead of returning len.
    return strlen(out);
}

#else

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
    // Opening a directory with O_RDONLY succeeds, so the descriptor itself is checked, and closed
    // again if it is one.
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
        // off_t is signed; a larger position would turn negative in the cast.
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
    // dir itself stays empty in the "." case, so the stat below still looks names up relative to
    // the current directory.
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return 0;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) {
        if (!has_prefix(e->d_name, prefix ? prefix : "")) continue;
        struct stat st;
        // The name is appended directly, so folder must end in a separator. "." and ".." drop out
        // here as directories.
        if (stat((dir + e->d_name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        names.push_back(e->d_name);
    }
    closedir(d);
    return list_sorted(names, fn, ctx);
}

size_t fs_path_from_utf16(const uint16_t *name, size_t n, char *out, size_t out_size) {
    if (!out || !out_size) return 0;
    size_t len = 0;
    for (size_t i = 0; i < n; i++) {
        uint32_t c = name[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
            // A surrogate pair gives one code point: 0xD83D 0xDE00 becomes 0x10000 + (0x3D << 10)
            // + 0x200 = 0x1F600. The extra i++ consumes the second half.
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
            // Six payload bits go into each trailing byte: 0xE9 becomes 0xC3 0xA9.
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
        // A character goes in whole or not at all, so truncation cannot leave a broken UTF-8
        // sequence; the one byte held back is for the terminator.
        if (len + k > out_size - 1) break;
        memcpy(out + len, b, k);
        len += k;
    }
    out[len] = 0;
    return len;
}

#endif

size_t fs_read_at(const char *path, uint64_t offset, void *buf, size_t n) {
    FsFile *f = fs_open(path);
    if (!f) return 0;
    size_t got = fs_read(f, offset, buf, n);
    fs_close(f);
    return got;
}

uint8_t *fs_read_all(const char *path, size_t max_size, size_t *size) {
    uint64_t sz = 0;
    // The limit is compared in 64 bits, before the size is narrowed to size_t.
    if (!fs_size(path, &sz) || sz > max_size) return nullptr;
    FsFile *f = fs_open(path);
    if (!f) return nullptr;
    // The extra byte holds a terminating zero, so text can be parsed in place, and an empty file
    // still asks for one byte. The caller releases the buffer with free.
    uint8_t *buf = (uint8_t *)malloc((size_t)sz + 1);
    if (!buf) {
        fs_close(f);
        return nullptr;
    }
    size_t got = fs_read(f, 0, buf, (size_t)sz);
    fs_close(f);
    // The size was taken before the open, so a file that shrank in between is refused rather than
    // returned with an unfilled tail.
    if (got != sz) {
        free(buf);
        return nullptr;
    }
    buf[got] = 0;
    *size = got;
    return buf;
}
