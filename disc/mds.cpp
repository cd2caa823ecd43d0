// Alcohol images: a binary ".mds" descriptor (session block, 80-byte track blocks, optional
// file-name blocks) beside the ".mdf" image. Every field is checked against the descriptor's size
// before it is read.
#include "disc/disc.h"

#include <stdlib.h>
#include <string.h>

#include "fsys/fsys.h"

// Descriptors larger than this are not Alcohol descriptors.
#define MDS_MAX_SIZE (16u << 20)

static uint32_t le16(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}
static uint32_t le32(const uint8_t *p) {
    return le16(p) | le16(p + 2) << 16;
}
static uint64_t le64(const uint8_t *p) {
    return (uint64_t)le32(p) | (uint64_t)le32(p + 4) << 32;
}

// Is [off, off + n) inside the descriptor?
static int inside(uint64_t off, uint64_t n, size_t size) {
    return off <= size && n <= size - off;
}

// The track's file named by its file-name block, or "" when it names none.
static void block_file_name(const uint8_t *d, size_t size, uint32_t fnb, char *name, size_t name_size) {
    name[0] = 0;
    if (!fnb || !inside(fnb, 16, size)) return;
    uint32_t at = le32(d + fnb), wide = le32(d + fnb + 4);
    if (!at || at >= size) return;
    size_t max = name_size - 1;
    if (wide) {
        uint16_t w[DISC_PATH_MAX];
        size_t n = 0;
        for (uint64_t p = at; p + 1 < size && n < max; p += 2) {
            uint16_t c = (uint16_t)le16(d + p);
            if (!c) break;
            w[n++] = c;
        }
        fs_path_from_utf16(w, n, name, name_size);
    } else {
        size_t n = 0;
        for (uint64_t p = at; p < size && n < max && d[p]; p++) name[n++] = (char)d[p];
        name[n] = 0;
    }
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
    size_t folder = disc_dir_len(path);

    for (uint32_t i = 0; i < nblocks; i++) {
        uint64_t b = (uint64_t)blocks + (uint64_t)i * 80;
        if (!inside(b, 80, size)) break;
        const uint8_t *tb = d + b;
        uint32_t point = tb[4];
        if (point < 1 || point > 99) continue; // lead-in entries
        DiscTrack *t = disc_add_track(img);
        if (!t) break;
        uint32_t mode = tb[0];
        t->number = (int32_t)point;
        t->audio = mode == 0xA9;
        t->sector_size = le16(tb + 16);
        t->offset = le64(tb + 40);
        // 2,336-byte sectors have no sync and header: their user data starts at byte 8.
        t->data_offset = t->sector_size == 2048 ? 0 : t->sector_size == 2336 ? 8 : (mode == 0xAA ? 16 : 24);
        char name[DISC_PATH_MAX];
        block_file_name(d, size, le32(tb + 52), name, sizeof name);
        if (name[0] && name[0] != '*' && folder + strlen(name) < DISC_PATH_MAX) {
            memcpy(t->path, path, folder);
            memcpy(t->path + folder, name, strlen(name) + 1);
        } else {
            disc_copy(t->path, sizeof t->path, image);
        }
        first[img->count - 1] = le32(tb + 36);
        added++;
    }
    free(d);

    for (int i = 0; i < img->count; i++) {
        uint32_t end = i + 1 < img->count ? first[i + 1] : session_end;
        img->tracks[i].length = end > first[i] ? end - first[i] : 0;
    }
    disc_probe_tracks(img);
    return added > 0;
}
