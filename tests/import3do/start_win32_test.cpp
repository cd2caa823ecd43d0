// The options menu's start of the 3DO import in the loader itself: one import at a time, whether
// the first is still running or still waiting in its open-file dialog; a cancelled dialog leaves
// nothing busy; the outcome reaches the menu's line and its music choice.
#include "import3do/import3do.h"
#include "base/paths.h"
#include <windows.h>
#include "tests/common/logstub.h"
#include "base/config.h"
#include "shell/menu.h"
#include "shell/menu_private.h"
#include "shell/import3do_win32.h"
#include "shell/window_win32.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string FX = FX3DO;

struct StartTest : ::testing::Test {
    std::string base;
    void SetUp() override {
        base = FX + "\\out-start-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::error_code ec;
        fs::remove_all(base, ec);
        fs::create_directories(base, ec);
        snprintf(g_base_dir, sizeof g_base_dir, "%s", base.c_str());
        log_clear();
        g_hwnd = NULL;
        menu_force_open(0);
        menu_set_message("");
        g_lang = 1;
        g_3do_busy = 0;
    }
    void place(const char *disc) {
        fs::create_directories(base + "\\disc\\3DO");
        fs::copy_file(FX + "\\" + disc, base + "\\disc\\3DO\\" + disc);
    }
    size_t pieces() {
        std::error_code ec;
        size_t n = 0;
        for (auto &e : fs::directory_iterator(base + "\\music\\3do", ec)) n += e.path().extension() == ".wav";
        return n;
    }
};

size_t count(const std::string &s, const std::string &what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
    return n;
}

TEST_F(StartTest, TwoStartsRunOneImport) {
    place("full.iso");
    uintptr_t first = import3do_start();
    uintptr_t second = import3do_start(); // the first is still reading its pieces
    ASSERT_GT(first, 1u);
    EXPECT_STREQ(menu_message(), "3DO import: 0 of 37 tracks...");
    EXPECT_EQ(second, 1u);
    ASSERT_EQ(WaitForSingleObject((HANDLE)first, 60000), WAIT_OBJECT_0);
    CloseHandle((HANDLE)first);
    EXPECT_EQ(g_3do_busy.load(), 0);
    EXPECT_EQ(pieces(), 37u);
    std::string image = base + "\\disc\\3DO\\full.iso";
    EXPECT_STREQ(g_3do_image, image.c_str());
    Sleep(200); // a second thread, had one started, would have logged its end by now
    EXPECT_EQ(count(log_text(), "3DO import: 37 of 37 files from " + image + "\n"), 1u) << log_text();

    // once the import ended, the next start runs again
    uintptr_t again = import3do_start();
    ASSERT_GT(again, 1u);
    ASSERT_EQ(WaitForSingleObject((HANDLE)again, 60000), WAIT_OBJECT_0);
    CloseHandle((HANDLE)again);
    EXPECT_EQ(count(log_text(), "3DO import: 37 of 37 files from "), 2u);
}

TEST_F(StartTest, StartWhileAnImportRunsAnswersBusy) {
    place("full.iso");
    g_3do_busy = 1; // the import of an earlier start still runs
    menu_set_message("3DO import: 12 of 37 tracks... quenta_fast");
    EXPECT_EQ(import3do_start(), 1u);
    EXPECT_STREQ(menu_message(), "3DO import: 12 of 37 tracks... quenta_fast");
    Sleep(200);
    EXPECT_EQ(pieces(), 0u);
    EXPECT_EQ(g_3do_busy.load(), 1);
}

// import3do_start on a thread of its own, as the dialog it may open blocks the caller.
struct Starter {
    HANDLE thread;
    DWORD tid;
    uintptr_t result;
};

DWORD WINAPI starter_thread(LPVOID arg) {
    ((Starter *)arg)->result = import3do_start();
    return 0;
}

void begin(Starter *s) {
    s->result = 99;
    s->thread = CreateThread(NULL, 0, starter_thread, s, 0, &s->tid);
}

BOOL CALLBACK dialog_of(HWND w, LPARAM lp) {
    char cls[16];
    if (IsWindowVisible(w) && GetClassNameA(w, cls, sizeof cls) && !strcmp(cls, "#32770")) {
        *(HWND *)lp = w;
        return FALSE;
    }
    return TRUE;
}

// The open-file dialog of that start, waited for up to `ms`; none when it never opened.
HWND dialog(const Starter &s, int ms) {
    HWND found = NULL;
    for (int waited = 0; waited < ms && !found; waited += 20) {
        EnumThreadWindows(s.tid, dialog_of, (LPARAM)&found);
        if (!found) Sleep(20);
    }
    return found;
}

TEST_F(StartTest, StartWhileTheFirstStartsDialogIsOpenAnswersBusyAndCancelFreesIt) {
    // no image in "disc\3DO": the first start asks with the open-file dialog
    menu_set_message("before");
    Starter first, second;
    begin(&first);
    HWND d1 = dialog(first, 30000);
    ASSERT_NE(d1, (HWND)NULL) << "no open-file dialog";
    begin(&second); // the menu's second press while the dialog is up
    bool answered = WaitForSingleObject(second.thread, 5000) == WAIT_OBJECT_0;
    if (HWND d2 = dialog(second, 1)) PostMessageA(d2, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(answered) << "the second start opened a dialog of its own";
    WaitForSingleObject(second.thread, 30000);
    EXPECT_EQ(second.result, 1u);
    EXPECT_STREQ(menu_message(), "before");
    PostMessageA(d1, WM_COMMAND, IDCANCEL, 0);
    ASSERT_EQ(WaitForSingleObject(first.thread, 30000), WAIT_OBJECT_0);
    CloseHandle(first.thread);
    CloseHandle(second.thread);
    EXPECT_EQ(first.result, 0u);
    EXPECT_EQ(g_3do_busy.load(), 0);
    EXPECT_STREQ(menu_message(), "before");
    EXPECT_EQ(count(log_text(), "3DO import:"), 0u) << log_text();
}

TEST_F(StartTest, OutcomeReachesTheOpenMenuAndItsMusicChoice) {
    place("full.iso");
    g_menu_host = {};
    g_menu_host.music3do_present = music3do_present;
    g_menu_tab = TAB_AUDIO;
    g_menu_sel = 0;
    g_music_mode = 3;
    menu_force_open(1);
    menu_build();
    EXPECT_STREQ(g_items[0].names[g_music_sel], "3DO (import first)");
    uintptr_t h = import3do_start();
    ASSERT_GT(h, 1u);
    ASSERT_EQ(WaitForSingleObject((HANDLE)h, 60000), WAIT_OBJECT_0);
    CloseHandle((HANDLE)h);
    import3do_menu_update(); // the window's message after the last status line
    EXPECT_STREQ(menu_message(), "3DO soundtrack imported: choose 3DO in Music and restart");
    EXPECT_STREQ(g_items[0].names[g_music_sel], "3DO");
    menu_force_open(0);
    g_menu_host = {};
}

} // namespace
