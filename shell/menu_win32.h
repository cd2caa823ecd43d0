// The options menu's Windows side.
#pragma once

// Fills g_menu_host: full screen, saving, restart, quit, the game's key table, the shell, the
// 3DO import.
void menu_host_init(void);
// Starts a new instance of the loader with the same command line, in its own folder.
void restart_spawn(void);
