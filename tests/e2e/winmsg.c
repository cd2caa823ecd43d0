/* Test helper: talks to the loader's window from outside, as a user's clicks and keys would.
   winmsg STEP [STEP ...] waits for the window of class "ZNDRX", then runs the steps in order:
     DELAY_MS                      wait, then post a close message
     DELAY_MS:MSG:WPARAM:LPARAM    wait, then post that message (hexadecimal numbers)
   Prints "post <tick count>" for each message posted. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    HWND w = NULL;
    for (int i = 0; i < 400 && !w; i++) {
        w = FindWindowA("ZNDRX", NULL);
        if (!w) Sleep(25);
    }
    if (!w) return 1;
    for (int i = 1; i < argc; i++) {
        char *p;
        DWORD delay = strtoul(argv[i], &p, 10);
        UINT msg = WM_CLOSE;
        WPARAM wp = 0;
        LPARAM lp = 0;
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
