// The 3DO import's Windows side, the shell's: the options menu's start, the thread procedure
// the setup, the start-up and the menu run, and the window message that carries each new
// status line into the menu's message line.
#pragma once
#include <windows.h>
#include <stdint.h>

// Posted to the main window after each new status line of the import.
constexpr UINT IMPORT3DO_MSG = WM_APP + 3;

// From the options menu, on the UI thread: does nothing and returns the busy flag (1) while an
// import runs or another start's dialog is open; else takes the image from "disc\3DO" beside the
// loader or asks for one with the setup's open-file dialog (leaving full screen first; 0 when the
// user cancels), puts "0 of 37" into the menu's line and starts import3do_thread. Returns the
// thread's handle, which the caller closes.
uintptr_t import3do_start(void);
// The import of g_3do_image into the loader's folder; run directly by the setup and the start-up,
// on its own thread from the menu. Always 0.
DWORD WINAPI import3do_thread(LPVOID unused);
// music3do_present_at for the loader's folder.
int music3do_present(void);
// On the UI thread, when the import told the window: the status line into the menu's message line,
// and the menu rebuilt and redrawn when it is open.
void import3do_menu_update(void);
