// setup_from_image: the CD's root files into "cd" (and "game"), the packed archive unpacked into
// "game", and the audio tracks converted into "audio" with the virtual CD layout "disc.txt".
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "disc/decode.h"
#include "setup/setup.h"
#include "fsys/fsys.h"
#include "base/texts.h"
#include "base/log.h"
#include "base/text.h"
#include "base/bytes.h"

static DiscImage s_img;
static IsoEntry s_root[ISO_MAX_ENTRIES];

// The state of one run: its folders and the progress of the long steps.
struct SetupRun {
    SetupJob *job;
    char game[SETUP_PATH_MAX], cd[SETUP_PATH_MAX], audio[SETUP_PATH_MAX];
    uint64_t done, total;
};

static int fail(SetupJob *job, int row, const char *arg) {
    if (arg)
        snprintf(job->error, sizeof job->error, tr(row), arg);
    else
        snprintf(job->error, sizeof job->error, "%s", tr(row));
    return 0;
}

static void advance(SetupRun *r, uint64_t n) {
    r->done += n;
    setup_progress(r->done, r->total);
}

// The file's bytes when its sectors lie inside the data track (when the track's length is
// known); a new buffer with a NUL after the last whole sector, or none.
static uint8_t *iso_file(const DiscTrack *t, uint32_t extent, uint32_t size) {
    uint64_t sectors = ((uint64_t)size + 2047) / 2048;
    if (t->length && (uint64_t)extent + sectors > t->length) return nullptr;
    return iso_read(t, extent, size);
}

// RESOURCE.CFG and HMISET.CFG in the game folder are the user's once they exist: a second setup
// keeps them.
static int user_file(const char *name) {
    return text_ieq(name, "RESOURCE.CFG") || text_ieq(name, "HMISET.CFG");
}

static int write_game_file(SetupRun *r, const char *name, const uint8_t *data, size_t n, char *path,
                           size_t path_size) {
    snprintf(path, path_size, "%s\\%s", r->game, name);
    if (!fs_name_safe(name)) return 0;
    if (user_file(name) && fs_exists(path)) return 1;
    return fs_write_file(path, data, n, &k_setup_write);
}

// One root file of the CD into "cd" (the archive only as an empty placeholder) and, with extract,
// into "game"; 0 with the job's error set when it cannot be read or written.
static int root_file(SetupRun *r, const DiscTrack *t, const IsoEntry *e, int is_archive, int extract) {
    char path[600];
    snprintf(path, sizeof path, "%s\\%s", r->cd, e->name);
    if (is_archive) return fs_write_file(path, "", 0, &k_setup_write) || fail(r->job, S_CANNOT_WRITE, path);
    if (!fs_name_safe(e->name)) return 1; // never written outside the folder, nor to a device
    uint8_t *data = iso_file(t, e->extent, e->size);
    if (!data) return fail(r->job, S_CANNOT_OPEN, e->name);
    int ok = fs_write_file(path, data, e->size, &k_setup_write);
    if (ok && extract) ok = write_game_file(r, e->name, data, e->size, path, sizeof path);
    free(data);
    return ok || fail(r->job, S_CANNOT_WRITE, path);
}

// ---- the packed archive

static int unpack_archive(SetupRun *r, const DiscTrack *t, const IsoEntry *idx, const IsoEntry *arc) {
    SetupJob *job = r->job;
    uint8_t *text = iso_file(t, idx->extent, idx->size);
    uint8_t *z = iso_file(t, arc->extent, arc->size);
    if (!text || !z) {
        free(text), free(z);
        return fail(job, S_CANNOT_OPEN, "ZANDORAX.1");
    }
    text[idx->size] = 0;
    const long long zs = arc->size;
    char *at = (char *)text;
    const char *item = index_item(&at);
    long long count = item ? strtoll(item, nullptr, 10) : 0;
    int ok = 1;
    for (long long l = 1; count > 0 && l <= count; l++) {
        const char *name = index_item(&at), *sf = index_item(&at), *sl = index_item(&at),
                   *ss = index_item(&at);
        if (!name || !sf || !sl || !ss) break;
        long long first = strtoll(sf, nullptr, 10), last = strtoll(sl, nullptr, 10),
                  size = strtoll(ss, nullptr, 10);
        if (last >= zs) last = zs - 1;
        uint8_t *out = nullptr;
        if (first < 0 || last < first) {
            lg("setup: cannot unpack %s", name);
            ok = fail(job, S_CANNOT_OPEN, name);
            break;
        }
        if (size >= 0 && (unsigned long long)size < SIZE_MAX) {
            out = dcl_unpack(z, (size_t)first, (size_t)last, (size_t)size);
            if (!out && first > 0) out = dcl_unpack(z, (size_t)first - 1, (size_t)last, (size_t)size);
        }
        advance(r, (uint64_t)(last - first + 1));
        if (!out) { // a member that does not decode to its size: the installation would lack it
            lg("setup: cannot unpack %s", name);
            ok = fail(job, S_CANNOT_OPEN, name);
            break;
        }
        char path[600];
        int w = write_game_file(r, name, out, (size_t)size, path, sizeof path);
        free(out);
        if (!w) {
            ok = fail(job, S_CANNOT_WRITE, path);
            break;
        }
        if (l % 25 == 1 || l == count) setup_status(tr(S_EXTRACTING_FILES), (int)l, (int)count);
    }
    free(text), free(z);
    char failed[600];
    if (ok && !write_defaults(r->game, failed, sizeof failed)) ok = fail(job, S_CANNOT_WRITE, failed);
    return ok;
}

// ---- audio tracks

// Raw sectors are converted this many at a time (about 600 KB), straight into the WAV file.
constexpr uint32_t RAW_BATCH = 256;

// What became of one audio track: converted, passed over (its source cannot be read or decoded,
// which the layout then leaves out), or its WAV file could not be written (the setup fails).
enum class Conv { DONE, UNUSABLE, WRITE_FAILED };

static Conv convert_raw(SetupRun *r, const DiscTrack *t, const char *out_path) {
    if (t->length == 0 || t->sector_size < 2352) return Conv::UNUSABLE;
    FsFile *f = fs_open(t->path);
    if (!f) return Conv::UNUSABLE;
    const uint64_t ss = t->sector_size;
    uint8_t *raw = (uint8_t *)malloc((size_t)(ss * RAW_BATCH));
    int16_t *pcm = (int16_t *)malloc(2352 * RAW_BATCH);
    WavOut *w = raw && pcm ? wav_open(out_path) : nullptr;
    uint64_t kept = 0;
    int ok = w != nullptr, wrote = 1;
    for (uint32_t k = 0; ok && k < t->length;) {
        uint32_t n = t->length - k < RAW_BATCH ? t->length - k : RAW_BATCH;
        size_t got = fs_read(f, t->offset + (uint64_t)k * ss, raw, (size_t)(n * ss));
        uint32_t whole = (uint32_t)(got / ss);
        if (whole > n) whole = n;
        uint8_t *dst = (uint8_t *)pcm;
        for (uint32_t i = 0; i < whole; i++) {
            const uint8_t *src = raw + i * ss;
            if (t->big_endian) { // the WAV file holds little-endian samples
                for (int b = 0; b < 2352; b += 2) dst[b] = src[b + 1], dst[b + 1] = src[b];
            } else {
                memcpy(dst, src, 2352);
            }
            dst += 2352;
        }
        if (whole && !wav_append(w, pcm, (uint64_t)whole * 588)) ok = wrote = 0;
        kept += whole;
        advance(r, (uint64_t)whole * 2352);
        if (whole < n) break; // the first sector that cannot be read whole ends the track
        k += n;
    }
    fs_close(f);
    free(raw), free(pcm);
    if (!w) return Conv::WRITE_FAILED;
    if (!kept) ok = 0;
    if (!ok) {
        wav_abort(w);
        return wrote ? Conv::UNUSABLE : Conv::WRITE_FAILED;
    }
    return wav_close(w) ? Conv::DONE : Conv::WRITE_FAILED;
}

static Conv convert_decoded(SetupRun *r, const DiscTrack *t, const char *out_path) {
    if (t->kind < FT_WAV || t->kind > FT_FLAC) return Conv::UNUSABLE;
    PcmAudio a = {};
    Conv c = Conv::UNUSABLE;
    if (decode_audio_file(t->path, &a) && a.samples && a.frames > 0 && (a.channels == 1 || a.channels == 2)) {
        if (a.channels == 2 && a.rate == 44100) {
            c = wav_write(out_path, a.samples, a.frames) ? Conv::DONE : Conv::WRITE_FAILED;
        } else {
            uint64_t n = 0;
            int16_t *cd = resample_to_cd(a.samples, a.frames, a.channels, a.rate, &n);
            if (cd) c = wav_write(out_path, cd, n) ? Conv::DONE : Conv::WRITE_FAILED;
            free(cd);
        }
    }
    pcm_free(&a);
    uint64_t fsz = 0;
    if (fs_size(t->path, &fsz)) advance(r, fsz * 8);
    return c;
}

// One line of the layout file; 0 once a write failed.
static int layout_line(FsStream *layout, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static int layout_line(FsStream *layout, const char *fmt, ...) {
    char line[128];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (n < 0) return 0;
    return fs_stream_append(layout, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

// Converts every audio track and lists it in the layout; the number converted, or -1 with the
// job's error set when a WAV file could not be written.
static int convert_tracks(SetupRun *r, FsStream *layout) {
    const DiscImage *img = &s_img;
    int total = 0, n = 0;
    for (int i = 0; i < img->count; i++) total += img->tracks[i].audio != 0;
    for (int i = 0; i < img->count; i++) {
        const DiscTrack *t = &img->tracks[i];
        if (!t->audio) continue;
        setup_status(tr(S_PREPARING_AUDIO), n + 1, total);
        char name[32], path[600];
        snprintf(name, sizeof name, "track%02d.wav", t->number);
        snprintf(path, sizeof path, "%s\\%s", r->audio, name);
        Conv c = t->kind == FT_RAW ? convert_raw(r, t, path) : convert_decoded(r, t, path);
        if (c == Conv::WRITE_FAILED) return fail(r->job, S_CANNOT_WRITE, path) - 1;
        if (c == Conv::DONE) {
            layout_line(layout, "track %d %s\n", t->number, name);
            n++;
        } else {
            lg("setup: audio track %d (%s) could not be converted", t->number, t->path);
        }
    }
    return n;
}

// ---- the whole operation

static uint64_t work_total(const DiscTrack *data, const IsoEntry *arc, int extract) {
    uint64_t total = extract ? arc->size : 0;
    for (int i = 0; i < s_img.count; i++) {
        const DiscTrack *t = &s_img.tracks[i];
        uint64_t sz = 0;
        if (!t->audio || t == data) continue;
        if (t->kind == FT_RAW)
            total += (uint64_t)t->length * 2352;
        else if (fs_size(t->path, &sz))
            total += sz * 8; // decoded audio is roughly ten times its file; a guess is enough
    }
    return total;
}

int setup_from_image(SetupJob *job, int extract) {
    SetupRun run = {};
    SetupRun *r = &run;
    r->job = job;
    snprintf(r->game, sizeof r->game, "%.259s\\game", job->base);
    snprintf(r->cd, sizeof r->cd, "%.259s\\cd", job->base);
    snprintf(r->audio, sizeof r->audio, "%.259s\\audio", job->base);
    setup_status("%s", tr(S_READING_DISC_IMAGE));
    setup_progress(0, 1);

    DiscImage *img = &s_img;
    if (!disc_open(job->image, img)) {
        snprintf(job->error, sizeof job->error, "%s", img->error);
        return 0;
    }
    const DiscTrack *t = nullptr;
    for (int i = 0; i < img->count && !t; i++)
        if (!img->tracks[i].audio) t = &img->tracks[i];
    if (!t) return fail(job, S_NO_DATA_TRACK, nullptr);
    lg("setup: image %s, %d tracks, data track %d (%s, %d-byte sectors, %u sectors)", job->image, img->count,
       t->number, t->path, (int)t->sector_size, t->length);

    uint8_t pvd[2048];
    if (!disc_read_data(t, 16, 1, pvd) || memcmp(pvd + 1, "CD001", 5) != 0)
        return fail(job, S_INVALID_ISO9660, nullptr);
    uint32_t root_extent = le32(pvd + 158);
    uint32_t root_size = le32(pvd + 166);
    uint8_t *dir = root_size ? iso_file(t, root_extent, root_size) : nullptr;
    if (!dir) return fail(job, S_NOT_ZANDORAX_CD, "IMAGE.DAT");
    int n = iso_walk_dir(dir, root_size, s_root, ISO_MAX_ENTRIES);
    free(dir);
    if (n < 0) return fail(job, S_INVALID_ISO9660, nullptr);
    if (n == 0) return fail(job, S_NOT_ZANDORAX_CD, "IMAGE.DAT");
    const IsoEntry *idx = nullptr, *arc = nullptr;
    for (int i = 0; i < n; i++) {
        if (text_ieq(s_root[i].name, "IMAGE.DAT")) idx = &s_root[i];
        if (text_ieq(s_root[i].name, "ZANDORAX.1")) arc = &s_root[i];
    }
    if (!idx) return fail(job, S_NOT_ZANDORAX_CD, "IMAGE.DAT");
    if (!arc) return fail(job, S_NOT_ZANDORAX_CD, "ZANDORAX.1");
    r->total = work_total(t, arc, extract);

    // The CD's root files: into "cd", and with extract also into "game"; the archive itself is
    // only a placeholder in "cd". From here on the folders change.
    char marker[600];
    if (!setup_mark_unfinished(job->base, 1, marker, sizeof marker)) return fail(job, S_CANNOT_WRITE, marker);
    fs_make_folders(r->cd);
    for (int i = 0; i < n; i++)
        if (!s_root[i].directory && !root_file(r, t, &s_root[i], &s_root[i] == arc, extract)) return 0;

    if (extract && !unpack_archive(r, t, idx, arc)) return 0;

    fs_make_folders(r->audio);
    char layout_path[600];
    snprintf(layout_path, sizeof layout_path, "%s\\disc.txt", r->audio);
    FsStream *layout = fs_stream_open(layout_path, &k_setup_write);
    if (!layout) return fail(job, S_CANNOT_WRITE, layout_path);
    layout_line(layout, "# ZNDRX virtual CD layout (written by the setup)\n");
    layout_line(layout, "data %u\n", t->length ? t->length : 5559u);
    int converted = convert_tracks(r, layout);
    if (converted < 0) {
        fs_stream_abort(layout);
        return 0;
    }
    if (!fs_stream_commit(layout)) return fail(job, S_CANNOT_WRITE, layout_path);
    // The renames reach the disk before the marker is removed.
    fs_flush_folder(r->audio);
    fs_flush_folder(r->cd);
    if (extract) fs_flush_folder(r->game);
    job->audio_tracks = converted;
    setup_progress(1, 1);
    return 1;
}
