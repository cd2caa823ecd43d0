// The one rule for names that come from outside the program (a disc's directories and archive, a
// patch and the archives it comes in, a 3DO disc): which of them may become a path below a folder
// of ours without leaving it or reaching a device, the network or another file's stream.
#include "fsys/fsys.h"

#include <string.h>

namespace {

int lower(int c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

int is_sep(char c) {
    return c == '\\' || c == '/';
}

// A component that Windows opens as a device wherever it stands: CON, PRN, AUX, NUL, COM0-9,
// LPT0-9, CONIN$, CONOUT$ and CLOCK$, also with an extension and with trailing dots or spaces.
int is_device(const char *s, size_t n) {
    static const char *const dev[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
    size_t stem = 0;
    while (stem < n && s[stem] != '.') stem++;
    while (stem > 0 && s[stem - 1] == ' ') stem--;
    for (const char *d : dev) {
        size_t k = strlen(d);
        if (stem != k) continue;
        size_t i = 0;
        while (i < k && lower((unsigned char)s[i]) == d[i]) i++;
        if (i == k) return 1;
    }
    if (stem == 4 && (s[3] >= '0' && s[3] <= '9')) {
        char a = (char)lower((unsigned char)s[0]), b = (char)lower((unsigned char)s[1]),
             c = (char)lower((unsigned char)s[2]);
        if ((a == 'c' && b == 'o' && c == 'm') || (a == 'l' && b == 'p' && c == 't')) return 1;
    }
    return 0;
}

} // namespace

int fs_name_safe(const char *name) {
    if (!name || !name[0]) return 0;
    if (is_sep(name[0])) return 0;   // root, UNC (\\server) and the \\.\ and \\?\ namespaces
    if (strchr(name, ':')) return 0; // a drive, or a stream of a file
    for (const char *s = name; *s;) {
        size_t n = strcspn(s, "\\/");
        if (n == 0) return 0; // an empty component: doubled separators
        // Windows drops trailing dots and spaces, so ". ." and "..." must not pass as names.
        size_t dots = 0;
        while (dots < n && (s[dots] == '.' || s[dots] == ' ')) dots++;
        if (dots == n) return 0;
        if (is_device(s, n)) return 0;
        s += n;
        if (*s && !*++s) return 0; // a trailing separator names a folder, not a file
    }
    return 1;
}
