// The clocks of the Direct3D benchmarks: CPU time of this thread and of the process, wall time
// in milliseconds, and a message pump for the bench's window.
#pragma once
#include <windows.h>
#include <stdint.h>

static inline double ft_ms(FILETIME a) {
    return (double)(((uint64_t)a.dwHighDateTime << 32) | a.dwLowDateTime) / 10000.0;
}
static inline double thread_cpu_ms(void) {
    FILETIME c, e, k, u;
    GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
    return ft_ms(k) + ft_ms(u);
}
static inline double process_cpu_ms(void) {
    FILETIME c, e, k, u;
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
    return ft_ms(k) + ft_ms(u);
}
static inline double now_ms(void) {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return (double)t.QuadPart * 1000.0 / (double)f.QuadPart;
}
static inline void pump(void) {
    MSG m;
    while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}
