// An INI reader that answers like the Windows profile functions (GetPrivateProfileStringA and
// GetPrivateProfileIntA) for one key of one section, so CloneCD descriptors read the same on
// every build. Rules kept: lines end at CR or LF; blanks around lines, names and values are
// dropped; "[name]" runs to the last "]"; only the first section of a name is searched, and
// in it the first key of the name; names compare without regard to ASCII case; a value in
// matching quotes loses them; integers are decimal, or hexadecimal, binary or octal after "0x",
// "0b", "0o", with wrap-around, read from at most 29 characters.
#include "disc/disc.h"

#include <string.h>
#include "base/text.h"

// A piece of the text; it may hold NUL bytes, which end it as a name or value.
struct Span {
    const char *p;
    size_t n;
};

static int ini_space(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x1A;
}

static Span trim(Span s) {
    while (s.n && ini_space((unsigned char)s.p[0])) s.p++, s.n--;
    while (s.n && ini_space((unsigned char)s.p[s.n - 1])) s.n--;
    return s;
}

// The span as a C string sees it: up to its first NUL.
static size_t cstr_len(Span s) {
    const void *z = memchr(s.p, 0, s.n);
    return z ? (size_t)((const char *)z - s.p) : s.n;
}

// A name of the file against a trimmed name asked for.
static int name_eq(Span name, Span want) {
    size_t n = cstr_len(name);
    if (n != want.n) return 0;
    for (size_t i = 0; i < n; i++)
        if (text_lower((unsigned char)name.p[i]) != text_lower((unsigned char)want.p[i])) return 0;
    return 1;
}

// Finds the value of the key: 1 and the value (or none for a key line without "="), 0 when
// the section or the key is missing.
static int find_value(const char *text, size_t size, const char *section, const char *key, Span *value,
                      int *has_value) {
    Span want_sec = trim(Span{section, strlen(section)}), want_key = trim(Span{key, strlen(key)});
    size_t pos = 0;
    if (size >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
        (unsigned char)text[2] == 0xBF)
        pos = 3;
    int state = 0; // 0 before the section, 1 inside it
    while (pos < size) {
        size_t start = pos;
        while (pos < size && text[pos] != '\n' && text[pos] != '\r') pos++;
        Span line = trim(Span{text + start, pos - start});
        while (pos < size && (text[pos] == '\n' || text[pos] == '\r')) pos++;
        if (!line.n) continue;
        if (line.p[0] == '[') {
            const char *close = nullptr;
            for (size_t i = line.n; i > 0; i--)
                if (line.p[i - 1] == ']') {
                    close = line.p + i - 1;
                    break;
                }
            if (close) {
                if (state == 1) return 0; // only the first section of that name counts
                Span name = trim(Span{line.p + 1, (size_t)(close - line.p - 1)});
                if (name_eq(name, want_sec)) state = 1;
                continue;
            }
        }
        if (state != 1) continue;
        const char *eq = (const char *)memchr(line.p, '=', line.n);
        Span name = line;
        if (eq) name.n = (size_t)(eq - line.p);
        name = trim(name);
        if (!name_eq(name, want_key)) continue;
        *has_value = eq != nullptr;
        if (eq) *value = trim(Span{eq + 1, (size_t)(line.p + line.n - eq - 1)});
        return 1;
    }
    return 0;
}

// Copies a value as the profile functions do: at most out_size - 1 characters; a value that
// begins and ends with the same quote loses the opening one, and the last character copied when
// the rest fits.
static size_t copy_entry(const char *v, size_t len, char *out, size_t out_size) {
    char quote = 0;
    if (len > 1 && (v[0] == '\'' || v[0] == '"') && v[len - 1] == v[0]) {
        quote = *v++;
        len--;
    }
    size_t n = len < out_size - 1 ? len : out_size - 1;
    memcpy(out, v, n);
    out[n] = 0;
    if (quote && out_size >= len && n > 0) out[--n] = 0;
    return n;
}

size_t ini_get_string(const char *text, size_t size, const char *section, const char *key, const char *def,
                      char *out, size_t out_size) {
    if (!out || !out_size) return 0;
    out[0] = 0;
    if (!def) def = "";
    Span v{nullptr, 0};
    int has = 0;
    if (text && section && key && find_value(text, size, section, key, &v, &has) && has)
        return copy_entry(v.p, cstr_len(v), out, out_size);
    // The default loses its trailing spaces (all but its first character).
    size_t n = strlen(def);
    while (n > 1 && def[n - 1] == ' ') n--;
    return copy_entry(def, n, out, out_size);
}

uint32_t ini_get_int(const char *text, size_t size, const char *section, const char *key, int32_t def) {
    char buf[30];
    if (!ini_get_string(text, size, section, key, "", buf, sizeof buf)) return (uint32_t)def;
    const char *s = buf;
    while (*s && (unsigned char)*s <= ' ') s++;
    int neg = 0;
    if (*s == '+')
        s++;
    else if (*s == '-')
        neg = 1, s++;
    uint32_t base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'b' || s[1] == 'o')) {
        base = s[1] == 'x' ? 16 : (s[1] == 'b' ? 2 : 8);
        s += 2;
    }
    uint32_t v = 0;
    for (;; s++) {
        uint32_t digit;
        if (*s >= '0' && *s <= '9')
            digit = (uint32_t)(*s - '0');
        else if (*s >= 'a' && *s <= 'z')
            digit = (uint32_t)(*s - 'a' + 10);
        else if (*s >= 'A' && *s <= 'Z')
            digit = (uint32_t)(*s - 'A' + 10);
        else
            break;
        if (digit >= base) break;
        v = v * base + digit;
    }
    return neg ? 0u - v : v;
}
