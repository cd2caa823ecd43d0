// Text helpers every folder shares: ASCII case folding and case-insensitive comparison (file
// names, ini values, language codes: Windows and DOS compare them this way), and conversion
// between UTF-8 and UTF-16 for code that must not call Windows to do it (font names, tests).
#pragma once
#include <stddef.h>
#include <stdint.h>

// 'A'-'Z' as 'a'-'z'; every other value unchanged (no locale: bytes above 127 stay as they are).
constexpr int text_lower(int c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// 1 when a and b are the same text but for ASCII case, else 0.
int text_ieq(const char *a, const char *b);

// 1 when the first n characters of a and b match but for ASCII case (both may end sooner, at the
// same place), else 0.
int text_ieqn(const char *a, const char *b, size_t n);

// UTF-8 s as UTF-16 in out (cap units, cap >= 1), always ended by a 0 unit; returns the units
// written before it. A byte that starts no valid sequence, a cut sequence, an overlong form, a
// surrogate or a value above U+10FFFF becomes U+FFFD. Stops at the first character that does not
// fit whole (a surrogate pair is never split).
size_t utf8_to_utf16(const char *s, uint16_t *out, size_t cap);

// n UTF-16 units of s as UTF-8 in out (cap bytes, cap >= 1), always ended by a 0 byte; returns the
// bytes written before it. Surrogate pairs are joined; an unpaired surrogate becomes U+FFFD. Stops
// at the first character that does not fit whole.
size_t utf16_to_utf8(const uint16_t *s, size_t n, char *out, size_t cap);
