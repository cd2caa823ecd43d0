// The AdLib instrument bank (BNK) reader: a 28-byte header ("ADLIB-" at offset 2, the number
// of named entries at 10, the name list's and the data's offsets at 12 and 16), 12-byte name
// entries (data index, one byte, a 9-byte name) and 30-byte instrument records.
#include "audio/audio.h"
#include "audio/music.h"
#include "fsys/fsys.h"
#include <string.h>
#include "base/bytes.h"

static int blank_name(const uint8_t *name) {
    static const char b[] = "blank";
    for (int i = 0; i < 5; i++)
        if ((name[i] | 0x20) != b[i]) return 0;
    return 1;
}

int bnk_parse(const uint8_t *data, size_t size, uint8_t (*dest)[BNK_RECORD], uint8_t *note, uint8_t *present,
              int *loaded) {
    if (loaded) *loaded = 0;
    if (size > BNK_READ_MAX) size = BNK_READ_MAX;
    if (!data || size < 28 || memcmp(data + 2, "ADLIB-", 6) != 0) return 0;
    uint32_t n = le16(data + 10);
    uint64_t names = le32(data + 12) & 0xFFFFFF, recs = le32(data + 16) & 0xFFFFFF;
    for (uint32_t i = 0; i < n && i < 128; i++) {
        uint64_t e = names + 12ull * i;
        if (e + 12 > size) break;
        uint64_t r = recs + (uint64_t)BNK_RECORD * le16(data + e);
        if (r + BNK_RECORD > size) continue;
        memcpy(dest[i], data + r, BNK_RECORD);
        if (note) note[i] = data[e + 2];
        if (present) present[i] = !blank_name(data + e + 3);
        if (loaded) (*loaded)++;
    }
    return 1;
}

int bnk_load(const char *path, uint8_t (*dest)[BNK_RECORD], uint8_t *note, uint8_t *present) {
    uint8_t buf[BNK_READ_MAX];
    size_t got = fs_read_at(path, 0, buf, sizeof buf);
    int loaded;
    if (!bnk_parse(buf, got, dest, note, present, &loaded)) return 0;
    uint32_t stated = le16(buf + 10);
    if (stated > 128) stated = 128;
    if ((uint32_t)loaded < stated) lg("MIDI FM: %s holds %d of %u instruments", path, loaded, stated);
    return 1;
}
