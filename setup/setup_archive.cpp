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

// The output in a growing buffer; a failed allocation stops the decoder (non-zero answer).
struct DclOut {
    uint8_t *buf;
    size_t len, cap;
};

static int dcl_out(void *how, unsigned char *buf, unsigned len) {
    DclOut *o = (DclOut *)how;
    if (len > o->cap - o->len) {
        const size_t add = len;
        if (o->len > SIZE_MAX / 4 || add > SIZE_MAX / 4) return 1;
        size_t cap = o->len * 2 + add * 2;
        uint8_t *nb = (uint8_t *)realloc(o->buf, cap);
        if (!nb) return 1;
        o->buf = nb, o->cap = cap;
    }
    memcpy(o->buf + o->len, buf, len);
    o->len += len;
    return 0;
}

uint8_t *dcl_unpack(const uint8_t *arc, size_t first, size_t last, size_t size) {
    if (last < first || last - first + 1 > 0xFFFFFFFFu || size == SIZE_MAX) return nullptr;
    DclIn in = {arc + first, last - first + 1, 0};
    DclOut out = {(uint8_t *)malloc(size + 1), 0, size + 1};
    if (!out.buf) return nullptr;
    int r = blast(dcl_in, &in, dcl_out, &out, nullptr, nullptr);
    if ((r == 0 || r == -1) && out.len == size) return out.buf;
    free(out.buf);
    return nullptr;
}
