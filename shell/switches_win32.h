// The diagnostic and automation switches (environment variables ZDRX_SHOT, ZDRX_MEMDUMP,
// ZDRX_CLOSEAT, ZDRX_WATCH, ZDRX_POKE, ZDRX_RAWSC, ZDRX_AUTOKEY, ZDRX_AUTOVK, ZDRX_EXIT and
// the present list ZDRX_PRESENTLIST), read once by the UI thread and applied once per pass.
#pragma once
#include <stdint.h>

void switches_init(void);
// Everything but ZDRX_AUTOVK, before the pass drains its messages.
void switches_pass(void);
// ZDRX_AUTOVK, after the messages: key messages posted to the window.
void autovk_pass(void);

// ZDRX_PRESENTLIST=<file>: one line per present, "p <us> <seq> <whole> <tick> <retrace>", and
// per key press routed to the game, "k <us> <scan code>"; microseconds since the UI thread
// started. Nothing when the switch is absent. With the list, ZDRX_EXIT also logs the CPU time
// of the UI thread and of the others, and the mean time of a present (ms).
void presentlist_present(uint32_t seq, uint32_t whole, int32_t tick, int32_t now, double ms);
void presentlist_key(uint8_t code);
// A thread whose CPU share the cpu line gives by name besides the UI thread's (the game's, the
// timer's); at most 4, the handle stays open for the process's life.
void presentlist_thread(const char *name, void *thread);
