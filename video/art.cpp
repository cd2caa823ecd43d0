// The artwork list, the size limits and the transparency test (see video/art.h).
#include "video/art.h"
#include <string.h>
#include "base/bytes.h"
#include "base/text.h"

int art_list_add(ArtList *l, const char *name) {
    if (l->n >= ART_MAX_FILES || !name || !*name) return 0;
    size_t len = strlen(name);
    if (len >= sizeof l->names[0]) return 0;
    for (int i = 0; i < l->n; i++)
        if (text_ieq(l->names[i], name)) return 0;
    memcpy(l->names[l->n++], name, len + 1);
    return 1;
}

int art_size_ok(uint32_t w, uint32_t h) {
    return w >= 1 && w <= ART_MAX_SIDE && h >= 1 && h <= ART_MAX_SIDE;
}

// n counts pixels, not bytes. Alpha 250 to 255 still passes as opaque.
int art_has_alpha(const uint8_t *rgba, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (rgba[4 * i + 3] <= 249) return 1;
    return 0;
}

void art_dir_build(char *out, size_t n, const char *exe_path) {
    static const char name[] = "artwork";
    if (n < sizeof name) {
        if (n) out[0] = 0;
        return;
    }
    const char *slash = exe_path ? strrchr(exe_path, '\\') : nullptr;
    // The backslash is kept: "C:\g\a.exe" gives dir = 5 and the result "C:\g\artwork".
    size_t dir = slash ? (size_t)(slash - exe_path) + 1 : 0;
    // When folder, name and terminator don't fit together, the bare relative name is written
    // instead of a cut path.
    if (dir + sizeof name > n) dir = 0;
    memmove(out, exe_path, dir);
    memcpy(out + dir, name, sizeof name);
}

// A forward reader over read_at that fetches 512 bytes at a time, so that a run of stray bytes
// costs one read per block and not one per byte.
struct ByteReader {
    int (*read_at)(void *, uint32_t, uint8_t *, int);
    void *ctx;
    uint32_t base; // file offset of buf[0]
    int n, at;     // bytes held, next one to hand out
    uint8_t buf[512];
};

// The next byte into *c (1), or 0 at the end of the file.
static int next_byte(ByteReader *r, int *c) {
    if (r->at >= r->n) {
        r->base += (uint32_t)r->n;
        r->n = r->read_at(r->ctx, r->base, r->buf, (int)sizeof r->buf);
        r->at = 0;
        if (r->n <= 0) {
            r->n = 0;
            return 0;
        }
    }
    *c = r->buf[r->at++];
    return 1;
}

static uint32_t reader_pos(const ByteReader *r) {
    return r->base + (uint32_t)r->at;
}

static void reader_seek(ByteReader *r, uint32_t off) {
    r->base = off, r->n = 0, r->at = 0;
}

// The next marker's code into *code (1), as libjpeg finds it: bytes other than 0xFF are skipped
// (stray bytes between segments, which decoders read past with a warning), a run of 0xFF fill
// bytes is one prefix, and 0xFF 0x00 is stuffed data, not a marker. 0 at the end of the file.
static int next_marker(ByteReader *r, int *code) {
    for (;;) {
        int c;
        do {
            if (!next_byte(r, &c)) return 0;
        } while (c != 0xFF);
        do {
            if (!next_byte(r, &c)) return 0;
        } while (c == 0xFF);
        if (c != 0) {
            *code = c;
            return 1;
        }
    }
}

// JPEG: the markers after the start of image, each segment skipped by its length, up to the
// first start-of-frame (SOF0..SOF15 except DHT, JPG and DAC), which holds height and width.
static int jpeg_size(int (*read_at)(void *, uint32_t, uint8_t *, int), void *ctx, uint32_t *w, uint32_t *h) {
    ByteReader r = {read_at, ctx, 0, 0, 0, {}};
    reader_seek(&r, 2);
    for (int seg = 0; seg < 4096; seg++) {
        int c;
        if (!next_marker(&r, &c)) return 0;
        if (c == 0x01 || (c >= 0xD0 && c <= 0xD7)) continue; // no length
        if (c == 0xD9 || c == 0xDA) return 0;                // end, or scan data before any frame
        uint8_t m[7];
        uint32_t off = reader_pos(&r);
        int got = read_at(ctx, off, m, 7);
        if (got < 2) return 0;
        uint32_t len = be16(m);
        if (len < 2) return 0;
        if (c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC) {
            if (len < 7 || got != 7) return 0;
            *h = be16(m + 3), *w = be16(m + 5);
            return 1;
        }
        reader_seek(&r, off + len);
    }
    return 0;
}

int art_peek_size(int (*read_at)(void *ctx, uint32_t off, uint8_t *buf, int n), void *ctx, uint32_t *w,
                  uint32_t *h) {
    uint8_t b[26];
    int n = read_at(ctx, 0, b, sizeof b);
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 24 && memcmp(b, png, 8) == 0 && memcmp(b + 12, "IHDR", 4) == 0) {
        *w = be32(b + 16), *h = be32(b + 20);
        return 1;
    }
    if (n >= 2 && b[0] == 'B' && b[1] == 'M') {
        if (n < 22) return 0;
        uint32_t hs = le32(b + 14);
        if (hs == 12) { // the OS/2 core header: 16-bit sizes
            *w = le16(b + 18), *h = le16(b + 20);
            return 1;
        }
        if (n < 26) return 0;
        int32_t sw = (int32_t)le32(b + 18), sh = (int32_t)le32(b + 22); // a top-down picture is negative
        *w = sw < 0 ? 0u - (uint32_t)sw : (uint32_t)sw;
        *h = sh < 0 ? 0u - (uint32_t)sh : (uint32_t)sh;
        return 1;
    }
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xD8) return jpeg_size(read_at, ctx, w, h);
    return 0;
}
