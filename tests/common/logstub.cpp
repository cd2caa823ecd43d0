// The collecting sink of tests/common/logstub.h, put in force before main runs.
#include "tests/common/logstub.h"
#include "base/log.h"
#include <mutex>

namespace {

// Appends each logged line to one shared string under a lock, and the queries work on a copy of
// it. Lock and string are function-local statics, built on first use, so a line logged while other
// globals are still being constructed finds them ready.
std::mutex &lines_lock() {
    static std::mutex s_lock;
    return s_lock;
}

std::string &lines() {
    static std::string s_lines;
    return s_lines;
}

void collect(const char *line) {
    std::lock_guard<std::mutex> hold(lines_lock());
    lines() += line;
    lines() += '\n';
}

// The comma operator runs log_set_sink for its effect and leaves 1 as the value.
[[maybe_unused]] const int s_installed = (log_set_sink(collect), 1);

} // namespace

std::string log_text(void) {
    std::lock_guard<std::mutex> hold(lines_lock());
    return lines();
}

std::vector<std::string> log_lines(void) {
    std::vector<std::string> out;
    // log_text has released the lock by the time the copy is split.
    std::string all = log_text();
    size_t at = 0;
    for (size_t nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1)
        out.push_back(all.substr(at, nl - at));
    return out;
}

void log_clear(void) {
    std::lock_guard<std::mutex> hold(lines_lock());
    lines().clear();
}

int log_count(const std::string &needle) {
    std::string all = log_text();
    int n = 0;
    // An empty needle would be found at every p without moving it on, so it counts as 0.
    for (size_t p = 0; !needle.empty() && (p = all.find(needle, p)) != std::string::npos; p += needle.size())
        n++;
    return n;
}

int log_has(const std::string &line) {
    for (const std::string &l : log_lines())
        if (l == line) return 1;
    return 0;
}
