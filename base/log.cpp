// lg: formats the line (on the stack when it is short, which nearly every line is) and hands it
// to the sink in force.
#include "base/log.h"
#include <atomic>
#include <stdarg.h>
#include <stdio.h>
#include <vector>

namespace {

void stderr_line(const char *line) {
    fprintf(stderr, "%s\n", line);
}

// Set at start-up and by tests, read by every thread that logs.
std::atomic<LogSink> s_sink{stderr_line};

} // namespace

void log_set_sink(LogSink sink) {
    s_sink.store(sink ? sink : stderr_line, std::memory_order_release);
}

void lg(const char *fmt, ...) {
    char small[1024];
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    int n = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    LogSink sink = s_sink.load(std::memory_order_acquire);
    if (n >= (int)sizeof small) {
        std::vector<char> big((size_t)n + 1);
        vsnprintf(big.data(), big.size(), fmt, again);
        sink(big.data());
    } else {
        sink(n < 0 ? "" : small);
    }
    va_end(again);
}
