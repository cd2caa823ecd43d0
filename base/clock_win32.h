// The performance counter's frequency: base/clock_win32.cpp owns it; the start-up reads it once
// (clock_init) before any other thread starts, and everything else only reads it afterwards.
#pragma once
#include <windows.h>

extern LONGLONG g_qpf; // performance-counter frequency, counts a second

// Reads the frequency into g_qpf.
void clock_init(void);
