// CloneCD images: an INI descriptor (one "TRACK n" section per track, keys "MODE" and "INDEX 1")
// beside a raw 2,352-byte ".img".
#include "disc/disc.h"

#include <stdio.h>
#include <stdlib.h>

#include "fsys/fsys.h"
#include "base/texts.h"

// Descriptors larger than this are not CloneCD descriptors.
constexpr uint32_t CCD_MAX_SIZE = 16u << 20;

int parse_ccd(const char *path, DiscImage *img) {
    char image[DISC_PATH_MAX];
    if (!disc_with_ext(path, ".img", image, sizeof image)) {
        disc_fail(img, S_CANNOT_OPEN, path);
        return 0;
    }
    if (!fs_exists(image)) {
        disc_fail(img, S_CANNOT_OPEN, image);
        return 0;
    }
    size_t size = 0;
    char *text = (char *)fs_read_all(path, CCD_MAX_SIZE, &size);
    if (!text) return 0;
    int added = 0;
    for (int n = 1; n <= 99; n++) {
        char sec[16];
        snprintf(sec, sizeof sec, "TRACK %d", n);
        int32_t mode = (int32_t)ini_get_int(text, size, sec, "MODE", -1);
        if (mode < 0) continue;
        uint32_t index1 = ini_get_int(text, size, sec, "INDEX 1", 0);
        DiscTrack *t = disc_add_track(img);
        if (!t) break;
        t->number = n;
        t->audio = mode == 0;
        disc_copy(t->path, sizeof t->path, image);
        t->sector_size = 2352;
        t->offset = (uint64_t)index1 * 2352;
        t->data_offset = mode == 2 ? 24 : 16;
        added++;
    }
    free(text);
    fix_lengths(img);
    return added > 0;
}
