/* Test helper: waits for a message box of a program started from FOLDER, prints its caption
   and text (UTF-8, one line each), and presses its OK button, so that no test hangs on a box.
   boxcloser FOLDER SECONDS -> exit code 0 when a box was closed, 1 when none appeared in time. */
#include <windows.h>
#include "window_owner.h"
#include <stdio.h>
#include <stdlib.h>

static HWND found;
static const char *folder;

static BOOL CALLBACK find_box(HWND w, LPARAM lp) {
    char cls[64];
    (void)lp;
    if (IsWindowVisible(w) && GetClassNameA(w, cls, sizeof cls) && strcmp(cls, "#32770") == 0 &&
        window_in_folder(w, folder)) {
        found = w;
        return FALSE;
    }
    return TRUE;
}

static void print_utf8(const wchar_t *s) {
    char buf[4096];
    WideCharToMultiByte(CP_UTF8, 0, s, -1, buf, sizeof buf, NULL, NULL);
    for (char *p = buf; *p; p++)
        if (*p == '\n' || *p == '\r') *p = '|';
    printf("%s\n", buf);
}

static BOOL CALLBACK print_static(HWND w, LPARAM lp) {
    char cls[64];
    wchar_t text[2048];
    (void)lp;
    if (GetClassNameA(w, cls, sizeof cls) && _stricmp(cls, "Static") == 0 &&
        GetWindowTextW(w, text, 2048) > 0)
        print_utf8(text);
    return TRUE;
}

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    folder = argv[1];
    int seconds = atoi(argv[2]);
    DWORD end = GetTickCount() + (DWORD)seconds * 1000;
    while (GetTickCount() < end) {
        found = NULL;
        EnumWindows(find_box, 0);
        if (found) {
            wchar_t cap[512];
            Sleep(200); /* let the box finish painting its controls */
            GetWindowTextW(found, cap, 512);
            print_utf8(cap);
            EnumChildWindows(found, print_static, 0);
            fflush(stdout);
            PostMessageA(found, WM_COMMAND, IDOK, 0);
            return 0;
        }
        Sleep(50);
    }
    return 1;
}
