// ISO 9660 directory records: the walk over one directory's sectors that the setup uses for the
// root of the data track. Portable; the records come from outside and are checked before use.
#include <string.h>

#include "setup/setup.h"
#include "base/bytes.h"

int iso_walk_dir(const uint8_t *dir, uint32_t size, IsoEntry *out, int max) {
    int n = 0;
    uint64_t off = 0;
    while (off < size && n < max) {
        const uint8_t *r = dir + off;
        uint32_t len = r[0];
        if (len == 0) { // no more records in this sector
            off = (off / 2048 + 1) * 2048;
            continue;
        }
        // A record never crosses its sector; one that would, or that is shorter than its fixed
        // part and its name, is not a record this walk can trust.
        if (off % 2048 + len > 2048 || len < 34 || 33u + r[32] > len) return -1;
        uint32_t name_len = r[32];
        if (!(name_len == 1 && r[33] <= 1)) {
            IsoEntry *e = &out[n++];
            uint32_t k = name_len < 63 ? name_len : 63;
            memcpy(e->name, r + 33, k);
            e->name[k] = 0;
            char *semi = strchr(e->name, ';');
            if (semi) *semi = 0;
            size_t l = strlen(e->name);
            if (l && e->name[l - 1] == '.') e->name[l - 1] = 0;
            e->extent = le32(r + 2);
            e->size = le32(r + 10);
            e->directory = (r[25] & 2) != 0;
        }
        off += len;
    }
    return n;
}
