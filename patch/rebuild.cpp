// The instruction interpreter of type-4 entries: rebuilds a new file in memory from the old one
// with copies of old ranges, reserved regions filled later with literal bytes, fills, skips and
// additions to single bytes, words and dwords. Every operand is checked before it is used; any
// failed check, or a result with another checksum than the entry's, fails the rebuild.
#include "patch/patch.h"

#include <stdlib.h>
#include <string.h>

struct Span {
    int64_t at, len;
};

// A growable list of spans (the region list and the range table).
struct SpanList {
    Span *v;
    size_t n, cap;
};

static int push(SpanList *l, int64_t at, int64_t len, size_t first_cap) {
    if (l->n == l->cap) {
        size_t cap = l->cap ? l->cap * 2 : first_cap;
        Span *grown = (Span *)realloc(l->v, cap * sizeof(Span));
        if (!grown) return 0;
        l->v = grown;
        l->cap = cap;
    }
    l->v[l->n++] = {at, len};
    return 1;
}

struct Rebuild {
    const uint8_t *old;
    int64_t old_size;
    uint8_t *out;
    int64_t size; // the new size
    int64_t pos, mark;
    SpanList regions; // {position, length} of the new file still owed literal bytes
    SpanList ranges;  // {offset, length} of the old file
    RtpCursor c;
};

static uint32_t raw(RtpCursor *c, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
        if (c->pos >= c->end) {
            c->err = 1;
            return 0;
        }
        v |= (uint32_t)*c->pos++ << (8 * i);
    }
    return v;
}

// [at, at + len) lies within [0, limit).
static int fits(int64_t at, int64_t len, int64_t limit) {
    return at >= 0 && len >= 0 && at <= limit && len <= limit - at;
}

// Reserves k bytes at pos for literals that instruction 5 delivers later.
static int reserve(Rebuild *r, int64_t k) {
    if (r->c.err || !fits(r->pos, k, r->size)) return 0;
    if (!push(&r->regions, r->pos, k, 256)) return 0;
    r->pos += k;
    return 1;
}

static int copy_old(Rebuild *r, int64_t offset, int64_t n) {
    if (r->c.err || !fits(offset, n, r->old_size) || !fits(r->pos, n, r->size)) return 0;
    memcpy(r->out + r->pos, r->old + offset, (size_t)n);
    r->pos += n;
    return 1;
}

static int copy_range(Rebuild *r, int64_t index) {
    if (r->c.err || index < 0 || (uint64_t)index >= r->ranges.n) return 0;
    const Span &s = r->ranges.v[index];
    return copy_old(r, s.at, s.len);
}

static int pass_over(Rebuild *r, int64_t n) {
    if (r->c.err || !fits(r->pos, n, r->size)) return 0;
    r->pos += n;
    return 1;
}

// Writes an element of es bytes count times from pos on.
static int fill(Rebuild *r, int es) {
    uint32_t v = raw(&r->c, es);
    int64_t count = rtp_vli(&r->c);
    if (r->c.err || count < 0 || count > r->size || !fits(r->pos, count * es, r->size)) return 0;
    for (int64_t i = 0; i < count; i++)
        for (int b = 0; b < es; b++) r->out[r->pos++] = (uint8_t)(v >> (8 * b));
    return 1;
}

// Adds v (es bytes, little-endian, wrapping) to the value at i.
static int add_at(Rebuild *r, int64_t i, uint32_t v, int es) {
    if (r->c.err || !fits(i, es, r->size)) return 0;
    uint32_t x = 0;
    for (int b = 0; b < es; b++) x |= (uint32_t)r->out[i + b] << (8 * b);
    x += v;
    for (int b = 0; b < es; b++) r->out[i + b] = (uint8_t)(x >> (8 * b));
    return 1;
}

// Instructions 7, 14, 15, 16: one value added at count positions, each a step from the last.
static int add_list(Rebuild *r, uint32_t v, int es) {
    int64_t count = rtp_vli(&r->c), i = 0;
    r->mark = 0;
    for (int64_t j = 0; j < count; j++) {
        i += rtp_vli(&r->c);
        if (!add_at(r, i, v, es)) return 0;
    }
    r->mark = i;
    return !r->c.err;
}

// Instruction 13: count pairs of a step and the byte added there.
static int add_pairs(Rebuild *r) {
    int64_t count = rtp_vli(&r->c), i = 0;
    r->mark = 0;
    for (int64_t j = 0; j < count; j++) {
        i += rtp_vli(&r->c);
        uint32_t b = raw(&r->c, 1);
        if (!add_at(r, i, b, 1)) return 0;
    }
    r->mark = i;
    return !r->c.err;
}

// Instruction 5: the rest of the file becomes a region too; every region, in order, takes as many
// literal bytes as it is long from the instruction data.
static int literals(Rebuild *r) {
    if (!push(&r->regions, r->pos, r->size - r->pos, 256)) return 0;
    for (size_t i = 0; i < r->regions.n; i++) {
        const Span &s = r->regions.v[i];
        if (r->c.err || (uint64_t)s.len > (uint64_t)(r->c.end - r->c.pos) || !fits(s.at, s.len, r->size))
            return 0;
        memcpy(r->out + s.at, r->c.pos, (size_t)s.len);
        r->c.pos += s.len;
    }
    r->regions.n = 0;
    r->pos = r->size;
    return 1;
}

// One instruction; 1 to go on, 0 on a failure, 2 at the end of the instructions.
static int step(Rebuild *r, uint8_t op) {
    RtpCursor *c = &r->c;
    int64_t k, a, b;
    switch (op) {
    case 1:
        return 2;
    case 2:
        if (rtp_vli(c) != 0 || c->err) return 0;
        r->pos = r->mark = 0;
        return 1;
    case 3:
        a = rtp_vli(c), b = rtp_vli(c);
        return copy_old(r, a, b);
    case 4:
        k = rtp_vli(c), a = rtp_vli(c), b = rtp_vli(c);
        return reserve(r, k) && copy_old(r, a, b);
    case 5:
        return literals(r);
    case 6: {
        int64_t d = rtp_vli(c);
        uint32_t v = raw(c, 1);
        if (c->err) return 0;
        r->mark += d;
        return add_at(r, r->mark, v, 1);
    }
    case 7:
    case 14:
        return add_list(r, raw(c, 1), 1);
    case 8:
        a = rtp_vli(c), b = rtp_vli(c);
        return !c->err && fits(a, b, r->old_size) && push(&r->ranges, a, b, 1024);
    case 9:
        return copy_range(r, rtp_vli(c));
    case 10:
        k = rtp_vli(c), a = rtp_vli(c);
        return reserve(r, k) && copy_range(r, a);
    case 11:
        return pass_over(r, rtp_vli(c));
    case 12:
        k = rtp_vli(c), a = rtp_vli(c);
        return reserve(r, k) && pass_over(r, a);
    case 13:
        return add_pairs(r);
    case 15:
        return add_list(r, raw(c, 2), 2);
    case 16:
        return add_list(r, raw(c, 4), 4);
    case 17:
        return fill(r, 1);
    case 18:
        return fill(r, 2);
    case 19:
        return fill(r, 4);
    case 20:
        return reserve(r, rtp_vli(c)) && fill(r, 1);
    case 21:
        return reserve(r, rtp_vli(c)) && fill(r, 2);
    case 22:
        return reserve(r, rtp_vli(c)) && fill(r, 4);
    default:
        return 0; // 0 and everything above 22
    }
}

int rtp_rebuild(const RtpEntry *e, const uint8_t *old, uint32_t old_size, uint8_t **out) {
    *out = nullptr;
    // A forged size must not make us ask for gigabytes: nothing above the 64 MiB of the discovery.
    if (e->new_size > RTP_SIZE_LIMIT) return 0;
    Rebuild r = {};
    r.old = old;
    r.old_size = old_size;
    r.size = e->new_size;
    r.out = (uint8_t *)calloc((size_t)r.size + 1, 1);
    r.c = {e->data, e->data + e->len, 0};
    int ok = r.out != nullptr;
    while (ok && r.c.pos < r.c.end) {
        int s = step(&r, *r.c.pos++);
        if (s == 2) break;
        ok = s == 1;
    }
    free(r.regions.v);
    free(r.ranges.v);
    if (ok && rtp_checksum(r.out, (size_t)r.size) == e->new_sum) {
        *out = r.out;
        return 1;
    }
    free(r.out);
    return 0;
}
