// Case-insensitive comparison and the UTF-8 / UTF-16 conversions of base/text.h.
#include "base/text.h"
#include <string.h>

// Compares text without ASCII case and converts between UTF-8 and UTF-16 without calling the
// system. Each conversion loop decodes one code point, works out its encoded size, checks that it
// fits and then writes it. Malformed input becomes U+FFFD and the loop goes on, so bad text
// doesn't end a conversion. Both converters keep one unit of cap for the closing 0, which is why
// cap must be at least 1.
int text_ieq(const char *a, const char *b) {
    while (*a && text_lower((unsigned char)*a) == text_lower((unsigned char)*b)) a++, b++;
    // The loop stops at the first difference or at the end of a, so the texts are equal just when
    // both stand on their 0: "CRT" against "crt1" stops at '1' and gives 0.
    return *a == 0 && *b == 0;
}

int text_ieqn(const char *a, const char *b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (text_lower((unsigned char)a[i]) != text_lower((unsigned char)b[i])) return 0;
        // The characters are known to match here, so a 0 in a is a 0 in b too; going on would read
        // past both ends.
        if (!a[i]) return 1;
    }
    return 1;
}

// The code point that starts at *s (0xFFFD for anything that is not valid UTF-8); *s moves past
// the bytes it took (at least one).
static uint32_t utf8_next(const unsigned char **s) {
    const unsigned char *p = *s;
    uint32_t c = *p++, need;
    if (c < 0x80)
        need = 0;
    else if ((c & 0xE0) == 0xC0)
        need = 1, c &= 0x1F;
    else if ((c & 0xF0) == 0xE0)
        need = 2, c &= 0x0F;
    else if ((c & 0xF8) == 0xF0)
        need = 3, c &= 0x07;
    else {
        *s = p;
        return 0xFFFD; // not a lead byte
    }
    uint32_t k = 0;
    // Stops at the first byte that is not a continuation byte and leaves it for the next call. The
    // closing 0 is such a byte, so a cut sequence can't run past the end. C3 A9 gives 3 << 6 |
    // 0x29 = 0xE9.
    for (; k < need && (*p & 0xC0) == 0x80; k++, p++) c = c << 6 | (*p & 0x3F);
    *s = p;
    static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
    // least holds the smallest value that needs each length: C0 80 decodes to 0, below 0x80, and
    // is refused as overlong.
    if (k < need || c < least[need] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0xFFFD;
    return c;
}

size_t utf8_to_utf16(const char *s, uint16_t *out, size_t cap) {
    const unsigned char *p = (const unsigned char *)(s ? s : "");
    size_t o = 0;
    while (*p) {
        uint32_t c = utf8_next(&p);
        size_t k = c >= 0x10000 ? 2 : 1;
        // >= keeps a unit free for the 0: with cap 3 a pair fits at o = 0 but not at o = 1.
        if (o + k >= cap) break;
        if (k == 2) {
            // U+1F600 less 0x10000 is 0xF600: the top ten bits give 0xD83D, the low ten 0xDE00.
            out[o++] = (uint16_t)(0xD800 + ((c - 0x10000) >> 10));
            out[o++] = (uint16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[o++] = (uint16_t)c;
        }
    }
    out[o] = 0;
    return o;
}

// c as UTF-8 in u; the number of bytes.
static size_t utf8_put(uint32_t c, char u[4]) {
    if (c < 0x80) {
        u[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        u[0] = (char)(0xC0 | c >> 6), u[1] = (char)(0x80 | (c & 63));
        return 2;
    }
    if (c < 0x10000) {
        u[0] = (char)(0xE0 | c >> 12), u[1] = (char)(0x80 | (c >> 6 & 63)), u[2] = (char)(0x80 | (c & 63));
        return 3;
    }
    u[0] = (char)(0xF0 | c >> 18), u[1] = (char)(0x80 | (c >> 12 & 63)), u[2] = (char)(0x80 | (c >> 6 & 63)),
    u[3] = (char)(0x80 | (c & 63));
    return 4;
}

size_t utf16_to_utf8(const uint16_t *s, size_t n, char *out, size_t cap) {
    size_t o = 0;
    for (size_t i = 0; i < n;) {
        uint32_t c = s[i++];
        // i < n is tested before s[i] is read, so a high surrogate in the last unit becomes U+FFFD
        // without a read past the input. The length alone ends the loop: a 0 unit inside it is
        // copied as a 0 byte.
        if (c >= 0xD800 && c < 0xDC00 && i < n && s[i] >= 0xDC00 && s[i] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00u);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        char u[4];
        size_t k = utf8_put(c, u);
        if (o + k >= cap) break;
        memcpy(out + o, u, k);
        o += k;
    }
    out[o] = 0;
    return o;
}
