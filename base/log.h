// lg for the portable modules: one printf-formatted line in zndrx.log, flushed (loader/log.cpp
// on the Windows side; the native tests give their own).
#pragma once
#if defined(__MINGW32__)
void lg(const char *fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
void lg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
#endif
