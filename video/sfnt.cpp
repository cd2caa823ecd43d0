// The embedded fonts' check (see video/sfnt.h).
#include "video/sfnt.h"
#include <stdio.h>
#include <string.h>
#include <vector>
#include "base/bytes.h"
#include "base/text.h"

// Checks a font image in memory step by step: header, table directory, table bounds, head magic,
// whole-file sum and finally the family name. parse_sfnt runs the steps and passes the name table
// to family_name; the first step that fails stores its reason through fail, whose 0 becomes the
// result.
static int fail(SfntInfo *out, const char *why) {
    snprintf(out->why, sizeof out->why, "%s", why);
    return 0;
}

// UTF-16BE (len bytes) to UTF-8, surrogate pairs joined; unpaired ones become U+FFFD.
static void utf16be_to_utf8(const uint8_t *p, size_t len, char *out, size_t cap) {
    // An odd last byte is dropped by the halving.
    std::vector<uint16_t> units(len / 2);
    for (size_t i = 0; i < units.size(); i++) units[i] = (uint16_t)be16(p + 2 * i);
    utf16_to_utf8(units.data(), units.size(), out, cap);
}

// The family name (name id 1) of the Windows platform (3), Unicode BMP or symbol encoding;
// language 0x409 wins over the others.
static int family_name(const uint8_t *t, size_t len, SfntInfo *out) {
    if (len < 6) return fail(out, "name table too short");
    unsigned count = be16(t + 2), soff = be16(t + 4);
    if (6 + 12 * (size_t)count > len) return fail(out, "name records past the table");
    int best = -1;
    for (unsigned i = 0; i < count; i++) {
        const uint8_t *r = t + 6 + 12 * i;
        unsigned pid = be16(r), eid = be16(r + 2), lid = be16(r + 4), nid = be16(r + 6);
        if (pid != 3 || (eid != 1 && eid != 0) || nid != 1) continue;
        // The first match is kept as a fallback until a 0x409 record replaces it.
        if (best < 0 || lid == 0x409) best = (int)i;
        if (lid == 0x409) break;
    }
    if (best < 0) return fail(out, "no Windows family name");
    const uint8_t *r = t + 6 + 12 * best;
    // The string offset counts from the table's storage area, not from its start.
    size_t sl = be16(r + 8), so = (size_t)soff + be16(r + 10);
    if (so + sl > len) return fail(out, "family name past the table");
    utf16be_to_utf8(t + so, sl, out->family, sizeof out->family);
    return 1;
}

int parse_sfnt(const uint8_t *data, size_t n, SfntInfo *out) {
    out->family[0] = out->why[0] = 0;
    if (!data || n < 12) return fail(out, "shorter than a TrueType header");
    uint32_t ver = be32(data);
    if (ver != 0x00010000 && ver != 0x74727565) return fail(out, "not a TrueType file");
    unsigned nt = be16(data + 4);
    if (12 + 16 * (size_t)nt > n) return fail(out, "table directory past the end");
    const uint8_t *head = nullptr, *name = nullptr;
    size_t name_len = 0;
    for (unsigned i = 0; i < nt; i++) {
        const uint8_t *r = data + 12 + 16 * i;
        uint32_t off = be32(r + 8), len = be32(r + 12);
        // Subtracting after the first test avoids a 32-bit wrap: offset 16 plus length 0xFFFFFFF8
        // would add up to 8 and pass.
        if (off > n || len > n - off) return fail(out, "a table lies outside the file");
        if (!memcmp(r, "head", 4)) {
            // This length also covers the magic read at offset 12 below.
            if (len < 54) return fail(out, "head table too short");
            head = data + off;
        } else if (!memcmp(r, "name", 4))
            name = data + off, name_len = len;
    }
    if (!head || be32(head + 12) != 0x5F0F3CF5) return fail(out, "no head table");
    uint32_t sum = 0;
    // The sum wraps modulo 2^32 and includes the stored adjustment as it stands. For n = 14 the
    // last word takes two bytes and two zeros.
    for (size_t i = 0; i < n; i += 4) {
        uint8_t w[4] = {0, 0, 0, 0};
        memcpy(w, data + i, n - i < 4 ? n - i : 4);
        sum += be32(w);
    }
    if (sum != 0xB1B0AFBA) return fail(out, "checksum wrong (damaged)");
    // Tested after the sum, so a damaged file is reported as damaged first.
    if (!name) return fail(out, "no name table");
    return family_name(name, name_len, out);
}
