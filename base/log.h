// The log: lg writes one printf-formatted line, the one way every folder reports what it did
// and what failed. Where the line goes is the sink's choice: the Windows side's sink writes
// zndrx.log (base/log_win32.h), tests put one that collects the lines (tests/common/logstub.h).
#pragma once

// One line: fmt and its arguments as printf formats them, without a newline (the sink ends the
// line). Safe from any thread; each line reaches the sink whole, in one call.
#if defined(__MINGW32__)
void lg(const char *fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
void lg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
#endif

// Receives each finished line (0-ended, no newline). It may be called from several threads at
// once and must look after its own ordering.
typedef void (*LogSink)(const char *line);

// Makes sink the receiver of every later line; nullptr restores the first sink, which writes
// each line and a newline to stderr.
void log_set_sink(LogSink sink);
