/* Test helper: answers the setup's dialogs as a user would, one after another.
   setupkeys FOLDER SECONDS ANSWER...  For each answer it waits for the next dialog (class
   "#32770": message box, file or folder chooser) of a program started from FOLDER, prints
   "dialog <caption>|<texts>" and then presses a key on it: "esc" (Escape), "enter" (Return),
   or a button by command: "ok", "cancel", "yes", "no". Exit code 0 when every answer found its
   dialog in time, 1 otherwise. */
#include <windows.h>
#include "window_owner.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HWND found, last;
static const char *folder;

static BOOL CALLBACK find_dialog(HWND w, LPARAM lp) {
    char cls[64];
    (void)lp;
    if (w != last && IsWindowVisible(w) && GetClassNameA(w, cls, sizeof cls) && strcmp(cls, "#32770") == 0 &&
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
    printf("%s", buf);
}

static BOOL CALLBACK print_static(HWND w, LPARAM lp) {
    char cls[64];
    wchar_t text[2048];
    (void)lp;
    if (GetClassNameA(w, cls, sizeof cls) && _stricmp(cls, "Static") == 0 && GetWindowTextW(w, text, 2048) > 0) {
        printf("|");
        print_utf8(text);
    }
    return TRUE;
}

static void press(HWND w, const char *answer) {
    if (strcmp(answer, "esc") == 0 || strcmp(answer, "enter") == 0) {
        WPARAM vk = answer[0] == 'e' && answer[1] == 's' ? VK_ESCAPE : VK_RETURN;
        HWND focus = GetDlgItem(w, IDOK) ? GetDlgItem(w, IDOK) : w;
        PostMessageW(focus, WM_KEYDOWN, vk, 1);
        PostMessageW(focus, WM_KEYUP, vk, 0xC0000001);
        return;
    }
    int id = strcmp(answer, "ok") == 0 ? IDOK : strcmp(answer, "yes") == 0 ? IDYES : strcmp(answer, "no") == 0 ? IDNO : IDCANCEL;
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(w, id));
}

int main(int argc, char **argv) {
    if (argc < 4) return 2;
    folder = argv[1];
    DWORD end = GetTickCount() + (DWORD)atoi(argv[2]) * 1000;
    for (int i = 3; i < argc; i++) {
        found = NULL;
        while (!found && GetTickCount() < end) {
            EnumWindows(find_dialog, 0);
            if (!found) Sleep(50);
        }
        if (!found) return 1;
        Sleep(300); /* let the dialog finish painting its controls */
        wchar_t cap[512];
        GetWindowTextW(found, cap, 512);
        printf("dialog ");
        print_utf8(cap);
        EnumChildWindows(found, print_static, 0);
        printf("\n");
        fflush(stdout);
        press(found, argv[i]);
        last = found;
        for (int k = 0; k < 100 && IsWindow(found) && IsWindowVisible(found); k++) Sleep(20);
    }
    return 0;
}
