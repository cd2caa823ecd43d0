// The log "zndrx.log" and the end of the process: what every folder of the Windows side may
// call without depending on the rest of the loader.
#pragma once
#include <windows.h>
#include <stdio.h>

extern CRITICAL_SECTION g_logcs;
extern FILE *g_log;
void log_init(void); // creates g_logcs; safe to call more than once
void lg(const char *fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
// Ends the process with code at once. Every log line is already on disk; the other threads are
// not given the chance to hold a lock the shutdown would wait for.
[[noreturn]] void process_end(UINT code);
