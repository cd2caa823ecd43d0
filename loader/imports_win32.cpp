// The game's imports: every name resolves to the Windows function of that name, except those the
// loader answers itself (command line, memory (memory_win32.cpp), the DOS-extender check, file access on the
// virtual CD drive and the handles of the files the game holds, its clocks, exit, message boxes and console
// output).
#include "audio/audio.h"
#include "loader/loader_win32.h"
#include "machine/machine_win32.h"
#include "base/config.h"
#include "state/gamefiles_win32.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "base/switches.h"

static int (*s_save_picture)(const char *path); // set at start-up, before the game runs

void imports_exit_picture(int (*save)(const char *path)) {
    s_save_picture = save;
}

const char *map_path(const char *path, char *buf) {
    if (!path || !g_cd_dir[0] || !path[0] || path[1] != ':' || (char)(path[0] & ~0x20) != g_cd_letter)
        return path;
    snprintf(buf, 260, "%s%s", g_cd_dir, path + 2);
    return buf;
}

static LPSTR WINAPI my_GetCommandLineA(void) {
    static char cmd[1024];
    if (!cmd[0]) {
        snprintf(cmd, sizeof cmd, "ZANDORAX.EXE %s%s%s", user_args(), switch_on(Sw::NOSFX) ? " NOSFX" : "",
                 (music_active() == 1 || music_active() == 2) ? " MIDI" : "");
        lg("riga di comando per il gioco: %s", cmd);
    }
    return cmd;
}

// The game's clocks: all from the game clock, which a loaded state sets back.
static DWORD WINAPI my_GetTickCount(void) {
    return game_clock_ms();
}

static BOOL WINAPI my_QueryPerformanceCounter(LARGE_INTEGER *c) {
    if (!c) return FALSE;
    c->QuadPart = game_clock_qpc();
    return TRUE;
}

static void WINAPI my_GetSystemTimeAsFileTime(FILETIME *ft) {
    game_clock_filetime(ft);
}

static void WINAPI my_GetSystemTime(SYSTEMTIME *st) {
    FILETIME ft;
    game_clock_filetime(&ft);
    FileTimeToSystemTime(&ft, st);
}

static void WINAPI my_GetLocalTime(SYSTEMTIME *st) {
    FILETIME ft, local;
    game_clock_filetime(&ft);
    FileTimeToLocalFileTime(&ft, &local);
    FileTimeToSystemTime(&local, st);
}

static const struct {
    const char *name;
    void *fn;
} clocks[] = {
    {"GetTickCount", (void *)my_GetTickCount},
    {"timeGetTime", (void *)my_GetTickCount},
    {"QueryPerformanceCounter", (void *)my_QueryPerformanceCounter},
    {"GetSystemTimeAsFileTime", (void *)my_GetSystemTimeAsFileTime},
    {"GetSystemTime", (void *)my_GetSystemTime},
    {"GetLocalTime", (void *)my_GetLocalTime},
};

static FARPROC WINAPI my_GetProcAddress(HMODULE mod, LPCSTR name) {
    if ((uintptr_t)name > 0xFFFF && strcmp(name, "Borland32") == 0) {
        lg("GetProcAddress(\"Borland32\") -> simulato 32RTM");
        return (FARPROC)(void *)machine_dummy_iret();
    }
    // A clock asked for by name is the game clock's, as its import is.
    if ((uintptr_t)name > 0xFFFF)
        for (auto &c : clocks)
            if (strcmp(name, c.name) == 0) return (FARPROC)c.fn;
    return GetProcAddress(mod, name);
}

// The three boss name sprites and select-screen sprites each rotate by one place.
static const char *const jp_swap[6][2] = {
    {"misc\\gornam.spr", "misc\\nuvnam.spr"},       {"misc\\krenam.spr", "misc\\gornam.spr"},
    {"misc\\nuvnam.spr", "misc\\krenam.spr"},       {"playsele\\krert.spr", "playsele\\mgort.spr"},
    {"playsele\\nuvat.spr", "playsele\\krert.spr"}, {"playsele\\mgort.spr", "playsele\\nuvat.spr"},
};

static HANDLE WINAPI my_CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                                    DWORD disp, DWORD flags, HANDLE tmpl) {
    char buf[260];
    if (access & GENERIC_WRITE) {
        if (map_path(name, buf) != name) {
            lg("CreateFile(\"%s\", W) -> negato: CD in sola lettura", name);
            SetLastError(ERROR_WRITE_PROTECT);
            return INVALID_HANDLE_VALUE;
        }
        HANDLE h = CreateFileA(name, access, share, sa, disp, flags, tmpl);
        DWORD err = GetLastError(); // the game may look at ERROR_ALREADY_EXISTS
        lg("CreateFile(\"%s\"%s%s, %s) -> %s", name ? name : "", "", "", "W",
           h != INVALID_HANDLE_VALUE ? "ok" : "NON TROVATO");
        h = gamefile_opened(h, name, access, share, flags);
        SetLastError(err);
        return h;
    }
    if (g_jp_names && name) {
        for (auto &s : jp_swap)
            if (_stricmp(name, s[0]) == 0) {
                name = s[1];
                break;
            }
    }
    const char *p = map_path(name, buf);
    HANDLE h = CreateFileA(p, access, share, sa, disp, flags, tmpl);
    DWORD err = GetLastError();
    lg("CreateFile(\"%s\"%s%s, %s) -> %s", name ? name : "", p != name ? " => " : "", p != name ? p : "", "R",
       h != INVALID_HANDLE_VALUE ? "ok" : "NON TROVATO");
    h = gamefile_opened(h, p, access, share, flags);
    SetLastError(err);
    return h;
}

static HANDLE WINAPI my_FindFirstFileA(LPCSTR pat, LPWIN32_FIND_DATAA fd) {
    char buf[260];
    const char *p = map_path(pat, buf);
    HANDLE h = FindFirstFileA(p, fd);
    DWORD err = GetLastError();
    lg("FindFirstFile(\"%s\"%s%s) -> %s", pat ? pat : "", p != pat ? " => " : "", p != pat ? p : "",
       h != INVALID_HANDLE_VALUE ? fd->cFileName : "nessuno");
    SetLastError(err);
    return h;
}

static DWORD WINAPI my_GetFileAttributesA(LPCSTR path) {
    char buf[260];
    DWORD a = GetFileAttributesA(map_path(path, buf));
    DWORD err = GetLastError();
    lg("GetFileAttributes(\"%s\") -> 0x%lx", path ? path : "", (unsigned long)a);
    SetLastError(err);
    return a;
}

static void WINAPI my_ExitProcess(UINT code) {
    lg("ExitProcess(%u) chiamato dal gioco", code);
    if (s_save_picture) s_save_picture("ultimo_frame.bmp");
    process_end(code);
}

static int WINAPI my_MessageBoxA(HWND w, LPCSTR text, LPCSTR caption, UINT type) {
    lg("MessageBox: %s / %s", caption ? caption : "", text ? text : "");
    return MessageBoxA(w, text, caption, type);
}

// The game's file reads and writes: the buffer may lie on the page the timer thread guards (on
// 1.6 that page also holds the key table), and Windows fails a read into or a write from a
// guarded buffer as a whole instead of faulting; the machine keeps the guard off it meanwhile.
static BOOL WINAPI my_ReadFile(HANDLE h, LPVOID data, DWORD len, LPDWORD got, LPOVERLAPPED ov) {
    machine_kernel_enter(data, len);
    BOOL ok = ReadFile(gamefile_real(h), data, len, got, ov);
    machine_kernel_leave();
    return ok;
}

static BOOL WINAPI my_WriteFile(HANDLE h, LPCVOID data, DWORD len, LPDWORD written, LPOVERLAPPED ov) {
    machine_kernel_enter(data, len);
    if (data && (h == GetStdHandle(STD_OUTPUT_HANDLE) || h == GetStdHandle(STD_ERROR_HANDLE))) {
        char line[512];
        DWORD n = len < 511 ? len : 511;
        memcpy(line, data, n);
        line[n] = 0;
        for (DWORD i = 0; i < n; i++)
            if (line[i] == '\r' || line[i] == '\n') line[i] = ' ';
        lg("console: %s", line);
    }
    BOOL ok = WriteFile(gamefile_real(h), data, len, written, ov);
    machine_kernel_leave();
    return ok;
}

// The game's handles of files it opened: a loaded state's files were opened again.
static DWORD WINAPI my_SetFilePointer(HANDLE h, LONG lo, PLONG hi, DWORD how) {
    return SetFilePointer(gamefile_real(h), lo, hi, how);
}

static DWORD WINAPI my_GetFileSize(HANDLE h, LPDWORD hi) {
    return GetFileSize(gamefile_real(h), hi);
}

static BOOL WINAPI my_CloseHandle(HANDLE h) {
    return CloseHandle(gamefile_closed(h));
}

static const struct {
    const char *name;
    void *fn;
} intercepts[] = {
    {"SetFilePointer", (void *)my_SetFilePointer},
    {"GetFileSize", (void *)my_GetFileSize},
    {"CloseHandle", (void *)my_CloseHandle},
    {"GetCommandLineA", (void *)my_GetCommandLineA},
    {"VirtualAlloc", (void *)game_VirtualAlloc},
    {"VirtualQuery", (void *)game_VirtualQuery},
    {"VirtualFree", (void *)game_VirtualFree},
    {"GetProcAddress", (void *)my_GetProcAddress},
    {"CreateFileA", (void *)my_CreateFileA},
    {"FindFirstFileA", (void *)my_FindFirstFileA},
    {"GetFileAttributesA", (void *)my_GetFileAttributesA},
    {"ExitProcess", (void *)my_ExitProcess},
    {"MessageBoxA", (void *)my_MessageBoxA},
    {"WriteFile", (void *)my_WriteFile},
    {"ReadFile", (void *)my_ReadFile},
};

// Is the text at game RVA rva a terminated string inside the image?
static const char *image_str(uint32_t rva) {
    if (rva >= g_size) return NULL;
    const char *s = (const char *)g_base + rva;
    if (!memchr(s, 0, g_size - rva)) return NULL;
    return s;
}

int imports_resolve(void) {
    int total = 0, missing = 0;
    for (uint32_t d = image_import_rva(); d && d <= g_size - 20; d += 20) {
        const uint8_t *desc = g_base + d;
        uint32_t oft, name, ft;
        memcpy(&oft, desc, 4);
        memcpy(&name, desc + 12, 4);
        memcpy(&ft, desc + 16, 4);
        if (name == 0 && ft == 0) break;
        const char *dll = image_str(name);
        if (!dll) break;
        uint32_t look = oft ? oft : ft;
        for (uint32_t i = 0;; i++) {
            uint32_t lo = look + 4 * i, io = ft + 4 * i;
            if (lo > g_size - 4 || io > g_size - 4) break;
            uint32_t e;
            memcpy(&e, g_base + lo, 4);
            if (!e) break;
            const char *fn = e <= g_size - 2 ? image_str(e + 2) : NULL;
            void *v = NULL;
            if (fn) {
                for (auto &ic : intercepts)
                    if (strcmp(fn, ic.name) == 0) v = ic.fn;
                for (auto &c : clocks)
                    if (strcmp(fn, c.name) == 0) v = c.fn;
                if (!v) {
                    HMODULE m = LoadLibraryA(dll);
                    if (m) v = (void *)GetProcAddress(m, fn);
                }
            }
            if (!v) {
                lg("  import mancante: %s!%s", dll, fn ? fn : "?");
                missing++;
            }
            uint32_t val = (uint32_t)(uintptr_t)v;
            memcpy(g_base + io, &val, 4);
            total++;
        }
    }
    lg("import risolti: %d (mancanti %d)", total, missing);
    return missing;
}
