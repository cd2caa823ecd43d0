// The log for the audio tests: lines collected in memory, so a test can look at what a user
// would read in zndrx.log.
#include "tests/audio/logstub.h"
#include <stdarg.h>
#include <stdio.h>

std::string g_test_log;

void lg(const char *fmt, ...) {
    char line[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    g_test_log += line;
    g_test_log += '\n';
}

int log_count(const std::string &needle) {
    int n = 0;
    for (size_t p = 0; (p = g_test_log.find(needle, p)) != std::string::npos; p += needle.size()) n++;
    return n;
}
