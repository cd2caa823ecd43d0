// File-system layer, Win32 side: ANSI paths, 64-bit positions through OVERLAPPED reads.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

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

size_t fs_read(FsFile *f, uint64_t offset, void *buf, size_t n) {
    if (!f) return 0;
    size_t done = 0;
    while (done < n) {
        DWORD want = (DWORD)std::min<size_t>(n - done, 1u << 24), got = 0;
        OVERLAPPED ov = {};
        uint64_t at = offset + done;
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
    std::string pat = std::string(folder ? folder : "") + "*";
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA(pat.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return 0;
    std::vector<std::string> names;
    do {
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (has_prefix(d.cFileName, prefix)) names.push_back(d.cFileName);
    } while (FindNextFileA(h, &d));
    FindClose(h);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return fs_name_less(a.c_str(), b.c_str()) != 0;
    });
    for (const std::string &s : names) fn(s.c_str(), ctx);
    return (int)names.size();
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
    return strlen(out);
}
