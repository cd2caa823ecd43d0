// Nero images: one ".nrg" file whose descriptor chunks (DAOX/DAOI disc-at-once, ETN2/ETNF
// track-at-once) sit at its end, located by the footer in its last 12 bytes. All values are
// big-endian; every entry is checked against its chunk and the chunk area before it is read.
#include "disc/disc.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fsys/fsys.h"
#include "base/bytes.h"
#include "base/log.h"

// A chunk area larger than this is not a Nero descriptor (real ones take a few kilobytes).
constexpr uint32_t NRG_MAX_CHUNKS = 16u << 20;

static uint32_t clamp32(uint64_t v) {
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)v;
}

// The track modes Nero writes, the same codes in both chunk kinds.
struct NrgMode {
    uint8_t code;
    uint8_t audio;
    uint16_t sector_size, data_offset;
};
static const NrgMode k_modes[] = {
    {0x00, 0, 2048, 0},  // Mode 1
    {0x02, 0, 2048, 0},  // Mode 2 Form 1
    {0x03, 0, 2336, 8},  // Mode 2 without sync and header
    {0x05, 0, 2352, 16}, // Mode 1 raw
    {0x06, 0, 2352, 24}, // Mode 2 raw
    {0x07, 1, 2352, 16}, // audio
    {0x0F, 0, 2448, 16}, // Mode 1 raw with subchannel
    {0x10, 1, 2448, 16}, // audio with subchannel
    {0x11, 0, 2448, 24}, // Mode 2 raw with subchannel
};

static const NrgMode *find_mode(uint32_t code) {
    for (const NrgMode &m : k_modes)
        if (m.code == code) return &m;
    return nullptr;
}

// The user data of a sector of that size when the mode does not say: none for 2,048, after the
// subheader for 2,336, after sync and header otherwise (the probe corrects Mode 2).
static uint32_t offset_by_size(uint32_t ss) {
    return ss == 2048 ? 0 : ss == 2336 ? 8 : 16;
}

static void add_dao(DiscImage *img, const char *path, const uint8_t *c, uint64_t n, int wide) {
    if (n < 22) return;
    uint32_t first = c[20], last = c[21];
    if (last < first) return;
    uint64_t esize = wide ? 42 : 30;
    for (uint32_t num = first; num <= last; num++) {
        uint64_t e = 22 + (uint64_t)(num - first) * esize;
        if (e + esize > n) break;
        const uint8_t *p = c + e;
        DiscTrack *t = disc_add_track(img);
        if (!t) break;
        // The mode is byte 14 alone; byte 15 holds something else.
        uint32_t ss = be16(p + 12), code = p[14];
        uint64_t start = wide ? be64(p + 26) : be32(p + 22);
        uint64_t end = wide ? be64(p + 34) : be32(p + 26);
        const NrgMode *m = find_mode(code);
        if (ss == 0) ss = 2352; // as the oldest images have it
        t->number = (int32_t)num;
        if (m) {
            t->audio = m->audio;
            t->data_offset = ss == m->sector_size ? m->data_offset : offset_by_size(ss);
        } else {
            uint32_t both = be16(p + 14);
            t->audio = both == 0x0007 || both == 0x0700;
            t->data_offset = offset_by_size(ss);
            lg("disc: %s, track %u: unknown Nero mode 0x%02X, %s with %u-byte sectors", path, num, code,
               t->audio ? "audio" : "data", ss);
        }
        disc_copy(t->path, sizeof t->path, path);
        t->sector_size = ss;
        t->offset = start;
        t->length = end > start ? clamp32((end - start) / ss) : 0;
    }
}

static void add_etn(DiscImage *img, const char *path, const uint8_t *c, uint64_t n, int wide) {
    uint64_t esize = wide ? 32 : 20;
    for (uint64_t e = 0; e + esize <= n; e += esize) {
        const uint8_t *p = c + e;
        DiscTrack *t = disc_add_track(img);
        if (!t) break;
        uint64_t start = wide ? be64(p) : be32(p), bytes = wide ? be64(p + 8) : be32(p + 4);
        uint32_t code = wide ? be32(p + 16) : be32(p + 8);
        t->number = img->count;
        disc_copy(t->path, sizeof t->path, path);
        t->offset = start;
        const NrgMode *m = find_mode(code);
        if (m) {
            t->audio = m->audio;
            t->sector_size = m->sector_size;
            t->data_offset = m->data_offset;
        } else {
            t->audio = 0;
            t->sector_size = 2352;
            t->data_offset = 16;
            lg("disc: %s, track %d: unknown Nero mode 0x%02X, data with 2352-byte sectors", path, t->number,
               code);
        }
        t->length = clamp32(bytes / t->sector_size);
    }
}

int parse_nrg(const char *path, DiscImage *img) {
    uint64_t size = 0;
    uint8_t foot[12];
    if (!fs_size(path, &size) || size <= 15 || fs_read_at(path, size - 12, foot, 12) != 12) return 0;
    uint64_t at;
    if (memcmp(foot, "NER5", 4) == 0)
        at = be64(foot + 4);
    else if (memcmp(foot + 4, "NERO", 4) == 0)
        at = be32(foot + 8);
    else
        return 0;
    if (at >= size || size - at > NRG_MAX_CHUNKS) return 0;
    size_t n = (size_t)(size - at);
    uint8_t *area = (uint8_t *)malloc(n);
    if (!area) return 0;
    if (fs_read_at(path, at, area, n) != n) {
        free(area);
        return 0;
    }
    for (uint64_t pos = 0; pos + 8 <= n;) {
        const uint8_t *h = area + pos;
        uint64_t len = be32(h + 4), avail = n - pos - 8;
        uint64_t body = len < avail ? len : avail; // a chunk cut off by the end of the file
        if (memcmp(h, "END!", 4) == 0) break;
        if (memcmp(h, "DAOX", 4) == 0)
            add_dao(img, path, h + 8, body, 1);
        else if (memcmp(h, "DAOI", 4) == 0)
            add_dao(img, path, h + 8, body, 0);
        else if (memcmp(h, "ETN2", 4) == 0)
            add_etn(img, path, h + 8, body, 1);
        else if (memcmp(h, "ETNF", 4) == 0)
            add_etn(img, path, h + 8, body, 0);
        pos += 8 + len;
    }
    free(area);
    disc_probe_tracks(img);
    return img->count > 0;
}
