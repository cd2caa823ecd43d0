// The RTPatch file reader: primitive reads over a patch held in memory (variable-length
// integers, length-prefixed strings, 34-byte file records), the file checksum, and rtp_add, which
// checks a patch's header, collects its entries and keeps it in the patch table.
#include "patch/patch.h"

#include <stdlib.h>
#include <string.h>
#include "base/bytes.h"

// Parses patch files held in memory into a fixed table of patches and their entries. rtp_add
// claims the next free slot, rules out duplicates, then runs the header reader and the entry
// reader over one forward-moving cursor, so fields must be consumed in file order even when their
// values are dropped. The cursor's error flag stays set once a read runs short, which lets the
// readers check it after several reads. Entries point into their patch's buffer and become invalid
// when the slot is released.
RtpPatch g_rtp[RTP_MAX_PATCHES];
int g_nrtp;
char g_rtp_base[260];

// Bytes left before the end; 0 once past it.
static size_t left(const RtpCursor *c) {
    return c->pos < c->end ? (size_t)(c->end - c->pos) : 0;
}

// Copies n raw bytes (or fewer, the rest zero) and moves past them; short reads set the error.
static void get(RtpCursor *c, void *out, size_t n) {
    size_t have = left(c), k = have < n ? have : n;
    if (out) {
        if (k) memcpy(out, c->pos, k);
        memset((uint8_t *)out + k, 0, n - k);
    }
    // A short read parks the cursor at the end, so later reads fail too instead of resuming at a
    // wrong offset.
    if (k < n) {
        c->err = 1;
        c->pos = c->end;
    } else {
        c->pos += n;
    }
}

static uint32_t get16(RtpCursor *c) {
    uint8_t b[2];
    get(c, b, 2);
    return le16(b);
}

static uint32_t get32(RtpCursor *c) {
    uint8_t b[4];
    get(c, b, 4);
    return le32(b);
}

static void skip(RtpCursor *c, size_t n) {
    get(c, nullptr, n);
}

// Bit 0x80 of the first byte is the sign. Without 0x40 the low six bits are the value; with it,
// the run of ones from 0x20 down counts k, and k + 1 more bytes follow, lowest first. Bytes 0x41
// 0x02 give k = 0 and 1 << 8 | 2 = 258; 0xC1 0x02 gives -258.
int64_t rtp_vli(RtpCursor *c) {
    uint8_t b = 0;
    get(c, &b, 1);
    uint64_t mag;
    if (!(b & 0x40)) {
        mag = b & 0x3F;
    } else {
        int k = 0;
        while (k < 6 && (b & (0x20 >> k))) k++;
        uint8_t x[7];
        get(c, x, (size_t)k + 1);
        mag = 0;
        for (int i = k; i >= 0; i--) mag = mag << 8 | x[i];
        // The first byte's bits below the run's closing zero go on top; from k = 5 on none remain.
        if (k < 5) mag |= (uint64_t)(b & ((0x20 >> k) - 1)) << (8 * (k + 1));
    }
    return (b & 0x80) ? -(int64_t)mag : (int64_t)mag;
}

// The length counts a last byte that is not copied, so 0 and 1 both give an empty string and 4
// gives three characters. Text too long for out is cut, but the cursor still passes all of it.
void rtp_lps(RtpCursor *c, char *out, size_t out_size) {
    if (out && out_size) out[0] = 0;
    uint8_t b = 0;
    get(c, &b, 1);
    size_t n = b;
    if (n == 255) n = get16(c);
    if (c->err) return;
    if (left(c) < n) {
        c->err = 1;
        c->pos = c->end;
        return;
    }
    if (out && out_size && n > 1) {
        size_t k = n - 1;
        if (k > out_size - 1) k = out_size - 1;
        memcpy(out, c->pos, k);
        out[k] = 0;
    }
    c->pos += n;
}

void rtp_entry(RtpCursor *c, RtpFileRec *out) {
    uint8_t r[34];
    get(c, r, sizeof r);
    if (!out) return;
    memcpy(out->name, r, 13);
    out->name[13] = 0;
    out->size = le32(r + 16);
    out->sum = le32(r + 30) & 0x3FFFFFFF;
}

// A 30-bit value, rotated left by 8 after each byte is XORed in: byte 0x01 gives 0x100, and a
// following 0x00 makes it 0x10000. Empty input gives 0.
uint32_t rtp_checksum(const uint8_t *p, size_t n) {
    uint32_t s = 0;
    for (size_t i = 0; i < n; i++) {
        uint32_t t = s ^ p[i];
        s = ((t << 8) | (t >> 22)) & 0x3FFFFFFF;
    }
    return s;
}

static void copy_cut(char *dst, size_t dst_size, const char *src) {
    size_t n = strlen(src);
    if (n > dst_size - 1) n = dst_size - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

static void release(RtpPatch *p) {
    free(p->entries);
    free(p->data);
    memset(p, 0, sizeof *p);
}

void rtp_clear(void) {
    for (int i = 0; i < g_nrtp; i++) release(&g_rtp[i]);
    g_nrtp = 0;
}

// The header: magic, version, flags and the folder list. 1 when the patch may be read on.
static int read_header(RtpCursor *c, RtpPatch *p, uint32_t *def_word) {
    if (left(c) < 2 || c->pos[0] != 'K' || c->pos[1] != '*') return 0;
    skip(c, 2);
    if (get16(c) > 0x209) return 0;
    uint32_t h = get16(c);
    // The extra 32-bit word is consumed only when 0x8000 is set.
    if ((h & 0x8000) && (get32(c) & 0x10007)) return 0;
    *def_word = get16(c);
    skip(c, 8 + 2 + 2);
    uint8_t g[2] = {0, 0};
    get(c, g, 2);
    if (g[0] & 4) skip(c, 4);
    skip(c, 4);
    if (h & 0x200) {
        uint32_t n = get16(c);
        if (n > RTP_MAX_FOLDERS) return 0;
        for (uint32_t i = 0; i < n; i++) rtp_lps(c, p->folders[i], sizeof p->folders[i]);
        p->nfolders = n;
    }
    return !c->err;
}

// Reads n 34-byte records, keeping the first in first (if any). 0 when they cannot all be there.
static int read_records(RtpCursor *c, int64_t n, RtpFileRec *first) {
    // Dividing avoids the overflow n * 34 could have: with 100 bytes left, at most 2 records pass.
    if (n < 0 || (uint64_t)n > left(c) / 34) {
        c->err = 1;
        return 0;
    }
    for (int64_t i = 0; i < n; i++) rtp_entry(c, i == 0 ? first : nullptr);
    return 1;
}

// One entry after its flags word f; 1 when it was read whole.
static int read_entry(RtpCursor *c, RtpEntry *e, uint32_t f, uint32_t def_word) {
    memset(e, 0, sizeof *e);
    e->type = f >> 12;
    uint32_t w = (f & 2) ? get16(c) : 0;
    char long_name[64] = "";
    if (f & 4) rtp_lps(c, long_name, sizeof long_name);
    e->folder = -1;
    // The entry's own word, when present, decides whether a folder number follows; otherwise the
    // header's word does.
    if ((f & 2) ? (w & 0xC0) : def_word) {
        int64_t v = rtp_vli(c);
        e->folder = (v >= INT32_MIN && v <= INT32_MAX) ? (int32_t)v : -1;
    }
    if (f & 0x80) rtp_vli(c);
    if (f & 0x100) skip(c, 2);
    if ((f & 0x200) && e->type != RTP_NODATA) {
        rtp_lps(c, nullptr, 0);
        rtp_lps(c, nullptr, 0);
    }
    // Such an entry keeps no name, sizes or data, yet still counts in the list.
    if (e->type == RTP_NODATA) {
        skip(c, 16);
        return !c->err;
    }
    skip(c, 10);
    int64_t nold = 0, nnew;
    if (e->type == RTP_CHANGED) {
        skip(c, 2);
        nold = rtp_vli(c);
        nnew = rtp_vli(c);
    } else {
        nnew = rtp_vli(c);
    }
    skip(c, 4);
    uint32_t len = get32(c);
    RtpFileRec o = {}, n = {};
    if (c->err || !read_records(c, nold, &o) || !read_records(c, nnew, &n)) return 0;
    if (len > left(c)) return 0;
    e->data = c->pos;
    e->len = len;
    c->pos += len;
    e->old_size = o.size;
    e->old_sum = o.sum;
    e->new_size = n.size;
    e->new_sum = n.sum;
    // The long name wins; without one, a changed file goes by its first old record, others by
    // their first new one.
    copy_cut(e->name, sizeof e->name, long_name[0] ? long_name : (e->type == RTP_CHANGED ? o.name : n.name));
    return !c->err;
}

// Reads every entry up to the type-1 entry; 1 when the list is complete and not empty.
static int read_entries(RtpCursor *c, RtpPatch *p, uint32_t def_word) {
    for (;;) {
        if (left(c) < 2 || c->err) return 0;
        uint32_t f = get16(c);
        if ((f >> 12) == 1) return p->nentries > 0;
        if (p->nentries == p->cap) {
            uint32_t cap = p->cap ? p->cap * 2 : 64;
            RtpEntry *grown = (RtpEntry *)realloc(p->entries, cap * sizeof(RtpEntry));
            if (!grown) return 0;
            p->entries = grown;
            p->cap = cap;
        }
        // Filled in place but counted only once whole, so a failed read never adds a partial
        // entry.
        if (!read_entry(c, &p->entries[p->nentries], f, def_word)) return 0;
        p->nentries++;
    }
}

// Takes ownership of data on every path: it is kept in the table or freed, so callers must not
// free it afterwards.
int rtp_add(const char *name, uint8_t *data, uint32_t size) {
    if (g_nrtp >= RTP_MAX_PATCHES) {
        free(data);
        return 0;
    }
    RtpPatch *p = &g_rtp[g_nrtp];
    memset(p, 0, sizeof *p);
    copy_cut(p->name, sizeof p->name, name);
    p->data = data;
    p->size = size;
    for (int i = 0; i < g_nrtp; i++)
        if (g_rtp[i].size == size && (size == 0 || memcmp(g_rtp[i].data, data, size) == 0)) {
            lg("patch: %s = %s", p->name, g_rtp[i].name);
            release(p);
            return 0;
        }
    RtpCursor c = {data, data + size, 0};
    uint32_t def_word = 0;
    if (!data || !read_header(&c, p, &def_word) || !read_entries(&c, p, def_word)) {
        lg("patch: %s is not a usable RTPatch file", p->name);
        release(p);
        return 0;
    }
    lg("patch: %s (%d files)", p->name, (int)p->nentries);
    g_nrtp++;
    return 1;
}
