// The close state's decisions, kept free of Windows so that they are tested natively.
#include "shell/close.h"

int close_on_message(CloseState *c, int game_loaded) {
    if (!game_loaded) return CLOSE_END_NOW;
    if (c->saving.load() == 1) return CLOSE_KEEP_WAITING;
    int was = 0;
    if (c->requested.compare_exchange_strong(was, 1)) return CLOSE_START;
    return CLOSE_END_NOW;
}

int close_on_timer(const CloseState *c, uint32_t now) {
    int s = c->saving.load();
    if (s == 0) return CLOSE_TIMER_NO_ANSWER;
    if (s == 2) return CLOSE_TIMER_SAVED;
    return now - c->saving_since.load() >= (uint32_t)CLOSE_SAVE_MS ? CLOSE_TIMER_SAVE_TOO_LONG
                                                                   : CLOSE_TIMER_WAIT;
}

int close_begin_save(CloseState *c, uint32_t now) {
    // The clock goes in first, so that a timer that sees the save under way sees its start.
    int was = 0;
    if (c->saving.load() != 0) return 0;
    c->saving_since.store(now);
    return c->saving.compare_exchange_strong(was, 1);
}

void close_end_save(CloseState *c) {
    c->saving.store(2);
}
