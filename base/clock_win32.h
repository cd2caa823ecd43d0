// The performance counter's frequency, read once by the start-up before any other thread starts.
#pragma once
#include <windows.h>

extern LONGLONG g_qpf; // performance-counter frequency
