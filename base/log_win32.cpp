// The log (one flushed line per call, under one lock) and UTF-8 to UTF-16 conversion.
#include <windows.h>
#include "base/log_win32.h"
#include "base/text_win32.h"
#include <stdarg.h>
#include <stdio.h>

CRITICAL_SECTION g_logcs;
FILE *g_log;
static LONG log_ready;

// The lock must exist before the first line; start-up calls this as its very first step,
// and the lazy path covers tests that log without running start-up.
void log_init(void) {
    if (InterlockedCompareExchange(&log_ready, 1, 0) == 0) {
        InitializeCriticalSection(&g_logcs);
        InterlockedExchange(&log_ready, 2);
    }
    while (log_ready != 2) Sleep(0);
}

void lg(const char *fmt, ...) {
    if (log_ready != 2) log_init();
    EnterCriticalSection(&g_logcs);
    FILE *f = g_log ? g_log : stderr;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(f, fmt, ap);
    va_end(ap);
    fputc('\n', f);
    fflush(f);
    LeaveCriticalSection(&g_logcs);
}

void process_end(UINT code) {
    // ExitProcess kills the other threads wherever they are and then runs the DLLs' shutdown,
    // which can wait for a lock one of them held (seen under Wine now and then: the process was
    // killed and its exit code lost). Nothing of ours needs that shutdown.
    TerminateProcess(GetCurrentProcess(), code);
    ExitProcess(code); // not reached
}

const wchar_t *W(const char *utf8) {
    static wchar_t buf[4][2048];
    static int next;
    wchar_t *out = buf[next];
    next = (next + 1) & 3;
    out[0] = 0;
    if (utf8 && !MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out, 2048)) out[2047] = 0;
    return out;
}

void thread_name(const wchar_t *name) {
    typedef HRESULT(WINAPI * describe_fn)(HANDLE, PCWSTR);
    static describe_fn f =
        (describe_fn)(void *)GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetThreadDescription");
    if (f) f(GetCurrentThread(), name);
}
