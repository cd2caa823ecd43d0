// Plain images (a lone data track as 2,048-byte or raw sectors, audio tracks as sound files beside
// it) and the length completion shared with the cue sheet and CloneCD parsers.
#include "disc/disc.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "fsys/fsys.h"
#include "base/text.h"
#include "base/log.h"

static const uint8_t k_sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

static int own_layout_has_pvd(const DiscTrack *t) {
    if (t->sector_size < 2352) return disc_pvd_at(t->path, t->offset, t->sector_size, t->data_offset);
    return disc_pvd_at(t->path, t->offset, t->sector_size, 16) ||
           disc_pvd_at(t->path, t->offset, t->sector_size, 24);
}

void fix_lengths(DiscImage *img) {
    for (int i = 0; i < img->count; i++) {
        DiscTrack *t = &img->tracks[i];
        if (t->kind != FT_RAW) continue; // encoded audio has no sectors
        if (t->length == 0 && t->sector_size > 0) {
            uint64_t end = 0;
            if (!fs_size(t->path, &end)) end = 0;
            const uint64_t file_end = end;
            if (i + 1 < img->count) {
                const DiscTrack *n = &img->tracks[i + 1];
                if (n->kind == FT_RAW && text_ieq(n->path, t->path)) end = n->offset;
            }
            // A data track that ends with its file, whose sector size does not divide what it
            // holds and under which no volume descriptor is found: the layout that has one.
            uint32_t ss, doff;
            if (!t->audio && end == file_end && t->offset < end && (end - t->offset) % t->sector_size &&
                !own_layout_has_pvd(t) && disc_find_layout(t->path, t->offset, &ss, &doff) &&
                (ss != t->sector_size || doff != t->data_offset)) {
                lg("disc: %s: %u-byte sectors do not fit the file; an ISO 9660 volume is found with %u-byte "
                   "sectors, data at %u",
                   t->path, t->sector_size, ss, doff);
                t->sector_size = ss;
                t->data_offset = doff;
            }
            if (t->offset < end) {
                uint64_t len = (end - t->offset) / t->sector_size;
                t->length = len > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)len;
            }
        }
        if (!t->audio && t->sector_size >= 2352) t->data_offset = disc_probe_offset(t);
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
    // The layout under which the ISO 9660 volume descriptor is found; without one, a sync pattern
    // at the start means raw sectors, 2,448 bytes apart when the next sync is found there.
    if (!disc_find_layout(path, 0, &t->sector_size, &t->data_offset)) {
        uint8_t head[2448 + 12] = {0};
        fs_read_at(path, 0, head, sizeof head);
        int raw = memcmp(head, k_sync, sizeof k_sync) == 0;
        int sub = raw && memcmp(head + 2448, k_sync, sizeof k_sync) == 0 &&
                  memcmp(head + 2352, k_sync, sizeof k_sync);
        t->sector_size = sub ? 2448 : raw ? 2352 : 2048;
        t->data_offset = 0;
    }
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
