// zndrx-disc: how a maintainer looks at a user's disc image.
//   zndrx-disc IMAGE                 prints the track table, one track a line
//   zndrx-disc IMAGE --extract N OUT writes the user data of data track N to OUT (2,048-byte sectors)
// Exit code 0 on success, 1 on failure (the image's message or the reason on stderr). The
// reader's log lines (names found beside the descriptor, unknown modes, refused names) go to
// stderr as well.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "disc/disc.h"

static DiscImage g_img;

static const char *kind_name(int k) {
    static const char *const names[] = {"raw", "wav", "mp3", "ogg", "flac"};
    return (k >= 0 && k <= 4) ? names[k] : "?";
}

static int print_table(void) {
    for (int i = 0; i < g_img.count; i++) {
        const DiscTrack *t = &g_img.tracks[i];
        printf("%d\t%s\t%s\t%s\t%llu\t%u\t%u\t%u\n", t->number, t->audio ? "audio" : "data", t->path,
               kind_name(t->kind), (unsigned long long)t->offset, t->sector_size, t->data_offset, t->length);
    }
    return 0;
}

static int extract(const char *num, const char *out) {
    char *end;
    long n = strtol(num, &end, 10);
    const DiscTrack *t = nullptr;
    for (int i = 0; *num && !*end && i < g_img.count; i++)
        if (g_img.tracks[i].number == n) t = &g_img.tracks[i];
    if (!t) {
        fprintf(stderr, "no track %s\n", num);
        return 1;
    }
    if (t->audio) {
        fprintf(stderr, "track %s is an audio track\n", num);
        return 1;
    }
    if (t->length == 0) {
        fprintf(stderr, "track %s has no sectors\n", num);
        return 1;
    }
    FILE *f = fopen(out, "wb");
    if (!f) {
        fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    const uint32_t chunk = 512;
    static uint8_t buf[512 * 2048];
    for (uint32_t lba = 0; lba < t->length; lba += chunk) {
        uint32_t c = t->length - lba < chunk ? t->length - lba : chunk;
        if (!disc_read_data(t, lba, c, buf)) {
            fprintf(stderr, "cannot read sectors %u to %u of track %s\n", lba, lba + c - 1, num);
            fclose(f);
            remove(out);
            return 1;
        }
        if (fwrite(buf, 2048, c, f) != c) {
            fprintf(stderr, "cannot write %s\n", out);
            fclose(f);
            remove(out);
            return 1;
        }
    }
    if (fclose(f) != 0) {
        fprintf(stderr, "cannot write %s\n", out);
        remove(out);
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 2 && !(argc == 5 && strcmp(argv[2], "--extract") == 0)) {
        fprintf(stderr, "usage: zndrx-disc IMAGE [--extract N OUT]\n");
        return 1;
    }
    if (!disc_open(argv[1], &g_img)) {
        fprintf(stderr, "%s\n", g_img.error);
        return 1;
    }
    return argc == 2 ? print_table() : extract(argv[3], argv[4]);
}
