/* Test helpers' check that a window belongs to the loader run they serve, so that parallel or
   left-over runs on the same desktop are never touched. */
#pragma once
#include <windows.h>
#include <string.h>

/* Does window w belong to a process whose executable lies in folder (a Windows path)? */
static inline int window_in_folder(HWND w, const char *folder) {
    DWORD pid = 0;
    char path[MAX_PATH];
    DWORD n = sizeof path;
    GetWindowThreadProcessId(w, &pid);
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return 0;
    int ok = QueryFullProcessImageNameA(p, 0, path, &n) && _strnicmp(path, folder, strlen(folder)) == 0;
    CloseHandle(p);
    return ok;
}
