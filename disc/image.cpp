// Opening a disc image (choice of parser by extension and sibling descriptor) and reading the
// user data of its data tracks, whatever the sector layout.
#include "disc/disc.h"

#include <stdlib.h>
#include <string.h>

#include "fsys/fsys.h"
#include "base/texts.h"
#include "base/text.h"

static const uint8_t k_sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

int ftype_of(const char *path) {
    const char *e = disc_ext(path);
    if (text_ieq(e, ".wav")) return FT_WAV;
    if (text_ieq(e, ".mp3")) return FT_MP3;
    if (text_ieq(e, ".ogg")) return FT_OGG;
    if (text_ieq(e, ".opus")) return FT_OGG; // decoded like Ogg Vorbis; the decoder goes by the extension
    if (text_ieq(e, ".flac")) return FT_FLAC;
    return FT_RAW;
}

uint32_t raw_data_off(const char *path, uint64_t offset) {
    uint8_t h[16] = {0};
    fs_read_at(path, offset, h, sizeof h); // what cannot be read stays 0
    return (memcmp(h, k_sync, sizeof k_sync) == 0 && h[15] == 2) ? 24 : 16;
}

// Does sector 16 of the track, read with this layout, hold an ISO 9660 primary volume descriptor?
static int pvd_at(FsFile *f, uint64_t offset, uint32_t ss, uint32_t doff) {
    uint8_t h[6] = {0};
    if (fs_read(f, offset + 16ull * ss + doff, h, sizeof h) != sizeof h) return 0;
    return memcmp(h,
                  "\x01"
                  "CD001",
                  6) == 0;
}

int disc_pvd_at(const char *path, uint64_t offset, uint32_t sector_size, uint32_t data_offset) {
    FsFile *f = fs_open(path);
    if (!f) return 0;
    int r = pvd_at(f, offset, sector_size, data_offset);
    fs_close(f);
    return r;
}

uint32_t disc_probe_offset(const DiscTrack *t) {
    if (t->sector_size >= 2352) {
        if (FsFile *f = fs_open(t->path)) {
            uint32_t found = pvd_at(f, t->offset, t->sector_size, 16)   ? 16
                             : pvd_at(f, t->offset, t->sector_size, 24) ? 24
                                                                        : 0;
            fs_close(f);
            if (found) return found;
        }
    }
    return raw_data_off(t->path, t->offset);
}

int disc_find_layout(const char *path, uint64_t offset, uint32_t *sector_size, uint32_t *data_offset) {
    static const uint32_t k_layouts[][2] = {{2048, 0},  {2336, 8},  {2352, 16},
                                            {2352, 24}, {2448, 16}, {2448, 24}};
    FsFile *f = fs_open(path);
    if (!f) return 0;
    int found = 0;
    for (const auto &l : k_layouts) {
        if (pvd_at(f, offset, l[0], l[1])) {
            *sector_size = l[0];
            *data_offset = l[1];
            found = 1;
            break;
        }
    }
    fs_close(f);
    return found;
}

// Opens the sibling descriptor when it exists, else the image itself as a plain image.
static int open_with_sibling(const char *path, const char *ext, int (*parser)(const char *, DiscImage *),
                             DiscImage *img) {
    char sib[DISC_PATH_MAX];
    if (disc_with_ext(path, ext, sib, sizeof sib) && fs_exists(sib)) {
        if (fs_kind(sib) == FS_OTHER) { // a FIFO or device in the descriptor's place
            disc_fail(img, S_CANNOT_OPEN, sib);
            return 0;
        }
        return parser(sib, img);
    }
    return parse_iso(path, img);
}

int disc_open(const char *path, DiscImage *img) {
    memset(img, 0, sizeof *img);
    if (!path) path = "";
    if (strlen(path) >= DISC_PATH_MAX) { // a path the track table cannot hold
        disc_fail(img, S_CANNOT_OPEN, path);
        return 0;
    }
    const char *e = disc_ext(path);
    int r = 0;
    if (text_ieq(e, ".cue"))
        r = parse_cue(path, img);
    else if (text_ieq(e, ".ccd"))
        r = parse_ccd(path, img);
    else if (text_ieq(e, ".mds"))
        r = parse_mds(path, img);
    else if (text_ieq(e, ".nrg"))
        r = parse_nrg(path, img);
    else if (text_ieq(e, ".mdf"))
        r = open_with_sibling(path, ".mds", parse_mds, img);
    else if (text_ieq(e, ".img"))
        r = open_with_sibling(path, ".ccd", parse_ccd, img);
    else if (text_ieq(e, ".bin"))
        r = open_with_sibling(path, ".cue", parse_cue, img);
    else if (text_ieq(e, ".iso"))
        r = parse_iso(path, img);
    if (r) return r;
    if (!img->error[0]) disc_fail(img, S_UNRECOGNISED_IMAGE_FORMAT, path);
    return 0;
}

// Raw sectors are read up to this many at a time (about 1 MB) and their user data copied out.
constexpr uint32_t READ_BATCH = 448;

int disc_read_data(const DiscTrack *t, uint32_t lba, uint32_t count, void *buf) {
    if (!t) return 0;
    if (count == 0) return 1;
    // Only raw-sector files have sectors, and the user data must lie inside one sector.
    if (t->kind != FT_RAW || t->sector_size < 2048 || t->data_offset > t->sector_size - 2048) return 0;
    // A range that ends beyond 2^64 bytes would wrap around to the start of the file.
    const uint64_t end_sector = (uint64_t)lba + count;
    if (end_sector > UINT64_MAX / t->sector_size || t->offset > UINT64_MAX - end_sector * t->sector_size)
        return 0;
    FsFile *f = fs_open(t->path);
    if (!f) return 0;
    uint8_t *out = (uint8_t *)buf;
    int ok = 1;
    const uint64_t ss = t->sector_size;
    if (ss == 2048) {
        uint64_t at = t->offset + (uint64_t)lba * 2048, left = (uint64_t)count * 2048;
        while (ok && left) {
            size_t n = (size_t)(left < (1u << 24) ? left : (1u << 24));
            if (fs_read(f, at, out, n) != n) ok = 0;
            at += n, out += n, left -= n;
        }
    } else {
        const uint32_t batch = count < READ_BATCH ? count : READ_BATCH;
        uint8_t *raw = ss * batch <= (uint64_t)SIZE_MAX ? (uint8_t *)malloc((size_t)(ss * batch)) : nullptr;
        if (!raw) ok = 0;
        for (uint32_t i = 0; ok && i < count;) {
            uint32_t n = count - i < batch ? count - i : batch;
            uint64_t at = t->offset + ((uint64_t)lba + i) * ss;
            size_t got = fs_read(f, at, raw, (size_t)(n * ss));
            // Every sector before the first short one is delivered; that one ends the call.
            uint32_t whole = (uint32_t)(got / ss);
            for (uint32_t k = 0; k < whole && k < n; k++)
                memcpy(out + (size_t)(i + k) * 2048, raw + k * ss + t->data_offset, 2048);
            if (whole < n) ok = 0;
            i += n;
        }
        free(raw);
    }
    fs_close(f);
    return ok;
}

uint8_t *iso_read(const DiscTrack *t, uint32_t lba, uint32_t bytes) {
    uint64_t sectors = ((uint64_t)bytes + 2047) / 2048;
    uint64_t size = sectors * 2048 + 1;
    if (size > (uint64_t)SIZE_MAX) return nullptr;
    uint8_t *buf = (uint8_t *)malloc((size_t)size);
    if (!buf) return nullptr;
    if (!disc_read_data(t, lba, (uint32_t)sectors, buf)) {
        free(buf);
        return nullptr;
    }
    buf[sectors * 2048] = 0;
    return buf;
}
