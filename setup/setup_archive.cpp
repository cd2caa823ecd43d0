// The game's packed archive: the items of its text index "IMAGE.DAT" and the decoding of one
// member, a PKWare DCL imploded stream, through blast's callbacks.
#include <stdlib.h>
#include <string.h>

#include "setup/setup.h"

#include "disc/blast.h"

const char *index_item(char **at) {
    char *p = *at;
    while (*p == '\r' || *p == '\n') p++;
    if (!*p) {
        *at = p;
        return nullptr;
    }
    char *item = p;
    while (*p && *p != '\r' && *p != '\n') p++;
    if (*p) *p++ = 0;
    *at = p;
    return item;
}

// The whole range is handed over on the first call; nothing after.
struct DclIn {
    const uint8_t *data;
    size_t len;
    int given;
};

static unsigned dcl_in(void *how, unsigned char **buf) {
    DclIn *in = (DclIn *)how;
    if (in->given) return 0;
    in->given = 1;
    *buf = (unsigned char *)in->data;
    return (unsigned)in->len;
}

// The output in a buffer of the declared size; a stream that decodes to more stops the decoder
// (non-zero answer) as soon as it does.
struct DclOut {
    uint8_t *buf;
    size_t len, limit;
};

static int dcl_out(void *how, unsigned char *buf, unsigned len) {
    DclOut *o = (DclOut *)how;
    if (len > o->limit - o->len) return 1;
    memcpy(o->buf + o->len, buf, len);
    o->len += len;
    return 0;
}

uint8_t *dcl_unpack(const uint8_t *arc, size_t first, size_t last, size_t size) {
    if (last < first || last - first + 1 > 0xFFFFFFFFu || size == SIZE_MAX) return nullptr;
    const uint64_t in_bytes = last - first + 1;
    if ((uint64_t)size > in_bytes * DCL_MAX_RATIO + 16) return nullptr; // more than the stream can hold
    DclIn in = {arc + first, (size_t)in_bytes, 0};
    DclOut out = {(uint8_t *)malloc(size + 1), 0, size};
    if (!out.buf) return nullptr;
    int r = blast(dcl_in, &in, dcl_out, &out, nullptr, nullptr);
    if ((r == 0 || r == -1) && out.len == size) return out.buf;
    free(out.buf);
    return nullptr;
}
