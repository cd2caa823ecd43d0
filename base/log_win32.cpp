// The zndrx.log sink (one flushed line per call, under one lock), the end of the process and
// thread names.
#include <windows.h>
#include "base/log_win32.h"
#include <atomic>
#include <stdio.h>

namespace {

CRITICAL_SECTION s_cs;
std::atomic<int> s_ready; // 0 not made, 1 being made, 2 ready
FILE *s_file;             // under s_cs; stderr is used while it is null

void file_line(const char *line) {
    EnterCriticalSection(&s_cs);
    FILE *f = s_file ? s_file : stderr;
    fputs(line, f);
    fputc('\n', f);
    fflush(f);
    LeaveCriticalSection(&s_cs);
}

} // namespace

void log_init(void) {
    int was = 0;
    if (s_ready.compare_exchange_strong(was, 1)) {
        InitializeCriticalSection(&s_cs);
        s_ready.store(2);
        log_set_sink(file_line);
    }
    while (s_ready.load() != 2) Sleep(0);
}

int log_open(const char *path) {
    log_init();
    FILE *f = fopen(path, "w");
    EnterCriticalSection(&s_cs);
    if (f) {
        if (s_file) fclose(s_file);
        s_file = f;
    }
    LeaveCriticalSection(&s_cs);
    return f != NULL;
}

// Taken by the first thread that ends the process, so it runs once.
static std::atomic<void (*)(void)> s_at_end;

void process_at_end(void (*fn)(void)) {
    s_at_end.store(fn);
}

void process_end(UINT code) {
    if (void (*fn)(void) = s_at_end.exchange(nullptr)) fn();
    // ExitProcess kills the other threads wherever they are and then runs the DLLs' shutdown,
    // which can wait for a lock one of them held (seen under Wine now and then: the process was
    // killed and its exit code lost). Nothing of ours needs that shutdown.
    TerminateProcess(GetCurrentProcess(), code);
    ExitProcess(code); // not reached
}

void thread_name(const wchar_t *name) {
    typedef HRESULT(WINAPI * describe_fn)(HANDLE, PCWSTR);
    static describe_fn f =
        (describe_fn)(void *)GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetThreadDescription");
    if (f) f(GetCurrentThread(), name);
}
