// Small pieces of the start-up sequence: the command line, the repair of the game's sound-card
// configuration file, the file layer's fault seam and the one instance per loader folder.
#include "loader/loader_win32.h"
#include "replay/replay_win32.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/config.h"
#include "base/switches.h"
#include "base/text_win32.h"
#include "base/texts.h"
#include "fsys/fsys.h"
#include "setup/setup.h"

// The game's arguments, written once by args_parse at start-up.
static char s_user_args[USER_ARGS_SIZE];

const char *user_args(void) {
    return s_user_args;
}

char *user_args_buffer(void) {
    return s_user_args;
}

// How long a second start waits for the first process of its folder to end (a restart's new
// process starts while the old one ends) before it counts as a second instance.
static constexpr DWORD k_instance_wait_ms = 1500;

int args_parse(int argc, char **argv, int *setup, const char **setup_src) {
    *setup = 0;
    *setup_src = NULL;
    s_user_args[0] = 0;
    size_t len = 0;
    for (int i = 1; i < argc; i++) {
        if (_stricmp(argv[i], "--setup") == 0) {
            *setup = 1;
            if (i + 1 < argc && argv[i + 1][0] != '-') *setup_src = argv[++i];
            continue;
        }
        if (replay_arg(argv[i], i + 1 < argc ? argv[i + 1] : NULL)) {
            i++;
            continue;
        }
        for (const char *p = argv[i]; *p && len < sizeof s_user_args - 1; p++) s_user_args[len++] = *p;
        if (len < sizeof s_user_args - 1) s_user_args[len++] = ' ';
        s_user_args[len] = 0;
    }
    return 1;
}

// The game reads its sound card from RESOURCE.CFG; make sure one is configured there (our own
// mixer replaces the game's drivers, but the game must believe a card exists). A missing file, or
// one too short to hold the card (a write cut short by an older loader), is made from DEFAULT.CFG;
// the file is replaced whole through a temporary name, so a kill leaves the old or the new one.
void resource_cfg_repair(void) {
    static const uint8_t card[10] = {0x04, 0xDC, 0x00, 0x07, 0x01, 0x04, 0xDC, 0x00, 0x07, 0x01};
    static constexpr FsWriteOpts k_cfg_write = {".part", 0, 1};
    static constexpr size_t k_cfg_max = 1u << 20;
    const int exists = fs_kind("RESOURCE.CFG") == FS_FILE;
    size_t n = 0, had = 0;
    uint8_t *b = exists ? fs_read_all("RESOURCE.CFG", k_cfg_max, &had) : nullptr;
    const int cut = exists && (!b || had < 11);
    if (cut) free(b), b = nullptr;
    if (b)
        n = had;
    else
        b = fs_read_all("DEFAULT.CFG", k_cfg_max, &n);
    if (!b || n < 11) {
        free(b);
        lg("RESOURCE.CFG/DEFAULT.CFG missing or too short");
        return;
    }
    int zero = 1;
    for (int i = 1; i <= 10; i++)
        if (b[i]) zero = 0;
    if (exists && !cut && !zero) {
        free(b);
        return;
    }
    if (zero) memcpy(b + 1, card, 10);
    int ok = fs_write_file("RESOURCE.CFG", b, n, &k_cfg_write);
    free(b);
    if (!ok)
        lg("RESOURCE.CFG: cannot write it");
    else if (cut)
        lg("RESOURCE.CFG: %u bytes, too short: made again from DEFAULT.CFG", (unsigned)had);
    else
        lg("RESOURCE.CFG: sound card set (was %s)", exists ? "none" : "missing");
}

// The file layer's fault seam, for tests: ZDRX_FSFAULT=N makes the Nth write step (a file created,
// bytes written, a flush, a rename) fail, ZDRX_FSFAULT=N,end ends the process just before it.
void fault_seam_init(void) {
    const char *s = switch_text(Sw::FSFAULT);
    if (!s || !*s) return;
    char *end = nullptr;
    long n = strtol(s, &end, 10);
    int ends = end && strcmp(end, ",end") == 0;
    if (n <= 0 || (end && *end && !ends)) {
        lg("ZDRX_FSFAULT=%s: not N or N,end, ignored", s);
        return;
    }
    fs_fault_set(n, ends);
    lg("fsys: write step %ld %s", n, ends ? "ends the process" : "fails");
}

// ---- one instance per loader folder

namespace {

// The window of another loader process in this folder (its setup window when it has one).
struct OtherWindow {
    const char *base;
    HWND found;
    int setup;
};

// 1 when the window's process is a zndrx.exe of the folder base.
int same_folder(HWND w, const char *base) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (!pid || pid == GetCurrentProcessId()) return 0;
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return 0;
    char exe[MAX_PATH + 1];
    DWORD n = sizeof exe;
    int ok = QueryFullProcessImageNameA(p, 0, exe, &n) != 0;
    CloseHandle(p);
    char *slash = ok ? strrchr(exe, '\\') : nullptr;
    if (!slash) return 0;
    *slash = 0;
    return _stricmp(exe, base) == 0;
}

BOOL CALLBACK find_other(HWND w, LPARAM arg) {
    OtherWindow *o = (OtherWindow *)arg;
    char cls[32];
    if (!GetClassNameA(w, cls, sizeof cls)) return TRUE;
    int setup = strcmp(cls, "ZNDRXSetup") == 0;
    if (!setup && strcmp(cls, "ZNDRX") != 0) return TRUE;
    if (!same_folder(w, o->base)) return TRUE;
    o->found = w;
    o->setup = setup;
    return !setup; // the setup window wins over the game's
}

} // namespace

int instance_claim(const char *base) {
    char name[64], setup[64];
    setup_folder_object(base, "instance", name, sizeof name);
    HANDLE m = CreateMutexA(NULL, TRUE, name);
    if (!m) return -1; // no mutex to share: go on as before
    if (GetLastError() != ERROR_ALREADY_EXISTS) return -1;
    // Another process holds it; a restart's old process lets go as it ends.
    DWORD w = WaitForSingleObject(m, k_instance_wait_ms);
    if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED) return -1;
    OtherWindow o = {base, NULL, 0};
    EnumWindows(find_other, (LPARAM)&o);
    if (o.found) {
        if (IsIconic(o.found)) ShowWindow(o.found, SW_RESTORE);
        SetForegroundWindow(o.found);
    }
    setup_folder_object(base, "setup", setup, sizeof setup);
    HANDLE busy = OpenEventA(SYNCHRONIZE, FALSE, setup);
    if (busy) {
        CloseHandle(busy);
        lang_init();
        printf("%s\n", tr(S_SETUP_RUNS_ELSEWHERE)); // the console, when there is one
        fflush(stdout);
        if (!switch_on(Sw::SETUP_QUIET))
            MessageBoxW(NULL, W(tr(S_SETUP_RUNS_ELSEWHERE)), W(tr(S_SETUP_TITLE)),
                        MB_OK | MB_ICONINFORMATION);
    }
    return 0;
}
