// The picture the game hands to its video routines, and the state shared with the window.
#include "loader/shared.h"

uint8_t g_vga[64000];
volatile LONG g_ready_seq;
volatile LONG g_close_req, g_restart_req, g_menu_open;
HWND g_hwnd;
