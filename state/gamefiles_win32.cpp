// The table of the files the game holds open: filled and emptied by the loader's CreateFileA and
// CloseHandle intercepts, read by the others to find the handle Windows knows, saved and loaded
// by save states. All on the game's thread.
#include "state/gamefiles_win32.h"
#include <string.h>

namespace {
struct Entry {
    GameFileRec rec;
    HANDLE real;
};
Entry s_files[GAME_FILES_MAX];
int s_nfiles;

int find(HANDLE h) {
    for (int i = 0; i < s_nfiles; i++)
        if (s_files[i].rec.handle == (uint32_t)(uintptr_t)h) return i;
    return -1;
}

int64_t position(HANDLE real) {
    LONG hi = 0;
    DWORD lo = SetFilePointer(real, 0, &hi, FILE_CURRENT);
    if (lo == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return 0;
    return (int64_t)((uint64_t)(uint32_t)hi << 32 | lo);
}
} // namespace

// A handle whose value the game does not hold for another file: h, or a duplicate of it.
static HANDLE unique(HANDLE h) {
    HANDLE rejected[GAME_FILES_MAX];
    int n = 0;
    while (find(h) >= 0 && n < GAME_FILES_MAX) {
        HANDLE d;
        if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &d, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            break;
        rejected[n++] = h;
        h = d;
    }
    while (n-- > 0) CloseHandle(rejected[n]);
    return h;
}

HANDLE gamefile_opened(HANDLE h, const char *path, DWORD access, DWORD share, DWORD flags) {
    if (h == INVALID_HANDLE_VALUE || !path) return h;
    h = unique(h);
    if (find(h) >= 0 || s_nfiles >= GAME_FILES_MAX) return h;
    Entry &e = s_files[s_nfiles++];
    e.rec.handle = (uint32_t)(uintptr_t)h;
    e.rec.access = access, e.rec.share = share, e.rec.flags = flags;
    e.rec.pos = 0;
    strncpy(e.rec.path, path, sizeof e.rec.path - 1);
    e.rec.path[sizeof e.rec.path - 1] = 0;
    e.real = h;
    return h;
}

HANDLE gamefile_real(HANDLE h) {
    int i = find(h);
    return i < 0 ? h : s_files[i].real;
}

HANDLE gamefile_closed(HANDLE h) {
    int i = find(h);
    if (i < 0) return h;
    HANDLE real = s_files[i].real;
    s_files[i] = s_files[--s_nfiles];
    return real;
}

int gamefiles_save(GameFileRec *out) {
    for (int i = 0; i < s_nfiles; i++) {
        out[i] = s_files[i].rec;
        out[i].pos = position(s_files[i].real);
    }
    return s_nfiles;
}

// Opens the n records again at their positions into opened; 0 (none left open) when one fails,
// its path in *failed.
static int reopen(const GameFileRec *recs, int n, HANDLE *opened, const char **failed) {
    for (int i = 0; i < n; i++) {
        const GameFileRec &r = recs[i];
        DWORD disp = (r.access & GENERIC_WRITE) ? OPEN_ALWAYS : OPEN_EXISTING;
        opened[i] = CreateFileA(r.path, r.access, r.share, NULL, disp, r.flags, NULL);
        LARGE_INTEGER to;
        to.QuadPart = r.pos;
        if (opened[i] == INVALID_HANDLE_VALUE || !SetFilePointerEx(opened[i], to, NULL, FILE_BEGIN)) {
            if (opened[i] != INVALID_HANDLE_VALUE) CloseHandle(opened[i]);
            while (i-- > 0) CloseHandle(opened[i]);
            *failed = r.path;
            return 0;
        }
    }
    return 1;
}

// The files held now are closed first: the game may hold one of the state's files itself,
// opened without sharing. When the state's cannot all be opened, the old ones are opened again.
int gamefiles_load(const GameFileRec *recs, int n, const char **failed) {
    static GameFileRec old[GAME_FILES_MAX];
    HANDLE opened[GAME_FILES_MAX];
    if (n > GAME_FILES_MAX) n = GAME_FILES_MAX;
    int nold = gamefiles_save(old);
    for (int i = 0; i < s_nfiles; i++) CloseHandle(s_files[i].real);
    if (!reopen(recs, n, opened, failed)) {
        const char *ignored;
        if (!reopen(old, nold, opened, &ignored)) nold = 0;
        for (int i = 0; i < nold; i++) s_files[i] = {old[i], opened[i]};
        s_nfiles = nold;
        return 0;
    }
    for (int i = 0; i < n; i++) s_files[i] = {recs[i], opened[i]};
    s_nfiles = n;
    return 1;
}
