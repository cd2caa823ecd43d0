// Parsers of the diagnostic and automation switches' lists (environment variables ZDRX_...).
// Entries are separated by commas; each parser stops at the first entry it cannot read and
// returns how many it stored (at most max).
#pragma once
#include <stdint.h>

// One entry of a "frame:value" or "frame:address:value" list.
struct FrameVal {
    long f;
    uint32_t a, v;
};

// "f1,f2,..." decimal frames (ZDRX_MEMDUMP); a 0 also ends the list.
int parse_frames(const char *s, long *out, int max);
// "a1,a2,..." hexadecimal game addresses (ZDRX_WATCH).
int parse_hex_list(const char *s, uint32_t *out, int max);
// "f:x,..." decimal frame, hexadecimal value, into v (ZDRX_RAWSC, ZDRX_AUTOKEY, ZDRX_AUTOVK).
int parse_frame_hex(const char *s, FrameVal *out, int max);
// "f:a:v,..." decimal frame, hexadecimal address and value (ZDRX_POKE).
int parse_pokes(const char *s, FrameVal *out, int max);
