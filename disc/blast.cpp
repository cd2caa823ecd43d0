// DCL explode. The stream: a literal-mode byte (0: literals are 8 plain bits, 1: literals are
// coded), a dictionary byte (4, 5, 6: 1,024, 2,048 or 4,096-byte window, and that many low
// distance bits), then a bit stream read from the low bit of each byte up. Each item starts
// with one bit: 0, a literal; 1, a copy of an earlier run, given by a length code with extra
// bits and a distance code with low bits. The length 519 ends the stream.
//
// The three prefix codes are fixed. They are canonical codes (shorter codes first, equal
// lengths in symbol order) whose bits are stored inverted, first bit the code's top bit. Each
// is decoded here through one look-up table indexed by the next bits of the stream.
#include "disc/blast.h"

#include <stdint.h>
#include <string.h>

namespace {

// Code lengths, one hexadecimal digit per symbol.
const char LIT_LENGTHS[] = "bcccccccc87cc7ccccccccccccdccccc4a8caca87789767876777787788cb79b"
                           "c676657886b967667b66679899b8b9c8c566656665b756556a55558788abbccc"
                           "ddddddddddddddddddddddddddddddddddddddddddddddddcccccccccccccccc"
                           "ccccccccccccccccccccccccccccccccdcdddcdddcddddcdddcccddddddddddd";
const char LEN_LENGTHS[] = "2333444555566677";
const char DIST_LENGTHS[] = "2445555666666666666666777777777777777777777777778888888888888888";

// Length symbols: base length and number of extra bits.
const uint16_t LEN_BASE[16] = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
const uint8_t LEN_EXTRA[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
const unsigned END_LENGTH = 519;

const unsigned LIT_BITS = 13, LEN_BITS = 7, DIST_BITS = 8;

// A table entry: symbol in the low byte, code length above it (0: no code has these bits).
struct Tables {
    uint16_t lit[1 << LIT_BITS];
    uint16_t len[1 << LEN_BITS];
    uint16_t dist[1 << DIST_BITS];
};

// Fills a table of 2^bits entries from hexadecimal code lengths.
void build(uint16_t *table, unsigned bits, const char *lengths, unsigned n) {
    unsigned len[256];
    for (unsigned i = 0; i < n; i++) {
        const char c = lengths[i];
        len[i] = (unsigned)(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    memset(table, 0, sizeof(uint16_t) << bits);
    unsigned code = 0;
    for (unsigned l = 1; l <= bits; l++) {
        for (unsigned s = 0; s < n; s++) {
            if (len[s] != l) continue;
            // The stream holds the code inverted, top bit first: as a number read from the low bit
            // up, that is the inverted code with its bits reversed.
            unsigned v = 0;
            for (unsigned b = 0; b < l; b++) v |= (((code >> (l - 1 - b)) & 1) ^ 1) << b;
            for (unsigned rest = 0; rest < (1u << (bits - l)); rest++)
                table[v | (rest << l)] = (uint16_t)(s | (l << 8));
            code++;
        }
        code <<= 1;
    }
}

const Tables &tables() {
    static const Tables t = [] {
        Tables r;
        build(r.lit, LIT_BITS, LIT_LENGTHS, 256);
        build(r.len, LEN_BITS, LEN_LENGTHS, 16);
        build(r.dist, DIST_BITS, DIST_LENGTHS, 64);
        return r;
    }();
    return t;
}

// Output: the window of the last 4,096 bytes followed by the bytes not yet passed on. A copy
// may write up to COPY_SLACK bytes past its end (wide copies), which the buffer allows for.
const unsigned WINDOW = 4096, CHUNK = 65536, COPY_SLACK = 16;

struct State {
    blast_in infun;
    void *inhow;
    blast_out outfun;
    void *outhow;
    const unsigned char *in; // unread input of the current buffer
    unsigned avail, used;    // bytes left in it, bytes taken from it
    int eof;                 // infun returned 0
    uint64_t bits;           // bit buffer, next bit lowest
    unsigned nbits;          // bits in it
    uint64_t total;          // bytes decoded so far
    unsigned pos, done;      // write position in out; bytes of out already passed on (or kept as window)
    unsigned char out[WINDOW + CHUNK + 520 + COPY_SLACK];
};

// Tops the bit buffer up to at least 57 bits from the current input buffer, as far as it goes.
inline void refill(State *s) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (s->nbits <= 56 && s->avail >= 8) {
        uint64_t w;
        memcpy(&w, s->in, 8);
        const unsigned take = (63 - s->nbits) >> 3;
        s->bits |= w << s->nbits;
        s->in += take;
        s->avail -= take;
        s->used += take;
        s->nbits += take * 8;
        return;
    }
#endif
    while (s->nbits <= 56 && s->avail) {
        s->bits |= (uint64_t)*s->in++ << s->nbits;
        s->avail--;
        s->used++;
        s->nbits += 8;
    }
}

// Asks infun for input until the bit buffer holds n bits; 0 when the input ended first.
int ensure(State *s, unsigned n) {
    while (s->nbits < n) {
        if (s->avail) {
            refill(s);
            continue;
        }
        if (s->eof) return 0;
        unsigned char *buf = nullptr;
        const unsigned got = s->infun(s->inhow, &buf);
        if (got == 0 || !buf) {
            s->eof = 1;
            return 0;
        }
        s->in = buf;
        s->avail = got;
        s->used = 0;
    }
    return 1;
}

// Passes every byte after the last hand-over on; keeps the window. 0 when outfun refused.
int flush(State *s) {
    if (s->pos > s->done && s->outfun(s->outhow, s->out + s->done, s->pos - s->done)) return 0;
    s->done = s->pos;
    return 1;
}

// Makes room for one item (at most 518 bytes) once the chunk is full.
inline int room(State *s) {
    if (s->pos < WINDOW + CHUNK) return 1;
    if (!flush(s)) return 0;
    memmove(s->out, s->out + s->pos - WINDOW, WINDOW);
    s->pos = s->done = WINDOW;
    return 1;
}

int decode(State *s) {
    const Tables &t = tables();
    if (!ensure(s, 16)) return 2;
    const unsigned lit_mode = (unsigned)(s->bits & 0xff), dict = (unsigned)((s->bits >> 8) & 0xff);
    s->bits >>= 16;
    s->nbits -= 16;
    if (lit_mode > 1) return -1;
    if (dict < 4 || dict > 6) return -2;
    // Bytes before the window start count as "before the output" for distance checks.
    s->pos = s->done = WINDOW;
    for (;;) {
        if (s->nbits < 32) refill(s);
        // Every item needs at most 1 + 7 + 8 + 8 + 6 = 30 bits, so after a refill the buffer
        // holds a whole item unless the current input buffer is ending. An item found to need
        // more bits than are held is decoded again once infun has given more (input is only asked
        // for when needed, so nothing after the stream's end is taken).
        const unsigned have = s->nbits;
        const uint64_t b = s->bits;
        if (!room(s)) return 1;
        if ((b & 1) == 0) {
            unsigned used, sym;
            if (lit_mode) {
                const uint16_t e = t.lit[(b >> 1) & ((1u << LIT_BITS) - 1)];
                used = 1 + (e >> 8);
                sym = e & 0xff;
            } else {
                used = 9;
                sym = (unsigned)(b >> 1) & 0xff;
            }
            if (used > have) {
                if (!ensure(s, used)) return 2;
                continue;
            }
            s->bits >>= used;
            s->nbits -= used;
            s->out[s->pos++] = (unsigned char)sym;
            s->total++;
            continue;
        }
        unsigned used = 1;
        const uint16_t le = t.len[(b >> used) & ((1u << LEN_BITS) - 1)];
        const unsigned lsym = le & 0xff;
        used += le >> 8;
        const unsigned len = LEN_BASE[lsym] + (unsigned)((b >> used) & ((1u << LEN_EXTRA[lsym]) - 1));
        used += LEN_EXTRA[lsym];
        if (used > have) {
            if (!ensure(s, used)) return 2;
            continue;
        }
        if (len == END_LENGTH) {
            s->bits >>= used;
            s->nbits -= used;
            return 0;
        }
        const uint16_t de = t.dist[(b >> used) & ((1u << DIST_BITS) - 1)];
        used += de >> 8;
        const unsigned low = len == 2 ? 2 : dict;
        const unsigned dist =
            (((unsigned)(de & 0xff) << low) | (unsigned)((b >> used) & ((1u << low) - 1))) + 1;
        used += low;
        if (used > have) {
            if (!ensure(s, used)) return 2;
            continue;
        }
        s->bits >>= used;
        s->nbits -= used;
        if (dist > s->total) return -3;
        unsigned char *to = s->out + s->pos;
        const unsigned char *from = to - dist;
        if (dist >= 8) {
            // Eight bytes at a time; the last step may run up to 7 bytes past the end.
            for (unsigned i = 0; i < len; i += 8) memcpy(to + i, from + i, 8);
        } else {
            for (unsigned i = 0; i < len; i++) to[i] = from[i];
        }
        s->pos += len;
        s->total += len;
    }
}

} // namespace

extern "C" int blast(blast_in infun, void *inhow, blast_out outfun, void *outhow, unsigned *left,
                     unsigned char **in) {
    // The state lives on the stack of the caller's thread: about 70 KiB.
    State s;
    s.infun = infun;
    s.inhow = inhow;
    s.outfun = outfun;
    s.outhow = outhow;
    s.in = nullptr;
    s.avail = s.used = 0;
    if (left && in && *left) {
        s.in = *in;
        s.avail = *left;
    }
    s.eof = 0;
    s.bits = 0;
    s.nbits = 0;
    s.total = 0;
    s.pos = s.done = 0;
    int err = decode(&s);
    // Everything decoded goes out, also when the stream failed part way.
    if (!flush(&s) && err == 0) err = 1;
    // Whole bytes still in the bit buffer were handed over but not used: give them back.
    if (left) {
        unsigned back = s.nbits / 8;
        if (back > s.used) back = s.used; // bytes of an earlier buffer cannot be pointed at
        *left = s.avail + back;
        if (in) *in = (unsigned char *)s.in - back;
    }
    return err;
}
