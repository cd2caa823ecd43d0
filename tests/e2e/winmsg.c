/* Test helper: closes the loader's window from outside, as a user's clicks would.
   winmsg DELAY_MS [DELAY_MS ...]: waits for the window of class "ZNDRX", then after each delay
   (counted from the previous post) posts it a close message. Prints the tick count of each post. */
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
        Sleep((DWORD)atoi(argv[i]));
        PostMessageA(w, WM_CLOSE, 0, 0);
        printf("close %lu\n", (unsigned long)GetTickCount());
        fflush(stdout);
    }
    return 0;
}
