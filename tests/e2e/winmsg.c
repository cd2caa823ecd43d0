/* Test helper: talks to the loader's window from outside, as a user's clicks and keys would.
   winmsg FOLDER STEP [STEP ...] waits for the window of class "ZNDRX" of a program started from
   FOLDER (a Windows path), then runs the steps in order:
     DELAY_MS                      wait, then post a close message
     DELAY_MS:MSG:WPARAM:LPARAM    wait, then post that message (hexadecimal numbers)
     DELAY_MS:size:WIDTH:HEIGHT    wait, then give the window that outer size (decimal pixels)
   Prints "post <tick count>" for each message posted. */
#include <windows.h>
#include "window_owner.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HWND found;
static const char *folder;

static BOOL CALLBACK find_window(HWND w, LPARAM lp) {
    char cls[64];
    (void)lp;
    if (GetClassNameA(w, cls, sizeof cls) && strcmp(cls, "ZNDRX") == 0 && window_in_folder(w, folder)) {
        found = w;
        return FALSE;
    }
    return TRUE;
}

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    folder = argv[1];
    for (int i = 0; i < 400 && !found; i++) {
        EnumWindows(find_window, 0);
        if (!found) Sleep(25);
    }
    HWND w = found;
    if (!w) return 1;
    for (int i = 2; i < argc; i++) {
        char *p;
        DWORD delay = strtoul(argv[i], &p, 10);
        UINT msg = WM_CLOSE;
        WPARAM wp = 0;
        LPARAM lp = 0;
        if (strncmp(p, ":size:", 6) == 0) {
            int width = (int)strtol(p + 6, &p, 10), height = *p == ':' ? (int)strtol(p + 1, &p, 10) : 0;
            Sleep(delay);
            SetWindowPos(w, NULL, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            printf("post %lu\n", (unsigned long)GetTickCount());
            fflush(stdout);
            continue;
        }
        if (*p == ':') {
            msg = (UINT)strtoul(p + 1, &p, 16);
            if (*p == ':') wp = (WPARAM)strtoul(p + 1, &p, 16);
            if (*p == ':') lp = (LPARAM)strtoul(p + 1, &p, 16);
        }
        Sleep(delay);
        PostMessageA(w, msg, wp, lp);
        printf("post %lu\n", (unsigned long)GetTickCount());
        fflush(stdout);
    }
    return 0;
}
