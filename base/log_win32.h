// The Windows side of the log (the file zndrx.log) and the end of the process: what every folder
// of the Windows side may call without depending on the rest of the loader.
#pragma once
#include <windows.h>
#include "base/log.h"
#include <stdio.h>

// Puts the zndrx.log sink in force: from now on each line is written under one lock and flushed
// at once, so every line is on disk before the next starts. Until log_open the lines go to
// stderr. Start-up calls it first, before any other thread runs; calling it again does nothing.
void log_init(void);
// Opens path as the log (emptied, text mode: lines end in CR LF) and sends the later lines there;
// 1 on success, 0 when it cannot be opened (the lines keep going to stderr).
int log_open(const char *path);
// Ends the process with code at once. Every log line is already on disk; the other threads are
// not given the chance to hold a lock the shutdown would wait for.
[[noreturn]] void process_end(UINT code);
// fn runs once, on the ending thread, when process_end is called (a file that must be complete
// when the process ends); none until set, set before the other threads start.
void process_at_end(void (*fn)(void));
// Names the calling thread for debuggers and profilers (Windows 10 1607 and later; under Wine
// the name is also the Linux thread's, where the benchmarks find it).
void thread_name(const wchar_t *name);
