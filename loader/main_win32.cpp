// zndrx.exe: finds its folders, opens the log, loads and hooks the game image, starts the
// machine and the window, and then becomes the game's thread by calling its entry point.
#include "audio/audio.h"
#include "disc/disc.h"
#include "import3do/import3do.h"
#include "setup/setup.h"
#include "shell/import3do_win32.h"
#include "shell/pad_win32.h"
#include "shell/setup_win32.h"
#include "loader/loader_win32.h"
#include "machine/machine_win32.h"
#include "base/texts.h"
#include "base/config.h"
#include "base/version.h"
#include "patch/patch.h"
#include "video/frame_hooks_win32.h"
#include "video/screenshot.h"
#include "shell/switches_win32.h"
#include "shell/window_win32.h"
#include "state/state_win32.h"
#include "replay/replay_win32.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "base/switches.h"

static char s_log_path[260], s_exe_path[260];

static void save_crash_bmp(void) {
    save_bmp("crash.bmp");
}

static void clear_picture(void) {
    memset(g_vga, 0, sizeof g_vga);
}

static void unknown_version_box(void) {
    char text[1024];
    long size;
    uint32_t crc;
    image_unknown(&size, &crc);
    snprintf(text, sizeof text, tr(S_UNSUPPORTED_BUILD), size, crc);
    MessageBoxW(NULL, W(text), W("ZNDRX"), MB_OK | MB_ICONERROR);
}

int main(int argc, char **argv) {
    // 1-3: lock, folders, log
    log_init();
    char exe[260];
    GetModuleFileNameA(NULL, exe, sizeof exe);
    paths_set(exe);
    snprintf(s_log_path, sizeof s_log_path, "%s\\zndrx.log", g_base_dir);
    snprintf(s_exe_path, sizeof s_exe_path, "%s\\ZANDORAX.EXE", g_game_dir);
    ini_path_init();
    int other = instance_claim(g_base_dir);
    if (other >= 0) return other;
    log_open(s_log_path);
    lg("ZNDRX loader %s in %s", zndrx_version(), g_base_dir);
    fault_seam_init();

    // 4: language, from the ini or the Windows UI language
    lang_init();

    // 5: command line, and the setup when asked for or when there is no finished installation
    int setup;
    const char *setup_src;
    args_parse(argc, argv, &setup, &setup_src);
    if (setup || setup_needed(g_base_dir, s_exe_path)) {
        int rc = setup_flow(setup_src);
        if (rc >= 0) return rc;
    }

    // 6: the official patches of the "patches" folder
    int patched = patches_apply(g_base_dir, g_game_dir);
    if (patched > 0) lg("%d patch(es) applied at start", patched);

    // 7-8: the game's folder becomes the current directory; its sound-card file is repaired
    SetCurrentDirectoryA(g_game_dir);
    resource_cfg_repair();

    // 9-11: clock, events, thunk page, interrupts enabled
    clock_init();
    game_clock_init();
    machine_wait_init();
    g_ready_evt = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (!thunks_init()) {
        lg("pagina thunk: VirtualAlloc fallita");
        return 1;
    }

    // 12-13: the game image and its imports
    int r = image_load(s_exe_path);
    if (r == IMG_UNKNOWN) unknown_version_box();
    if (r != IMG_OK) return 1;
    imports_arena_init(); // before the first thread other than this one starts (state_init's)
    machine_set_tick_var(V->tick_var); // the timer's injection guard goes on that page
    state_init(V->crc32);
    replay_init(V->crc32, user_args_buffer(), USER_ARGS_SIZE); // a replay gives the game its recorded words
    process_at_end(replay_end);
    static const ReplayStateFns replay_states = {state_take_here, state_pack_raw, state_load_here};
    replay_set_states(&replay_states);
    state_set_frame_fn(replay_frame_point); // recording and playing from a moment
    imports_resolve();
    image_release_file();

    // 14: the virtual CD drive
    const char *letter = switch_text(Sw::CDLETTER);
    if (letter && letter[0]) g_cd_letter = (char)(letter[0] & ~0x20);
    lg("virtual CD %c: -> %s", g_cd_letter, g_cd_dir);

    // 15: video hooks
    frame_hooks_install();

    // 16-19: the CD track table, the sound hooks, the audio thread, the CD hooks and menu_key
    cd_table_init();
    sound_hooks_install();
    audio_start();
    cd_hooks_install();
    hook(V->menu_key, h_menu_key, "menu_key");

    // 20: the music mode, and with it the synthesiser or the General MIDI thread
    music_init();

    // 21: the 3DO soundtrack import named by ZDRX_IMPORT3DO, run to its end on this thread
    if (const char *img3do = switch_text(Sw::IMPORT3DO)) {
        snprintf(g_3do_image, sizeof g_3do_image, "%s", img3do);
        import3do_thread(NULL);
    }

    // The boss-name exchange must hold from the game's first file access, before the window's
    // thread has loaded the settings.
    cfg_read_key("nomi_giapponesi");

    // 22: the opening logo films
    if (cfg_read_key("salta_loghi") && V->play_fmv) logo_skip();

    // 23-24: the fault handler, the window and the timer
    machine_set_crash_picture(save_crash_bmp);
    imports_exit_picture(save_bmp);
    machine_set_clear_picture(clear_picture);
    AddVectoredExceptionHandler(1, veh);
    SetUnhandledExceptionFilter(crash_filter);
    CloseHandle(CreateThread(NULL, 0, ui_thread, NULL, 0, NULL));
    HANDLE game = NULL, timer = CreateThread(NULL, 0, timer_thread, NULL, 0, NULL);
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &game, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    presentlist_thread("game", game); // the benchmarks' cpu line names both
    presentlist_thread("timer", timer);
    thread_name(L"zndrx game");

    // 25-26: the game
    void (*entry)(void) = (void (*)(void))(void *)(g_base + image_entry_rva());
    lg("salto all'entry point %p", (void *)entry);
    state_run_game(entry);
    lg("entry point ritornato");
    process_end(0); // the UI and timer threads are still running: end them with the process
}
