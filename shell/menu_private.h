// The options menu's internals the tests reach: not part of the menu's face.
#pragma once

// Sets the open state alone, without what opening and closing do (the hold, the log, saving).
void menu_force_open(int open);
