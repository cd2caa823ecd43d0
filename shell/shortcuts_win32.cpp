// The character-select shortcuts: with "morvath" on, holding Tab (or the pad's Back) at the
// select screen enters the hidden character's code for the game; with "super" on, holding
// Backspace (or Start) selects the older edition of the character under the cursor.
#include "shell/shortcuts_win32.h"
#include <windows.h>
#include "machine/guest.h"
#include "game/profiles.h"
#include "base/log_win32.h"
#include "base/config.h"
#include "shell/pad.h"
#include "shell/window_win32.h"
#include <string.h>

static int game_loaded(void) {
    return V && g_base;
}

void shortcuts_pass(void) {
    if (!game_loaded()) return;
    int fg = GetForegroundWindow() == g_hwnd;
    static int super_logged;
    for (int p = 0; p < 2; p++) {
        if (g_morvath_easy && ((fg && (GetAsyncKeyState(VK_TAB) & 0x8000)) || g_morvath_hold[p])) {
            int32_t c;
            memcpy(&c, GA(V->cursor_char_var + 4 * p), 4);
            uint16_t step;
            memcpy(&step, GA(V->code_step_var + 2 * p), 2);
            if (c == 0 && step <= 9) {
                uint16_t nine = 9, timer = 0x500;
                memcpy(GA(V->code_step_var + 2 * p), &nine, 2);
                memcpy(GA(V->code_timer_var + 2 * p), &timer, 2);
            }
        }
        if (g_super_easy && ((fg && (GetAsyncKeyState(VK_BACK) & 0x8000)) || g_super_hold[p])) {
            uint32_t c;
            memcpy(&c, GA(V->cursor_char_var + 4 * p), 4);
            uint16_t s, ed;
            memcpy(&s, GA(V->select_state_var + 2 * p), 2);
            memcpy(&ed, GA(V->char_edition_var + 2 * p), 2);
            if (c <= 15 && s != 0 && s != 7 && ed <= 7) {
                uint8_t *blk = GA(V->select_state_var + 12 * p);
                const uint8_t *st = GA(V->super_table + 5 * c);
                for (int i = 0; i < 5; i++) {
                    uint16_t w = st[i];
                    memcpy(blk + 14 + 2 * i, &w, 2);
                }
                uint16_t sixteen = 16, seven = 7;
                memcpy(blk + 24, &sixteen, 2);
                memcpy(GA(V->select_state_var + 2 * p), &seven, 2);
                if (super_logged < 8) {
                    super_logged++;
                    lg("Super shortcut: player %d, character %u", p + 1, c);
                }
            }
        }
    }
}
