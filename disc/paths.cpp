// Small helpers of the disc parsers: extensions, sibling names, folders, bounded copies,
// track slots and the image's message.
#include "disc/disc.h"

#include <stdio.h>
#include <string.h>

#include "options/texts.h"

static int lower(int c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

int disc_ieq(const char *a, const char *b) {
    while (*a && lower((unsigned char)*a) == lower((unsigned char)*b)) a++, b++;
    return *a == 0 && *b == 0;
}

int disc_ieqn(const char *a, const char *b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (lower((unsigned char)a[i]) != lower((unsigned char)b[i])) return 0;
        if (!a[i]) return 1;
    }
    return 1;
}

size_t disc_dir_len(const char *path) {
    const char *a = strrchr(path, '\\'), *b = strrchr(path, '/');
    const char *s = (a && b) ? (a > b ? a : b) : (a ? a : b);
    return s ? (size_t)(s - path) + 1 : 0;
}

// A "." inside a folder name is not an extension.
const char *disc_ext(const char *path) {
    const char *dot = strrchr(path + disc_dir_len(path), '.');
    return dot ? dot : path + strlen(path);
}

int disc_with_ext(const char *path, const char *ext, char *out, size_t out_size) {
    size_t stem = (size_t)(disc_ext(path) - path), n = strlen(ext);
    if (stem + n + 1 > out_size) return 0;
    memmove(out, path, stem);
    memcpy(out + stem, ext, n + 1);
    return 1;
}

void disc_copy(char *dst, size_t dst_size, const char *src) {
    if (!dst_size) return;
    size_t n = strlen(src);
    if (n > dst_size - 1) n = dst_size - 1;
    memmove(dst, src, n);
    dst[n] = 0;
}

DiscTrack *disc_add_track(DiscImage *img) {
    if (img->count < 0 || img->count >= DISC_MAX_TRACKS) return nullptr;
    DiscTrack *t = &img->tracks[img->count++];
    memset(t, 0, sizeof *t);
    return t;
}

void disc_probe_tracks(DiscImage *img) {
    for (int i = 0; i < img->count; i++) {
        DiscTrack *t = &img->tracks[i];
        if (!t->audio && t->kind == FT_RAW && t->sector_size >= 2352)
            t->data_offset = raw_data_off(t->path, t->offset);
    }
}

void disc_fail(DiscImage *img, int row, const char *arg) {
    snprintf(img->error, sizeof img->error, tr(row), arg);
}
