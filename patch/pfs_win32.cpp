// Patch file operations, Win32 side (ANSI paths).
#include "patch/pfs.h"

#include "fsys/fsys.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

// Holds one listed entry, so that a folder can be read completely and sorted before the callbacks
// run. The write path fills and flushes a temporary file, closes it and only then moves it over
// the target; a failure on the way deletes the temporary file and returns 0.
struct ListItem {
    std::string name;
    int is_dir;
};

int pfs_list(const char *folder, void (*fn)(const char *name, int is_dir, void *ctx), void *ctx) {
    char pat[300];
    if (snprintf(pat, sizeof pat, "%s\\*", folder) >= (int)sizeof pat) return 0;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pat, &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    std::vector<ListItem> items;
    do {
        if (strcmp(fd.cFileName, ".") && strcmp(fd.cFileName, ".."))
            items.push_back({fd.cFileName, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(h, &fd));
    // Closed before the callbacks, which may remove files or list sub-folders.
    FindClose(h);
    std::sort(items.begin(), items.end(), [](const ListItem &a, const ListItem &b) {
        return fs_name_less(a.name.c_str(), b.name.c_str()) != 0;
    });
    for (const ListItem &it : items) fn(it.name.c_str(), it.is_dir, ctx);
    return 1;
}

int pfs_is_dir(const char *path) {
    DWORD a = GetFileAttributesA(path);
    // The invalid value has all bits set, so without the first test a missing path would pass as a
    // folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates every missing folder on the way to the file (a drive or share prefix is left alone:
// creating it fails harmlessly).
static void make_parents(const char *file) {
    char p[MAX_PATH];
    size_t n = strlen(file);
    if (n >= sizeof p) return;
    memcpy(p, file, n + 1);
    // The path is cut at each separator in turn: "C:\game\a\b.dat" tries "C:", "C:\game" and
    // "C:\game\a". Results are ignored because CreateFileA fails later if a parent is still
    // missing.
    for (size_t i = 1; i < n; i++)
        if (p[i] == '\\' || p[i] == '/') {
            char c = p[i];
            p[i] = 0;
            CreateDirectoryA(p, NULL);
            p[i] = c;
        }
}

int pfs_write_replace(const char *path, const void *data, size_t n) {
    char tmp[MAX_PATH];
    if (snprintf(tmp, sizeof tmp, "%s%s", path, PFS_TEMP_SUFFIX) >= (int)sizeof tmp) return 0;
    make_parents(path);
    HANDLE h = CreateFileA(tmp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return 0;
    const char *p = (const char *)data;
    size_t done = 0;
    while (done < n) {
        // WriteFile takes a 32-bit count, so at most 1 MiB goes out per call; 2.5 MiB takes three
        // calls of 1, 1 and 0.5 when each writes in full.
        DWORD chunk = (DWORD)std::min<size_t>(n - done, 1u << 20), w = 0;
        if (!WriteFile(h, p + done, chunk, &w, NULL) || w == 0) break;
        done += w;
    }
    int ok = done == n && FlushFileBuffers(h);
    // The handle was opened without sharing, so it must be closed before the file can be moved or
    // deleted.
    if (!CloseHandle(h)) ok = 0;
    if (ok && MoveFileExA(tmp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 1;
    DeleteFileA(tmp);
    return 0;
}

int pfs_remove(const char *path) {
    return DeleteFileA(path) != 0;
}
