/* Test helper: talks to the loader's window from outside, as a user's clicks and keys would.
   winmsg FOLDER STEP [STEP ...] waits for the window of class "ZNDRX" of a program started from
   FOLDER (a Windows path), then runs the steps in order:
     DELAY_MS                      wait, then post a close message
     DELAY_MS:MSG:WPARAM:LPARAM    wait, then post that message (hexadecimal numbers)
     DELAY_MS:size:WIDTH:HEIGHT    wait, then give the window that outer size (decimal pixels)
     DELAY_MS:shift:VK:LPARAM      wait, then post WM_KEYDOWN of that key with Shift held in the
                                   window thread's key state (as a user's Shift would be), and
                                   release Shift 200 ms later
     DELAY_MS:drop:PATH            wait, then post WM_DROPFILES of that one file (a Windows path)
   Prints "post <tick count>" for each message posted. */
#include <windows.h>
#include <shlobj.h>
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

/* Shift down in the key state the window's thread reads (its input attached to ours), the key
   posted, Shift up again once the window has had time to take the message. */
static void shift_key(HWND w, WPARAM vk, LPARAM lp) {
    DWORD self = GetCurrentThreadId(), them = GetWindowThreadProcessId(w, NULL);
    BYTE keys[256];
    AttachThreadInput(self, them, TRUE);
    GetKeyboardState(keys);
    keys[VK_SHIFT] = keys[VK_LSHIFT] = 0x80;
    SetKeyboardState(keys);
    PostMessageA(w, WM_KEYDOWN, vk, lp);
    printf("post %lu\n", (unsigned long)GetTickCount());
    fflush(stdout);
    Sleep(200);
    keys[VK_SHIFT] = keys[VK_LSHIFT] = 0;
    SetKeyboardState(keys);
    AttachThreadInput(self, them, FALSE);
}

/* A drop as the shell makes one: a DROPFILES block with the path (wide, doubly ended) in memory
   the window's process can read, handed over as the HDROP. */
static void drop_file(HWND w, const char *path) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    HANDLE proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
    WCHAR wide[MAX_PATH];
    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
    size_t size = sizeof(DROPFILES) + (size_t)(n + 1) * sizeof(WCHAR);
    BYTE *block = (BYTE *)calloc(1, size);
    DROPFILES *df = (DROPFILES *)block;
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    memcpy(block + sizeof(DROPFILES), wide, (size_t)n * sizeof(WCHAR));
    void *there = proc ? VirtualAllocEx(proc, NULL, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE) : NULL;
    if (there && WriteProcessMemory(proc, there, block, size, NULL)) {
        PostMessageA(w, WM_DROPFILES, (WPARAM)there, 0);
        printf("post %lu\n", (unsigned long)GetTickCount());
        fflush(stdout);
    }
    free(block);
    if (proc) CloseHandle(proc);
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
        if (strncmp(p, ":shift:", 7) == 0) {
            WPARAM vk = (WPARAM)strtoul(p + 7, &p, 16);
            LPARAM key_lp = *p == ':' ? (LPARAM)strtoul(p + 1, &p, 16) : 0;
            Sleep(delay);
            shift_key(w, vk, key_lp);
            continue;
        }
        if (strncmp(p, ":drop:", 6) == 0) {
            Sleep(delay);
            drop_file(w, p + 6);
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
