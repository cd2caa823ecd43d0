// File layer, Win32 side: ANSI paths, 64-bit positions through OVERLAPPED reads and writes,
// FlushFileBuffers, and MoveFileEx to replace a file in one step.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "fsys/fsys.h"
#include "fsys/fsys_side.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

struct FsFile {
    HANDLE h;
};

struct FsOut {
    HANDLE h;
};

int fs_exists(const char *path) {
    return path && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Device and pipe names never get here from a descriptor (they are refused by name), and
// fs_open checks the type of what it opened.
int fs_kind(const char *path) {
    if (!path || !*path) return FS_NONE;
    DWORD a = GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES) return FS_NONE;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? FS_FOLDER : FS_FILE;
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
    // Only files on a disk: a pipe, console or serial device answers reads quite differently.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return nullptr;
    }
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

int fs_side_entries(const std::string &folder, std::vector<FsEntry> *out) {
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        if (!strcmp(d.cFileName, ".") || !strcmp(d.cFileName, "..")) continue;
        out->push_back({d.cFileName, (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FS_FOLDER : FS_FILE});
    } while (FindNextFileA(h, &d));
    FindClose(h);
    return 1;
}

// The name in the ANSI code page, only when every letter has its own form there (no best-fit
// stand-ins, which can turn a wide letter into a separator); "" otherwise.
static std::string exact_ansi(const wchar_t *w, int n) {
    if (n <= 0) return std::string();
    BOOL lost = FALSE;
    int need = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w, n, nullptr, 0, nullptr, &lost);
    if (need <= 0 || lost) return std::string();
    std::string s((size_t)need, '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w, n, &s[0], need, nullptr, &lost);
    return lost ? std::string() : s;
}

int fs_join_utf16(const char *folder, const uint16_t *name, size_t n, char *out, size_t out_size) {
    if (!out || !out_size) return 0;
    out[0] = 0;
    if (!folder) folder = "";
    std::string ansi = exact_ansi((const wchar_t *)name, (int)n);
    std::string path;
    if (ansi.size() || !n) {
        path = folder + ansi;
    } else {
        // A letter the code page lacks: the file's short name reaches it through an 8-bit path.
        int fl = MultiByteToWideChar(CP_ACP, 0, folder, -1, nullptr, 0);
        std::wstring wide((size_t)(fl > 0 ? fl - 1 : 0), L'\0');
        if (fl > 1) MultiByteToWideChar(CP_ACP, 0, folder, -1, &wide[0], fl);
        wide.append((const wchar_t *)name, n);
        wchar_t shortp[1024];
        DWORD got = GetShortPathNameW(wide.c_str(), shortp, 1024);
        if (got > 0 && got < 1024) path = exact_ansi(shortp, (int)got);
        if (path.empty()) {
            // No short name either: the nearest 8-bit spelling, which names no file.
            char lossy[1024];
            fs_path_from_utf16(name, n, lossy, sizeof lossy);
            path = std::string(folder) + lossy;
            if (path.size() >= out_size) path.resize(out_size - 1);
            memcpy(out, path.c_str(), path.size() + 1);
            return 0;
        }
    }
    if (path.size() >= out_size) {
        memcpy(out, path.data(), out_size - 1);
        out[out_size - 1] = 0;
        return 0;
    }
    memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

size_t fs_path_from_utf16(const uint16_t *name, size_t n, char *out, size_t out_size) {
    if (!out || !out_size) return 0;
    out[0] = 0;
    if (!name || !n) return 0;
    int need = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, (const wchar_t *)name, (int)n, nullptr, 0,
                                   nullptr, nullptr);
    if (need <= 0) return 0;
    std::string tmp((size_t)need, '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, (const wchar_t *)name, (int)n, &tmp[0], need, nullptr,
                        nullptr);
    size_t len = std::min(tmp.size(), out_size - 1);
    memcpy(out, tmp.data(), len);
    out[len] = 0;
    return strlen(out);
}

// ---- write side

FsOut *fs_create(const char *path) {
    if (!path || !*path || fs_fault_hit()) return nullptr;
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    FsOut *f = (FsOut *)malloc(sizeof(FsOut));
    if (!f) {
        CloseHandle(h);
        return nullptr;
    }
    f->h = h;
    return f;
}

int fs_write_at(FsOut *f, uint64_t offset, const void *data, size_t n) {
    if (!f || fs_fault_hit()) return 0;
    size_t done = 0;
    while (done < n) {
        DWORD want = (DWORD)std::min<size_t>(n - done, 1u << 20), wrote = 0;
        OVERLAPPED ov = {};
        uint64_t at = offset + done;
        ov.Offset = (DWORD)at;
        ov.OffsetHigh = (DWORD)(at >> 32);
        if (!WriteFile(f->h, (const uint8_t *)data + done, want, &wrote, &ov) || wrote == 0) return 0;
        done += wrote;
    }
    return 1;
}

int fs_flush(FsOut *f) {
    return f && !fs_fault_hit() && FlushFileBuffers(f->h);
}

int fs_close_out(FsOut *f) {
    if (!f) return 0;
    int ok = CloseHandle(f->h) != 0;
    free(f);
    return ok;
}

int fs_rename_over(const char *from, const char *to) {
    return from && to && !fs_fault_hit() &&
           MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

int fs_remove(const char *path) {
    return path && *path && DeleteFileA(path) != 0;
}

int fs_make_folder(const char *path) {
    if (!path || !*path) return 0;
    return CreateDirectoryA(path, nullptr) != 0 || fs_kind(path) == FS_FOLDER;
}

int fs_flush_folder(const char *path) {
    if (!path || !*path) return 0;
    // A folder opened for writing with backup semantics can be flushed on NTFS; where the file
    // system refuses (FAT, or a system that keeps folder entries written through), its renames were
    // already made with MOVEFILE_WRITE_THROUGH.
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fs_kind(path) == FS_FOLDER;
    FlushFileBuffers(h);
    CloseHandle(h);
    return 1;
}

void fs_side_end_process(int code) {
    TerminateProcess(GetCurrentProcess(), (UINT)code);
    for (;;) Sleep(INFINITE); // TerminateProcess of the own process does not return
}
