// The performance counter's frequency (see base/clock_win32.h).
#include "base/clock_win32.h"

LONGLONG g_qpf;

void clock_init(void) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    g_qpf = f.QuadPart;
}
