// The setup flow of the loader: the choice of the image or the installed folder, the status
// window with its progress bar, the worker thread that installs, and the outcome.
#include <objbase.h>
#include <shlobj.h>
#include <commdlg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "setup/setup.h"
#include "shell/setup_win32.h"
#include "fsys/fsys.h"
#include "import3do/import3do.h"
#include "shell/import3do_win32.h"
#include "base/crc32.h"
#include "base/log_win32.h"
#include "base/paths.h"
#include "base/text_win32.h"
#include "game/profiles.h"
#include "base/texts.h"

#include "patch/patch.h"
#include "base/switches.h"

// Runs the installation from the choice of a source to its outcome. setup_flow fills the one
// static job, from the command line or the dialogs, and run_worker hands it to a thread while the
// calling thread pumps messages for the status window. The worker copies the folder or works from
// the image, applies the patches, identifies the executable and leaves its result in the job,
// which setup_flow reads only after the worker has ended. Progress goes by message: the
// notification posts WM_APP, and the window procedure then fetches the text and the permille.
static HWND s_setup_wnd, s_setup_text; // the status window and its text
static SetupJob s_job;
// The permille that the bar was last invalidated for; WM_PAINT draws from it, not from the
// worker's current status.
static uint32_t s_shown_permille;

int setup_needed(const char *base, const char *exe) {
    return !fs_exists(exe) || setup_unfinished(base);
}

// Posts instead of sending, so the caller does not wait for the UI thread; without a status text
// there is nothing to update.
static void notify_window(void) {
    if (s_setup_text) PostMessageW(s_setup_wnd, WM_APP, 0, 0);
}

// ---- the worker

static int job_fail(SetupJob *job, int row, const char *arg) {
    // The translated row is itself the format, so a row passed here may hold at most one %s, which
    // arg fills.
    snprintf(job->error, sizeof job->error, tr(row), arg);
    return 0;
}

static int user_file(const char *name) {
    return _stricmp(name, "RESOURCE.CFG") == 0 || _stricmp(name, "HMISET.CFG") == 0;
}

// What one folder level hands to copy_entry through the listing's context pointer. All levels of a
// copy share counter and failed, so a failure deep in the tree also stops the levels above it.
struct CopyLevel {
    const char *src, *dst;
    int *counter;
    // 1 only at the root of the copied tree, the one level where existing user files are kept.
    int top;
    char *failed; // the first file that could not be copied, empty while none
};

static int copy_tree_level(const char *src, const char *dst, int *counter, int top, char *failed);

static void copy_entry(const char *name, int is_folder, void *ctx) {
    const CopyLevel *c = (const CopyLevel *)ctx;
    char from[600], to[600];
    snprintf(from, sizeof from, "%s\\%s", c->src, name);
    snprintf(to, sizeof to, "%s\\%s", c->dst, name);
    // The callback returns nothing and cannot end the listing, so after the first failure the
    // remaining entries are passed over here.
    if (c->failed[0]) return;
    if (is_folder) {
        if (!copy_tree_level(from, to, c->counter, 0, c->failed)) snprintf(c->failed, 600, "%s", to);
        return;
    }
    // The user's sound and game settings of an earlier installation stay.
    if (!(c->top && user_file(name) && fs_exists(to)) && !fs_copy_file(from, to, &k_setup_write))
        snprintf(c->failed, 600, "%s", to);
    // Kept user files count too, folders do not; with 120 files the status is set at 50 and at
    // 100.
    ++*c->counter;
    if (*c->counter % 50 == 0) setup_status(tr(S_COPYING_FILES), *c->counter);
}

static int copy_tree_level(const char *src, const char *dst, int *counter, int top, char *failed) {
    if (fs_kind(src) != FS_FOLDER) return 0;
    fs_make_folders(dst);
    CopyLevel c = {src, dst, counter, top, failed};
    return fs_list_all(src, copy_entry, &c);
}

int copy_tree(const char *src, const char *dst, int *counter, char *failed) {
    failed[0] = 0;
    // The listing can succeed although a copy failed, because copy_entry only records the failure;
    // success therefore also needs an empty failed. A 0 with failed empty means that src itself
    // could not be listed.
    return copy_tree_level(src, dst, counter, 1, failed) && !failed[0];
}

// Looks the executable up by the size and CRC of the whole file. It runs after patches_apply, so
// it judges the file as the patches left it.
static void identify(SetupJob *job, const char *exe) {
    size_t n = 0;
    uint8_t *data = fs_read_all(exe, 64u << 20, &n);
    if (!data) {
        job_fail(job, S_NOT_ZANDORAX_CD, "ZANDORAX.EXE");
        return;
    }
    uint32_t crc = n ? crc32_buf(data, n) : 0;
    free(data);
    const GameProfile *p = profile_find((uint32_t)n, crc);
    if (!p) {
        // This row takes a size and a CRC, which the single string argument of job_fail cannot
        // carry.
        snprintf(job->error, sizeof job->error, tr(S_UNSUPPORTED_BUILD), (long)n, (unsigned)crc);
        return;
    }
    snprintf(job->version, sizeof job->version, "%s", p->version_name);
    job->ok = 1;
}

static void worker_body(SetupJob *job) {
    char game[SETUP_PATH_MAX + 8], exe[SETUP_PATH_MAX + 24];
    snprintf(game, sizeof game, "%s\\game", job->base);
    snprintf(exe, sizeof exe, "%s\\ZANDORAX.EXE", game);
    // Set to 1 by identify as the last step, so a failure on the way leaves the job failed.
    job->ok = 0;
    if (job->folder[0]) {
        int counter = 0;
        char failed[600];
        // Marked before the first file is copied: if the copy is cut short, setup_needed answers 1
        // at the next start. setup_flow takes the mark away once the job is ok.
        if (!setup_mark_unfinished(job->base, 1, failed, sizeof failed)) {
            job_fail(job, S_CANNOT_WRITE, failed);
            return;
        }
        if (!copy_tree(job->folder, game, &counter, failed)) {
            job_fail(job, failed[0] ? S_CANNOT_WRITE : S_CANNOT_OPEN, failed[0] ? failed : job->folder);
            return;
        }
        if (!write_defaults(game, failed, sizeof failed)) {
            job_fail(job, S_CANNOT_WRITE, failed);
            return;
        }
        if (job->image[0]) {
            if (!setup_from_image(job, 0)) return;
        } else {
            // A folder without an image gets an empty ZANDORAX.1 and a disc list with one data
            // line and no audio tracks. p holds the path being written, and moves on only after a
            // success, so the error names the right file.
            char p[SETUP_PATH_MAX + 32];
            snprintf(p, sizeof p, "%s\\cd\\ZANDORAX.1", job->base);
            int ok = fs_write_file(p, "", 0, &k_setup_write);
            if (ok) snprintf(p, sizeof p, "%s\\audio\\disc.txt", job->base);
            if (ok) ok = fs_write_file(p, "data 5559\n", 10, &k_setup_write);
            if (!ok) {
                job_fail(job, S_CANNOT_WRITE, p);
                return;
            }
        }
        fs_flush_folder(game);
    } else if (!setup_from_image(job, 1)) {
        return;
    }
    setup_status("%s", tr(S_APPLYING_PATCHES));
    job->patches = patches_apply(job->base, game);
    identify(job, exe);
}

DWORD WINAPI setup_worker(LPVOID arg) {
    SetupJob *job = (SetupJob *)arg;
    worker_body(job);
    if (s_setup_wnd) PostMessageW(s_setup_wnd, WM_APP + 1, 0, 0);
    return 0;
}

// ---- choosing the source

static void take_first(const char *name, void *ctx) {
    std::string *first = (std::string *)ctx;
    // Later names are ignored, so the order of the listing decides which image is taken.
    if (first->empty()) *first = name;
}

int find_image_in(const char *folder, char *result) {
    // The order is the preference: with both a .cue and a .bin in the folder, the .cue is taken.
    static const char *const exts[] = {".cue", ".mds", ".ccd", ".nrg", ".iso",
                                       ".bin", ".img", ".mdf", nullptr};
    std::string first;
    if (!fs_list_ext(folder, exts, take_first, &first)) return 0;
    snprintf(result, SETUP_PATH_MAX, "%s\\%s", folder, first.c_str());
    return 1;
}

// Text that does not fit or convert gives an empty string, which both pickers report as 0, the
// same as a cancelled dialog.
static void to_ansi(const wchar_t *w, char *out, size_t n) {
    if (!WideCharToMultiByte(CP_ACP, 0, w, -1, out, (int)n, NULL, NULL)) out[0] = 0;
}

int pick_image(char *result) {
    static const wchar_t pats[] = L"*.cue;*.mds;*.ccd;*.nrg;*.iso;*.bin;*.img;*.mdf";
    wchar_t filter[512], title[256], path[SETUP_PATH_MAX] = L"";
    // The filter is a row of zero-terminated strings closed by an empty one. swprintf does not
    // count the terminator, so each + 1 steps over it: the 47 characters of pats move n by 48.
    int n = swprintf(filter, 256, L"%ls (%ls)", W(tr(S_DISC_IMAGES)), pats) + 1;
    n += swprintf(filter + n, 256, L"%ls", pats) + 1;
    n += swprintf(filter + n, 128, L"%ls (*.*)", W(tr(S_ALL_FILES))) + 1;
    n += swprintf(filter + n, 16, L"*.*") + 1;
    filter[n] = 0;
    wcsncpy(title, W(tr(S_CHOOSE_CD_IMAGE)), 255);
    // wcsncpy writes no terminator when the text fills the whole count.
    title[255] = 0;
    OPENFILENAMEW o = {};
    o.lStructSize = sizeof o;
    o.lpstrFilter = filter;
    o.lpstrFile = path;
    o.nMaxFile = SETUP_PATH_MAX;
    o.lpstrTitle = title;
    o.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&o)) return 0;
    to_ansi(path, result, SETUP_PATH_MAX);
    return result[0] != 0;
}

static int ask(int row, UINT icon_buttons) {
    return MessageBoxW(NULL, W(tr(row)), W(tr(S_SETUP_TITLE)), icon_buttons);
}

static int pick_folder(char *result) {
    wchar_t title[512];
    wcsncpy(title, W(tr(S_CHOOSE_GAME_FOLDER)), 511);
    title[511] = 0;
    BROWSEINFOW bi = {};
    bi.lpszTitle = title;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST id = SHBrowseForFolderW(&bi);
    if (!id) return 0;
    wchar_t path[MAX_PATH];
    int ok = SHGetPathFromIDListW(id, path);
    // The item list belongs to the caller; it is freed before ok is tested, so both outcomes
    // release it.
    CoTaskMemFree(id);
    if (!ok) return 0;
    to_ansi(path, result, SETUP_PATH_MAX);
    return result[0] != 0;
}

// The dialogs of a setup without a source on the command line; 0 when the user cancelled.
static int choose(SetupJob *job) {
    if (ask(S_SETUP_INTRO, MB_ICONINFORMATION | MB_OKCANCEL) != IDOK) return 0;
    char dos[SETUP_PATH_MAX + 16];
    snprintf(dos, sizeof dos, "%s\\disc\\DOS", job->base);
    if (find_image_in(dos, job->image)) {
        lg("setup: image found in disc\\DOS");
        return 1;
    }
    if (pick_image(job->image)) return 1;
    job->image[0] = 0;
    if (ask(S_USE_INSTALLED_FOLDER, MB_ICONQUESTION | MB_YESNO) != IDYES) return 0;
    if (!pick_folder(job->folder)) return 0;
    // Cancelling this dialog does not cancel the setup: the folder alone is enough, and
    // worker_body then writes the data-only disc list.
    if (ask(S_ALSO_CHOOSE_CD_IMAGE, MB_ICONQUESTION | MB_YESNO) == IDYES && !pick_image(job->image))
        job->image[0] = 0;
    return 1;
}

// ---- the status window

constexpr int BAR_X = 16;
constexpr int BAR_Y = 68;
constexpr int BAR_W = 420;
constexpr int BAR_H = 10;

static LRESULT CALLBACK setup_wndproc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_APP: {
        char text[512];
        uint32_t permille = 0;
        setup_status_get(text, sizeof text, &permille);
        if (s_setup_text) SetWindowTextW(s_setup_text, W(text));
        if (permille != s_shown_permille) {
            s_shown_permille = permille;
            RECT r = {BAR_X, BAR_Y, BAR_X + BAR_W, BAR_Y + BAR_H};
            // Erasing is not needed, as WM_PAINT covers the whole bar with frame, fill and rest;
            // this avoids flicker.
            InvalidateRect(w, &r, FALSE);
        }
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r = {BAR_X, BAR_Y, BAR_X + BAR_W, BAR_Y + BAR_H};
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        RECT in = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        RECT fill = in;
        // The inside is 418 pixels wide, so 500 permille fills 209 of them, from x 17 up to 226.
        fill.right = in.left + (LONG)((in.right - in.left) * s_shown_permille / 1000);
        FillRect(dc, &fill, GetSysColorBrush(COLOR_HIGHLIGHT));
        RECT rest = in;
        rest.left = fill.right;
        FillRect(dc, &rest, GetSysColorBrush(COLOR_WINDOW));
        EndPaint(w, &ps);
        return 0;
    }
    case WM_CLOSE:
        return 0; // the window cannot be closed while the setup works
    }
    return DefWindowProcW(w, msg, wp, lp);
}

static void window_open(void) {
    HINSTANCE inst = GetModuleHandleW(NULL);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = setup_wndproc;
    wc.hInstance = inst;
    wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_WAIT);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"ZNDRXSetup";
    RegisterClassW(&wc);
    s_shown_permille = 0;
    s_setup_wnd = CreateWindowExW(0, L"ZNDRXSetup", W(tr(S_SETUP_TITLE)), WS_CAPTION | WS_VISIBLE,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 460, 120, NULL, NULL, inst, NULL);
    // A missing window is no failure: the installation goes on without a display, and the users of
    // both handles test them.
    if (!s_setup_wnd) return;
    s_setup_text = CreateWindowExW(0, L"STATIC", W(tr(S_READING_DISC_IMAGE)), WS_CHILD | WS_VISIBLE, 16, 24,
                                   420, 40, s_setup_wnd, NULL, inst, NULL);
    if (s_setup_text) SendMessageW(s_setup_text, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), TRUE);
}

static void run_worker(SetupJob *job) {
    // Opened before the thread starts, because the worker reads these handles, and on this thread,
    // because a window's messages reach only the thread that created it.
    window_open();
    HANDLE th = CreateThread(NULL, 0, setup_worker, job, 0, NULL);
    if (!th) {
        // Without a thread the work is done here; no messages are dispatched meanwhile, so the
        // window does not follow the progress.
        setup_worker(job);
    } else {
        for (;;) {
            MSG m;
            // The queue is emptied before each wait, since messages already seen do not wake
            // MsgWaitForMultipleObjects again. Only the ended thread gives WAIT_OBJECT_0; input or
            // the 50 ms timeout goes round once more.
            while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
            if (MsgWaitForMultipleObjects(1, &th, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) break;
        }
        CloseHandle(th);
    }
    if (s_setup_wnd) DestroyWindow(s_setup_wnd);
    s_setup_wnd = NULL;
    s_setup_text = NULL;
}

int setup_flow(const char *src) {
    SetupJob *job = &s_job;
    memset(job, 0, sizeof *job);
    snprintf(job->base, sizeof job->base, "%s", g_base_dir);
    // While it exists (the dialogs and the work), a second start in this folder says that the
    // setup runs; the process ends soon after a setup that is not completed.
    char busy_name[64];
    setup_folder_object(job->base, "setup", busy_name, sizeof busy_name);
    HANDLE busy = CreateEventA(NULL, TRUE, FALSE, busy_name);
    const int quiet = switch_on(Sw::SETUP_QUIET);
    // Must come before choose: the folder dialog's new style needs COM in a single-threaded
    // apartment on this thread.
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    if (src) {
        if (fs_kind(src) == FS_FOLDER) {
            snprintf(job->folder, sizeof job->folder, "%s", src);
            // Read only with a folder as the source; a src that is not a folder is taken as the
            // image itself.
            const char *img = switch_text(Sw::SETUP_IMAGE);
            if (img) snprintf(job->image, sizeof job->image, "%s", img);
        } else {
            snprintf(job->image, sizeof job->image, "%s", src);
        }
    } else if (!choose(job)) {
        return 1;
    }
    lg("setup: base %s, image '%s', folder '%s'", job->base, job->image, job->folder);

    g_setup_notify = notify_window;
    run_worker(job);
    g_setup_notify = NULL;
    if (busy) CloseHandle(busy);

    if (!job->ok) {
        char text[800];
        snprintf(text, sizeof text, tr(S_SETUP_FAILED), job->error);
        lg("setup FAILED: %s", job->error);
        if (!quiet) MessageBoxW(NULL, W(text), W(tr(S_SETUP_TITLE)), MB_OK | MB_ICONERROR);
        return 1;
    }
    setup_mark_unfinished(job->base, 0, nullptr, 0);
    char text[800];
    snprintf(text, sizeof text, tr(job->audio_tracks > 0 ? S_SETUP_COMPLETE : S_SETUP_COMPLETE_NO_MUSIC),
             job->version);
    lg("setup OK: %s, %d audio tracks", job->version, job->audio_tracks);
    // The 3DO soundtrack, when its disc waits in "disc\3DO" and it was not imported before.
    char dir3do[SETUP_PATH_MAX + 16];
    snprintf(dir3do, sizeof dir3do, "%s\\disc\\3DO", job->base);
    // Called as a plain function on this thread, so the completion message appears only after the
    // import returns.
    if (!music3do_present() && find_image_in(dir3do, g_3do_image)) import3do_thread(NULL);
    if (!quiet) MessageBoxW(NULL, W(text), W(tr(S_SETUP_TITLE)), MB_OK | MB_ICONINFORMATION);
    if (switch_on(Sw::SETUP_ONLY)) return 0;
    return -1;
}
