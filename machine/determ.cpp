// The bytes of a frame's deterministic events: per event the distance of its point from the one
// before, a byte saying what it holds, then the timer interrupts, the key bytes and the clock's
// step, each number as a little-endian base-128 varint (the clock's step zigzagged).
#include "machine/determ.h"

namespace {
enum : uint8_t { HAS_TICKS = 1, HAS_KEYS = 2, HAS_CLOCK = 4, HAS_ALL = 7 };

uint64_t zigzag(int64_t v) {
    return ((uint64_t)v << 1) ^ (uint64_t)(v >> 63);
}

int64_t unzigzag(uint64_t v) {
    return (int64_t)(v >> 1) ^ -(int64_t)(v & 1);
}
} // namespace

void det_put_var(std::vector<uint8_t> *out, uint64_t v) {
    for (; v >= 0x80; v >>= 7) out->push_back((uint8_t)(v | 0x80));
    out->push_back((uint8_t)v);
}

int det_get_var(const uint8_t *b, size_t n, size_t *at, uint64_t *v) {
    *v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (*at >= n) return 0;
        uint8_t c = b[(*at)++];
        *v |= (uint64_t)(c & 0x7F) << shift;
        if (!(c & 0x80)) return 1;
    }
    return 0;
}

void det_put(std::vector<uint8_t> *out, uint32_t *last, const DetEvent *ev) {
    uint8_t what = (ev->ticks ? HAS_TICKS : 0) | (ev->nkeys ? HAS_KEYS : 0) | (ev->clock ? HAS_CLOCK : 0);
    if (!what) return;
    det_put_var(out, ev->point - *last);
    out->push_back(what);
    if (ev->ticks) det_put_var(out, ev->ticks);
    if (ev->nkeys) {
        det_put_var(out, ev->nkeys);
        out->insert(out->end(), ev->keys, ev->keys + ev->nkeys);
    }
    if (ev->clock) det_put_var(out, zigzag(ev->clock));
    *last = ev->point;
}

int det_next(const uint8_t *b, size_t n, size_t *at, uint32_t *last, DetEvent *ev) {
    uint64_t d, v;
    size_t p = *at;
    if (!det_get_var(b, n, &p, &d) || d > UINT32_MAX - *last || p >= n) return 0;
    uint8_t what = b[p++];
    if (!what || (what & ~HAS_ALL)) return 0;
    ev->point = *last + (uint32_t)d;
    ev->ticks = ev->nkeys = 0;
    ev->clock = 0;
    if (what & HAS_TICKS) {
        if (!det_get_var(b, n, &p, &v) || v == 0 || v > UINT32_MAX) return 0;
        ev->ticks = (uint32_t)v;
    }
    if (what & HAS_KEYS) {
        if (!det_get_var(b, n, &p, &v) || v == 0 || v > DET_KEYS_MAX || v > n - p) return 0;
        ev->nkeys = (uint32_t)v;
        for (uint32_t i = 0; i < ev->nkeys; i++) ev->keys[i] = b[p++];
    }
    if (what & HAS_CLOCK) {
        if (!det_get_var(b, n, &p, &v) || v == 0) return 0;
        ev->clock = unzigzag(v);
    }
    *at = p;
    *last = ev->point;
    return 1;
}
