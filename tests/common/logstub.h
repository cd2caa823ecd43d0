// The log of the test programs: linked in (tests/common/logstub.cpp), it takes every line lg
// writes and keeps it in memory, so a test asserts on what a user would read in zndrx.log.
// Safe from any thread: the code under test logs from its own threads too.
#pragma once
#include <string>
#include <vector>

// Every line since the start or the last log_clear, each followed by "\n".
std::string log_text(void);
// The same lines, one string each, without the "\n".
std::vector<std::string> log_lines(void);
// Forgets the lines collected so far.
void log_clear(void);
// How often needle appears in log_text (non-overlapping).
int log_count(const std::string &needle);
// 1 when one whole line is exactly line.
int log_has(const std::string &line);

// The lines logged while it lives (the log is emptied when it is made).
struct LogCapture {
    LogCapture() { log_clear(); }
    std::string text() { return log_text(); }
};
