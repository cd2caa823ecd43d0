// Alcohol images: a binary ".mds" descriptor (session block, 80-byte track blocks, optional
// file-name blocks) beside the ".mdf" image. Every field is checked against the descriptor's size
// before it is read.
#include "disc/disc.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fsys/fsys.h"
#include "base/bytes.h"

// Descriptors larger than this are not Alcohol descriptors.
constexpr uint32_t MDS_MAX_SIZE = 16u << 20;

// Is [off, off + n) inside the descriptor?
static int inside(uint64_t off, uint64_t n, size_t size) {
    return off <= size && n <= size - off;
}

// The track's file named by its file-name block, "" when it names none; *utf8 tells whether the
// name came from UTF-16 (and is given here as UTF-8).
static void block_file_name(const uint8_t *d, size_t size, uint32_t fnb, char *name, size_t name_size,
                            int *utf8) {
    name[0] = 0;
    *utf8 = 0;
    if (!fnb || !inside(fnb, 16, size)) return;
    uint32_t at = le32(d + fnb), wide = le32(d + fnb + 4);
    if (!at || at >= size) return;
    size_t max = name_size - 1;
    if (wide) {
        uint16_t w[DISC_PATH_MAX];
        size_t n = 0;
        for (uint64_t p = at; p + 1 < size && n < DISC_PATH_MAX - 1; p += 2) {
            uint16_t c = (uint16_t)le16(d + p);
            if (!c) break;
            w[n++] = c;
        }
        fs_utf8_from_utf16(w, n, name, name_size);
        *utf8 = 1;
    } else {
        size_t n = 0;
        for (uint64_t p = at; p < size && n < max && d[p]; p++) name[n++] = (char)d[p];
        name[n] = 0;
    }
}

// What a track block's mode means: Alcohol reads only its low four bits.
static void block_mode(uint32_t mode, int *audio, int *mode1) {
    uint32_t m = mode & 0x0F;
    *audio = m == 0x1 || m == 0x9;
    *mode1 = m == 0x2 || m == 0xA;
}

int parse_mds(const char *path, DiscImage *img) {
    size_t size = 0;
    uint8_t *d = fs_read_all(path, MDS_MAX_SIZE, &size);
    if (!d) return 0;
    int added = 0;
    uint32_t first[DISC_MAX_TRACKS];
    char image[DISC_PATH_MAX];
    uint32_t sess = size > 87 ? le32(d + 80) : 0;
    if (size <= 87 || memcmp(d, "MEDIA DESCRIPTOR", 16) != 0 || !inside(sess, 24, size) ||
        !disc_with_ext(path, ".mdf", image, sizeof image)) {
        free(d);
        return 0;
    }
    uint32_t session_end = le32(d + sess + 4), nblocks = d[sess + 10], blocks = le32(d + sess + 20);
    int refused = 0;

    for (uint32_t i = 0; i < nblocks; i++) {
        uint64_t b = (uint64_t)blocks + (uint64_t)i * 80;
        if (!inside(b, 80, size)) break;
        const uint8_t *tb = d + b;
        uint32_t point = tb[4];
        if (point < 1 || point > 99) continue; // lead-in entries
        DiscTrack *t = disc_add_track(img);
        if (!t) break;
        int audio, mode1;
        block_mode(tb[0], &audio, &mode1);
        t->number = (int32_t)point;
        t->audio = audio;
        t->sector_size = le16(tb + 16);
        t->offset = le64(tb + 40);
        // 2,336-byte sectors have no sync and header: their user data starts at byte 8.
        t->data_offset = t->sector_size == 2048 ? 0 : t->sector_size == 2336 ? 8 : (mode1 ? 16 : 24);
        char name[DISC_PATH_MAX * 3];
        int utf8;
        block_file_name(d, size, le32(tb + 52), name, sizeof name, &utf8);
        if (name[0] && name[0] != '*') {
            char where[32], file[DISC_PATH_MAX];
            snprintf(where, sizeof where, "track %u", point);
            if (!disc_resolve_name(img, path, where, name, utf8, file, sizeof file) ||
                !disc_regular_or_fail(img, path, where, file)) {
                refused = 1;
                break;
            }
            disc_copy(t->path, sizeof t->path, file);
        } else {
            disc_copy(t->path, sizeof t->path, image);
        }
        first[img->count - 1] = le32(tb + 36);
        added++;
    }
    free(d);
    if (refused) {
        img->count = 0;
        return 0;
    }

    for (int i = 0; i < img->count; i++) {
        uint32_t end = i + 1 < img->count ? first[i + 1] : session_end;
        img->tracks[i].length = end > first[i] ? end - first[i] : 0;
    }
    disc_probe_tracks(img);
    return added > 0;
}
