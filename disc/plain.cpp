// Plain images (a lone data track as 2,048-byte or raw sectors, audio tracks as sound files beside
// it) and the length completion shared with the cue sheet and CloneCD parsers.
#include "disc/disc.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "fsys/fsys.h"

static const uint8_t k_sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

void fix_lengths(DiscImage *img) {
    for (int i = 0; i < img->count; i++) {
        DiscTrack *t = &img->tracks[i];
        if (t->kind != FT_RAW) continue; // encoded audio has no sectors
        if (t->length == 0 && t->sector_size > 0) {
            uint64_t end = 0;
            if (!fs_size(t->path, &end)) end = 0;
            if (i + 1 < img->count) {
                const DiscTrack *n = &img->tracks[i + 1];
                if (n->kind == FT_RAW && disc_ieq(n->path, t->path)) end = n->offset;
            }
            if (t->offset < end) {
                uint64_t len = (end - t->offset) / t->sector_size;
                t->length = len > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)len;
            }
        }
        if (!t->audio && t->sector_size >= 2352) t->data_offset = raw_data_off(t->path, t->offset);
    }
}

// The value of the last run of decimal digits before the name's last "."; -1 without one.
static int last_digit_run(const char *name) {
    const char *end = disc_ext(name);
    const char *p = end;
    while (p > name && !(p[-1] >= '0' && p[-1] <= '9')) p--;
    if (p == name) return -1;
    const char *q = p;
    while (q > name && q[-1] >= '0' && q[-1] <= '9') q--;
    long v = 0;
    for (; q < p; q++) {
        v = v * 10 + (*q - '0');
        if (v > 1000) v = 1000; // anything above 99 is refused anyway
    }
    return (int)v;
}

struct SiblingScan {
    DiscImage *img;
    char folder[DISC_PATH_MAX];
};

static void add_sibling(const char *name, void *ctx) {
    SiblingScan *sc = (SiblingScan *)ctx;
    int kind = ftype_of(name);
    if (kind == FT_RAW || disc_ext(name) == name) return;
    int num = last_digit_run(name);
    if (num < 2 || num > 99) return;
    for (int i = 0; i < sc->img->count; i++)
        if (sc->img->tracks[i].number == num) return;
    char path[DISC_PATH_MAX];
    if ((size_t)snprintf(path, sizeof path, "%s%s", sc->folder, name) >= sizeof path) return; // would be cut
    DiscTrack *t = disc_add_track(sc->img);
    if (!t) return;
    t->number = num;
    t->audio = 1;
    t->kind = kind;
    disc_copy(t->path, sizeof t->path, path);
}

int parse_iso(const char *path, DiscImage *img) {
    DiscTrack *t = disc_add_track(img);
    if (!t) return 1;
    t->number = 1;
    disc_copy(t->path, sizeof t->path, path);
    uint8_t head[12] = {0};
    fs_read_at(path, 0, head, sizeof head);
    t->sector_size = memcmp(head, k_sync, sizeof k_sync) == 0 ? 2352 : 2048;
    fix_lengths(img);

    SiblingScan sc;
    sc.img = img;
    size_t dl = disc_dir_len(path);
    if (dl >= sizeof sc.folder) dl = sizeof sc.folder - 1;
    memcpy(sc.folder, path, dl);
    sc.folder[dl] = 0;
    fs_list(sc.folder, "", add_sibling, &sc);

    std::stable_sort(img->tracks, img->tracks + img->count,
                     [](const DiscTrack &a, const DiscTrack &b) { return a.number < b.number; });
    return 1;
}
