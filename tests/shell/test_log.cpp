// lg for the portable tests: every line is kept in g_test_log.
#include "tests/shell/test_log.h"
#include "base/log.h"
#include <stdarg.h>
#include <stdio.h>

std::string g_test_log;

void lg(const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    g_test_log += buf;
    g_test_log += '\n';
}
