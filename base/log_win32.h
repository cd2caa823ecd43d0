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
// Names the calling thread for debuggers and profilers (Windows 10 1607 and later; under Wine
// the name is also the Linux thread's, where the benchmarks find it).
void thread_name(const wchar_t *name);
