// The switch list parsers: strtol/strtoul over the text, no allocation.
#include "shell/switch_parse.h"
#include <stdlib.h>

// Turns comma-separated switch texts into arrays, one entry per round of a loop. The end pointers
// of strtol and strtoul show whether a number was read and which separator follows, and an entry
// is stored only once all its parts are read. A null or empty text gives 0 entries.
int parse_frames(const char *s, long *out, int max) {
    int n = 0;
    while (s && *s && n < max) {
        char *e;
        long f = strtol(s, &e, 10);
        if (e == s || f == 0) break;
        out[n++] = f;
        if (*e != ',') break;
        s = e + 1;
    }
    return n;
}

int parse_hex_list(const char *s, uint32_t *out, int max) {
    int n = 0;
    while (s && *s && n < max) {
        char *e;
        uint32_t a = (uint32_t)strtoul(s, &e, 16);
        if (e == s) break;
        out[n++] = a;
        if (*e != ',') break;
        s = e + 1;
    }
    return n;
}

int parse_frame_hex(const char *s, FrameVal *out, int max) {
    int n = 0;
    while (s && *s && n < max) {
        char *e;
        long f = strtol(s, &e, 10);
        // "70:1C,90" stores frame 70 with value 0x1C and returns 1, because 90 has no colon.
        if (e == s || *e != ':') break;
        const char *q = e + 1;
        uint32_t x = (uint32_t)strtoul(q, &e, 16);
        if (e == q) break;
        out[n++] = {f, 0, x};
        if (*e != ',') break;
        s = e + 1;
    }
    return n;
}

int parse_pokes(const char *s, FrameVal *out, int max) {
    int n = 0;
    while (s && *s && n < max) {
        char *e, *e2, *e3;
        long f = strtol(s, &e, 10);
        if (e == s || *e != ':') break;
        uint32_t a = (uint32_t)strtoul(e + 1, &e2, 16);
        // An end pointer still at the start means no digits, so "5::1" stops here.
        if (e2 == e + 1 || *e2 != ':') break;
        uint32_t v = (uint32_t)strtoul(e2 + 1, &e3, 16);
        if (e3 == e2 + 1) break;
        out[n++] = {f, a, v};
        if (*e3 != ',') break;
        s = e3 + 1;
    }
    return n;
}
