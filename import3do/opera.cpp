// The 3DO "Opera" file system, as far as the import needs it: the volume header in block 0, the
// root directory, the directory "BGM" and one file in it. Directories are chains of 2,048-byte
// blocks linked by offsets from their first block; entries carry a name and the block numbers of
// the file's copies, of which the first is used. Everything is big-endian. A directory is never
// followed for more than IMPORT3DO_DIR_BLOCKS blocks, so a chain that loops ends.
#include "import3do/import3do.h"
#include <string.h>
#include "base/bytes.h"
#include "base/text.h"

constexpr uint32_t OPERA_BLOCK = 2048;

// 1 when an entry's name (at most 32 bytes, 0-ended when shorter) is want but for ASCII case.
static int name_ieq(const uint8_t *entry_name, const char *want) {
    size_t n = strnlen((const char *)entry_name, 32);
    return text_ieqn((const char *)entry_name, want, n) && want[n] == 0;
}

// What a directory search found: the entry's block size, byte size and first copy.
struct OperaEntry {
    uint32_t block_size, size, copy;
};

// Looks for `name` in the directory whose first block is `first`.
static int dir_find(const DiscTrack *t, uint32_t first, const char *name, OperaEntry *out) {
    uint8_t b[OPERA_BLOCK];
    uint64_t block = first;
    for (int visited = 0; visited < IMPORT3DO_DIR_BLOCKS; visited++) {
        if (block > UINT32_MAX || !disc_read_data(t, (uint32_t)block, 1, b)) return 0;
        int32_t next = (int32_t)be32(b);
        uint64_t at = be32(b + 16);
        uint32_t flags = 0;
        // Each entry: 68 fixed bytes and the copies' block numbers, of which the first is read.
        while (at + 72 <= OPERA_BLOCK) {
            const uint8_t *e = b + at;
            flags = be32(e);
            if (name_ieq(e + 32, name)) {
                out->block_size = be32(e + 12);
                out->size = be32(e + 16);
                out->copy = be32(e + 68);
                return 1;
            }
            if (flags & 0xC0000000u) break;
            at += 72 + 4 * (uint64_t)be32(e + 64);
        }
        if ((flags & 0x80000000u) || next < 0) return 0;
        block = (uint64_t)first + (uint32_t)next;
    }
    return 0;
}

int opera_find_bgm(const DiscImage *disc, const char *name, uint32_t *first, uint32_t *size) {
    if (!disc || disc->count < 1 || !name) return 0;
    const DiscTrack *t = &disc->tracks[0];
    uint8_t v[OPERA_BLOCK];
    if (!disc_read_data(t, 0, 1, v)) return 0;
    if (v[0] != 1 || memcmp(v + 1, "\x5A\x5A\x5A\x5A\x5A", 5) != 0) return 0;
    OperaEntry dir, file;
    if (!dir_find(t, be32(v + 100), "BGM", &dir)) return 0;
    if (!dir_find(t, dir.copy, name, &file)) return 0;
    uint64_t block = file.copy;
    if (file.block_size >= OPERA_BLOCK) block *= file.block_size / OPERA_BLOCK;
    if (block > UINT32_MAX) return 0;
    *first = (uint32_t)block;
    *size = file.size;
    return 1;
}
