// The 3DO soundtrack import: opens the disc image, finds each piece's BGM file in the Opera file
// system, decodes it and writes it as "music\3do\<name>.wav" under the loader's folder. Pieces
// that are missing, too large, unreadable or not audio are passed over with a log line; each
// file is written under a temporary name and renamed, so a piece on disk is always whole, and the
// mark "music\3do.done" is written last, so an import cut short does not count as made.
#include "import3do/import3do.h"
#include "base/log.h"
#include "base/texts.h"
#include "disc/wavout.h"
#include "fsys/fsys.h"
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const Stage3do g_3do_stage[16] = {{"osk", 0x02},    {"pelvo", 0x04},  {"trune", 0x08},  {"mavik", 0x0C},
                                  {"dib", 0x00},    {"wessa", 0x06},  {"lorbin", 0x0A}, {"quenta", 0x0E},
                                  {"gorvex", 0x16}, {"tilmo", 0x14},  {"kresh", 0x10},  {"nuvo", 0x12},
                                  {"ibbet", 0x1A},  {"surrel", 0x1C}, {"ashkin", 0x18}, {"pormel", 0x1E}};
const Extra3do g_3do_extra[5] = {{2, 0x35, 0, "intro"},
                                 {3, 0x36, 1, "select"},
                                 {41, 0x37, 0, "vs"},
                                 {38, 0x39, 0, "continue"},
                                 {39, 0x38, 0, "winlose"}};

// import3do_start fills this after taking g_3do_busy, and the import thread reads it, so it must
// not change while the flag is set.
char g_3do_image[260];
std::atomic<int32_t> g_3do_busy;
void (*g_3do_notify)(int done);

static std::mutex s_msg_lock;
static char s_msg[160];
static uint32_t s_msg_seq;

uint32_t import3do_status(char *out, size_t out_size) {
    std::lock_guard<std::mutex> hold(s_msg_lock);
    if (out && out_size) snprintf(out, out_size, "%s", s_msg);
    return s_msg_seq;
}

static void status(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void status(const char *fmt, ...) {
    {
        std::lock_guard<std::mutex> hold(s_msg_lock);
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(s_msg, sizeof s_msg, fmt, ap);
        va_end(ap);
        s_msg_seq++;
    }
    if (g_3do_notify) g_3do_notify(0);
}

// "3DO import: 12 of 37 tracks..." and what follows it (the piece, or its skip).
static void progress(int count, const char *what) {
    char line[160];
    snprintf(line, sizeof line, tr(S_3DO_IMPORT_PROGRESS), count, IMPORT3DO_PIECES);
    status("%s %s", line, what);
}

// The pieces and the mark are written as the WAV writer writes: "<path>.part", flushed, renamed.
static constexpr FsWriteOpts k_import_write = {".part", 1, 1};

static std::atomic<int> s_stop, s_running;

void import3do_request_stop(void) {
    s_stop = 1;
}

void import3do_stop(void) {
    s_stop = 1;
    for (int i = 0; i < 300 && s_running.load(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

static void done_path(char *out, size_t n, const char *base) {
    snprintf(out, n, "%s\\music\\3do.done", base);
}

int music3do_present_at(const char *base) {
    char p[300];
    done_path(p, sizeof p, base);
    if (fs_exists(p)) return 1;
    // An import made before the mark existed counts when every piece is there.
    for (int i = 0; i < IMPORT3DO_PIECES; i++) {
        const char *name = i < 32 ? g_3do_stage[i / 2].stem : g_3do_extra[i - 32].name;
        snprintf(p, sizeof p, "%s\\music\\3do\\%s%s.wav", base, name, i < 32 && (i & 1) ? "_fast" : "");
        if (!fs_exists(p)) return 0;
    }
    return 1;
}

// Removes the temporary files an import ended on the way left in the folder.
static void drop_temp(const char *name, void *ctx) {
    char p[400];
    snprintf(p, sizeof p, "%s\\%s", (const char *)ctx, name);
    fs_remove(p);
}

// What became of a piece: written; not on the disc; unreadable or not audio; or its file could not
// be written (the import then is not complete, whatever else it wrote).
enum class Piece { WRITTEN, MISSING, FAILED, UNWRITTEN };

// One piece: BGM file `bgm` to "<dir>\<name>.wav".
static Piece import_piece(const DiscImage *d, const char *dir, int bgm, const char *name) {
    char file[8];
    snprintf(file, sizeof file, "%02X.BGM", bgm & 0xFF);
    uint32_t first = 0, size = 0;
    if (!opera_find_bgm(d, file, &first, &size)) {
        lg("3DO import: %s (%s) is not on the disc", file, name);
        return Piece::MISSING;
    }
    if (size > IMPORT3DO_MAX_FILE) {
        lg("3DO import: %s (%s) claims %u bytes, more than 64 MiB: skipped", file, name, size);
        return Piece::MISSING;
    }
    uint32_t blocks = (uint32_t)(((uint64_t)size + 2047) / 2048);
    uint8_t *buf = (uint8_t *)malloc((size_t)blocks * 2048 + 16);
    if (!buf) {
        lg("3DO import: %s (%s): out of memory for %u bytes, skipped", file, name, size);
        return Piece::FAILED;
    }
    Piece result = Piece::FAILED;
    if (!disc_read_data(&d->tracks[0], first, blocks, buf)) {
        lg("3DO import: %s (%s): blocks %u to %u cannot be read from the image, skipped", file, name, first,
           first + blocks - 1);
    } else {
        uint64_t frames = 0;
        int16_t *pcm = aifc_decode(buf, size, &frames);
        char path[300];
        snprintf(path, sizeof path, "%s\\%s.wav", dir, name);
        if (!pcm || !frames)
            lg("3DO import: %s (%s) is not an SDX2 or 16-bit AIFF-C file with samples, skipped", file, name);
        else if (!wav_write(path, pcm, frames)) {
            lg("3DO import: %s cannot be written, skipped", path);
            result = Piece::UNWRITTEN;
        } else
            result = Piece::WRITTEN;
        free(pcm);
    }
    free(buf);
    return result;
}

static void not_a_3do_disc(const char *image) {
    status("%s", tr(S_NOT_3DO_DISC));
    lg("3DO import: %s is not a 3DO ZNDRX disc", image);
}

static int finish(int count) {
    s_running = 0;
    g_3do_busy.exchange(0);
    if (g_3do_notify) g_3do_notify(1);
    return count;
}

// Between two pieces: 1 (logged) when a stop was asked for.
static int stopped(int count) {
    if (!s_stop.load()) return 0;
    lg("3DO import: stopped after %d files", count);
    return 1;
}

int import3do_run(const char *base, const char *image) {
    s_running = 1;
    s_stop = 0;
    std::unique_ptr<DiscImage> d(new DiscImage());
    if (!disc_open(image, d.get()) || d->count < 1 || d->tracks[0].audio) {
        if (d->error[0]) lg("3DO import: %s", d->error);
        not_a_3do_disc(image);
        return finish(0);
    }
    char music[300], dir[300];
    snprintf(music, sizeof music, "%s\\music", base);
    snprintf(dir, sizeof dir, "%s\\music\\3do", base);
    fs_make_folders(music);
    fs_make_folders(dir);
    static const char *const k_temp[] = {k_import_write.temp_suffix, nullptr};
    fs_list_ext(dir, k_temp, drop_temp, dir);
    int count = 0, unwritten = 0;
    char name[40];
    for (int i = 0; i < 16; i++) {
        for (int fast = 0; fast < 2; fast++) {
            snprintf(name, sizeof name, "%s%s", g_3do_stage[i].stem, fast ? "_fast" : "");
            if (stopped(count)) return finish(count);
            progress(count, name);
            Piece r = import_piece(d.get(), dir, g_3do_stage[i].bgm + fast, name);
            if (r == Piece::MISSING && i == 0 && !fast) {
                not_a_3do_disc(image);
                return finish(0);
            }
            count += r == Piece::WRITTEN;
            unwritten |= r == Piece::UNWRITTEN;
            char skipped[80];
            snprintf(skipped, sizeof skipped, tr(S_3DO_PIECE_SKIPPED), name);
            progress(count, r == Piece::WRITTEN ? name : skipped);
        }
    }
    for (const Extra3do &e : g_3do_extra) {
        if (stopped(count)) return finish(count);
        progress(count, e.name);
        Piece r = import_piece(d.get(), dir, e.bgm, e.name);
        count += r == Piece::WRITTEN;
        unwritten |= r == Piece::UNWRITTEN;
        char skipped[80];
        snprintf(skipped, sizeof skipped, tr(S_3DO_PIECE_SKIPPED), e.name);
        progress(count, r == Piece::WRITTEN ? e.name : skipped);
    }
    // The mark of a whole import, written last: only now does the soundtrack count as imported.
    char done[300], text[32];
    done_path(done, sizeof done, base);
    int n = snprintf(text, sizeof text, "%d of 37\n", count);
    if (count >= 32 && !unwritten && !fs_write_file(done, text, (size_t)n, &k_import_write)) {
        lg("3DO import: %s cannot be written", done);
        count = 0;
    }
    status("%s", tr(count >= 32 ? S_3DO_IMPORTED : S_NOT_3DO_DISC));
    lg("3DO import: %d of 37 files from %s", count, image);
    if (!count) lg("3DO import: %s is not a 3DO ZNDRX disc", image);
    return finish(count);
}
