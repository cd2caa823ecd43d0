// The options menu's Windows side.
#pragma once

// Fills g_menu_host: full screen, saving, restart, quit, the game's key table, the shell, the
// 3DO import, the artwork, the hold; makes the menu the high-resolution menu's source.
void menu_host_init(void);
