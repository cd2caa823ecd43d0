// W: UTF-8 text for Windows' wide-character functions, through Windows' own conversion.
#include <windows.h>
#include "base/text_win32.h"
#include <atomic>

const wchar_t *W(const char *utf8) {
    static wchar_t s_buf[4][2048];
    static std::atomic<unsigned> s_next;
    wchar_t *out = s_buf[s_next.fetch_add(1, std::memory_order_relaxed) & 3];
    out[0] = 0;
    if (utf8 && !MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out, 2048)) out[2047] = 0;
    return out;
}
