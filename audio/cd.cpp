// The virtual CD drive: the track table read from "disc.txt" and the track WAV files, the
// answers to the game's CD-audio calls (drive, table of contents, play, pause, resume, stop,
// status, volume), and the stream of a play range's bytes across entries for the mixer. In 3DO
// mode a play request opens an imported piece that replaces the range.
#include "audio/audio.h"
#include <atomic>
#include <chrono>
#include <ctype.h>
#include <stdlib.h>
#include <mutex>
#include <string.h>
#include "base/bytes.h"

namespace {

// The disc, read at start-up before the audio thread runs.
CdTrack s_tr[CD_MAX_TRACKS];
int s_ntr;
uint32_t s_leadout;
char s_base[260];  // the loader's folder (3DO pieces live under it)
char s_sep = '\\'; // path separator of the folders above

// The play state, under s_lock where the game's thread (the CD routines) and the audio thread
// (the stream) meet. Only the game's thread writes the range, its start time and the pause, so
// it reads them without the lock. s_playing is also ended by the stream and read by cd_status
// without the lock: an atomic (sequentially consistent, the default; it changes a few times a
// round).
std::mutex s_lock;
std::atomic<int32_t> s_playing{0};
uint32_t s_play_from, s_play_len;
uint64_t s_play_pos;
int64_t s_play_t0, s_play_paused_at;
int32_t s_play_fast;
// The volume the game last set: written by the game's thread, read by the mixer once a block;
// nothing is published with it (relaxed).
std::atomic<int32_t> s_volume{255};

// The 3DO piece replacing the range while it lasts, under s_lock.
FILE *s_alt_f;
uint32_t s_alt_data, s_alt_len, s_alt_pos, s_alt_loop;
int32_t s_alt_track, s_alt_mid; // the track and the half it stands for (a state opens it again)
const char *const s_alt_names[16] = {"osk",    "pelvo",  "trune",  "mavik", "dib",   "wessa",
                                     "lorbin", "quenta", "gorvex", "tilmo", "kresh", "nuvo",
                                     "ibbet",  "surrel", "ashkin", "pormel"};

int64_t steady_now(void) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// The clock of play ranges and its ticks per second, set before the game runs.
int64_t (*s_clock)(void) = steady_now;
int64_t s_freq = 1000000000;

// The longest disc the table of contents can describe: 99:59:74 less the 2-second lead-in.
constexpr uint32_t CD_MAX_SECTORS = 99u * 4500 + 59 * 75 + 74 - 150;

} // namespace

static void alt_open(int track, int mid_track);

// Seeks before reading, so callers need not care where an earlier read left the file. Offsets stop
// at 0x7FFFFFFF because fseek takes a long, which has 32 bits on Windows. The result is the byte
// count, possibly short, and 0 when the seek fails.
static int read_at(FILE *f, uint64_t off, void *buf, size_t n) {
    if (off > 0x7FFFFFFF || fseek(f, (long)off, SEEK_SET) != 0) return 0;
    return (int)fread(buf, 1, n, f);
}

// Leaves the file positioned at its end, which does not matter to later reads because read_at
// seeks first.
static uint64_t file_size(FILE *f) {
    if (fseek(f, 0, SEEK_END) != 0) return 0;
    long n = ftell(f);
    return n < 0 ? 0 : (uint64_t)n;
}

// What a RIFF walk found: the data chunk and, when one came before it, the format.
struct WavInfo {
    // data_size is what the chunk header claims; track_open compares it with the real file.
    uint32_t data_off, data_size;
    int have_data, have_fmt;
    uint32_t tag, channels, rate, bits;
};

// Walks the chunks from offset 12 up to the "data" chunk. A short read ends the walk.
static void riff_walk(FILE *f, WavInfo *w) {
    memset(w, 0, sizeof *w);
    // 64 bits wide, so adding a huge chunk size cannot wrap back to an earlier offset and loop;
    // read_at refuses the offset and the walk ends.
    uint64_t off = 12;
    uint8_t h[16];
    while (read_at(f, off, h, 8) == 8) {
        uint32_t size = le32(h + 4);
        if (!memcmp(h, "data", 4)) {
            w->have_data = 1;
            w->data_off = (uint32_t)(off + 8);
            w->data_size = size;
            return;
        }
        // This read overwrites the chunk header in h, so the size had to be taken out of it first.
        if (!memcmp(h, "fmt ", 4) && size >= 16 && read_at(f, off + 8, h, 16) == 16) {
            w->have_fmt = 1;
            w->tag = le16(h);
            w->channels = le16(h + 2);
            w->rate = le32(h + 4);
            w->bits = le16(h + 14);
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        off += 8 + (uint64_t)size + (size & 1);
    }
}

// Opens one track file; fills the entry's file, data offset, data size and length (sectors).
static void track_open(CdTrack *t, const char *path) {
    t->file = NULL;
    t->data_offset = t->data_size = 0;
    // One second of disc is the length of a track that cannot be read, so it still has a place of
    // its own in the table.
    t->length = 75;
    FILE *f = fopen(path, "rb");
    uint8_t h[12];
    WavInfo w = {};
    if (f && read_at(f, 0, h, 12) == 12 && !memcmp(h, "RIFF", 4) && !memcmp(h + 8, "WAVE", 4))
        riff_walk(f, &w);
    if (!w.have_data) {
        if (f) fclose(f);
        lg("CD: %s missing or not a WAV: track %d silent", path, t->number);
        return;
    }
    // An empty data chunk keeps the one-second length. With data_size 0, cd_music_fill reads
    // nothing from the file and writes silence.
    if (w.data_size == 0) {
        t->file = f;
        t->data_offset = w.data_off;
        lg("CD: %s missing or not a WAV: track %d silent", path, t->number);
        return;
    }
    // Rounded up to whole sectors: 2,353 bytes take 2. The sum is done in 64 bits because a size
    // near 4 GB would wrap.
    t->length = (uint32_t)(((uint64_t)w.data_size + SECTOR_BYTES - 1) / SECTOR_BYTES);
    // A file with no format chunk ahead of its data passes this test and is played as it is.
    if (w.have_fmt &&
        ((w.tag != 1 && w.tag != 0xFFFE) || w.channels != 2 || w.rate != AUDIO_RATE || w.bits != 16)) {
        // Played as it stands this would be noise, or the wrong speed: the track keeps its place
        // on the disc and is silent.
        fclose(f);
        lg("CD: %s is not 44,100 Hz 16-bit stereo PCM (format %u, %u channels, %u Hz, %u bits): track %d "
           "silent",
           path, w.tag, w.channels, w.rate, w.bits, t->number);
        return;
    }
    // Only data_size shrinks to what is there. The length keeps the header's figure, so the tracks
    // after a cut-off file keep their sectors.
    uint64_t have = file_size(f);
    uint64_t real = have > w.data_off ? have - w.data_off : 0;
    if (real < w.data_size) {
        lg("CD: %s holds %llu bytes of PCM data, its header says %u: the rest of track %d is silent", path,
           (unsigned long long)real, w.data_size, t->number);
        t->data_size = (uint32_t)real;
    } else {
        t->data_size = w.data_size;
    }
    t->file = f;
    t->data_offset = w.data_off;
}

// One line of "disc.txt": 1 "data N", 2 "track N name", 0 blank or comment, -1 anything else.
static int disc_line(char *line, uint32_t *value, int *number, char **name) {
    // Cuts the line ending off in place, and the name returned points into the caller's buffer, so
    // it lasts until the next line is read.
    size_t n = strlen(line);
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    // Leading blanks are skipped just for the blank and comment test; the keywords must stand in
    // the first column.
    const char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (!*p || *p == '#') return 0;
    char *end;
    if (!strncmp(line, "data ", 5)) {
        const char *q = line + 5;
        while (*q == ' ') q++;
        // strtoul would accept a sign, so the first character has to be a digit.
        if (!isdigit((unsigned char)*q)) return -1;
        unsigned long v = strtoul(q, &end, 10);
        while (*end == ' ' || *end == '\t') end++;
        // Nothing but blanks may follow the number. One too large for strtoul comes back as its
        // maximum and fails the limit too.
        if (*end || v > CD_MAX_SECTORS) return -1;
        *value = (uint32_t)v;
        return 1;
    }
    if (!strncmp(line, "track ", 6)) {
        const char *q = line + 6;
        while (*q == ' ') q++;
        if (!isdigit((unsigned char)*q)) return -1;
        long v = strtol(q, &end, 10);
        // The space after the number is required, so "track 3x" is refused, as is track 0.
        if (end == q || *end != ' ' || v < 1 || v > 99) return -1;
        while (*end == ' ') end++;
        // The name runs to the end of the line, inner spaces included: "track 2 a b.wav" names "a
        // b.wav".
        if (!*end || strlen(end) > 399) return -1;
        *number = (int)v;
        *name = end;
        return 2;
    }
    return -1;
}

int cd_table_load(const char *audio_dir, const char *base, char sep) {
    cd_table_free();
    snprintf(s_base, sizeof s_base, "%s", base);
    s_sep = sep;
    char path[260];
    snprintf(path, sizeof path, "%s%cdisc.txt", audio_dir, sep);
    FILE *f = fopen(path, "r");
    if (!f) {
        lg("WARNING: %s\\disc.txt not found: no CD music (run the setup again)", audio_dir);
        return 0;
    }
    uint32_t counter = 0;
    char line[512];
    int lineno = 0;
    while (s_ntr < CD_MAX_TRACKS && fgets(line, sizeof line, f)) {
        lineno++;
        size_t len = strlen(line);
        if (len == sizeof line - 1 && line[len - 1] != '\n') { // longer than any line the setup writes
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n') {
            }
            lg("CD: disc.txt line %d is too long, ignored", lineno);
            continue;
        }
        uint32_t value = 0;
        int number = 0;
        char *name = NULL;
        int kind = disc_line(line, &value, &number, &name);
        if (kind == 0) continue;
        if (kind < 0) {
            lg("CD: disc.txt line %d not understood, ignored: %s", lineno, line);
            continue;
        }
        if (kind == 1) number = 1;
        int prev = s_ntr ? s_tr[s_ntr - 1].number : 0;
        if (s_ntr && number == prev) {
            lg("CD: disc.txt line %d: track %d repeated, ignored", lineno, number);
            continue;
        }
        if (s_ntr && kind == 1) {
            lg("CD: disc.txt line %d: the data entry after track %d, ignored", lineno, prev);
            continue;
        }
        if (s_ntr && number < prev) {
            lg("CD: disc.txt line %d: track %d after track %d, ignored", lineno, number, prev);
            continue;
        }
        CdTrack *t = &s_tr[s_ntr];
        memset(t, 0, sizeof *t);
        t->number = number;
        t->start = counter;
        if (kind == 1) {
            t->length = value;
        } else {
            t->audio = 1;
            char tp[260];
            if (snprintf(tp, sizeof tp, "%s%c%s", audio_dir, sep, name) >= (int)sizeof tp) {
                t->length = 75;
                lg("CD: %s%c%s missing or not a WAV: track %d silent", audio_dir, sep, name, number);
            } else {
                track_open(t, tp);
            }
        }
        if (t->length > CD_MAX_SECTORS - counter) {
            if (t->file) fclose(t->file);
            lg("CD: disc.txt line %d: the disc would be longer than 100 minutes, ignored", lineno);
            continue;
        }
        counter += t->length;
        s_ntr++;
    }
    fclose(f);
    s_leadout = counter;
    lg("CD: %d tracks, lead-out LBA %u (%s)", s_ntr, s_leadout, audio_dir);
    if (!s_ntr) lg("WARNING: %s\\disc.txt not found: no CD music (run the setup again)", audio_dir);
    return s_ntr;
}

void cd_table_free(void) {
    std::lock_guard<std::mutex> hold(s_lock);
    for (int i = 0; i < s_ntr; i++)
        if (s_tr[i].file) fclose(s_tr[i].file);
    s_ntr = 0;
    s_leadout = 0;
    if (s_alt_f) fclose(s_alt_f);
    s_alt_f = NULL;
    s_alt_len = s_alt_pos = 0;
    s_playing = 0;
    s_play_paused_at = 0;
    s_play_fast = 0;
    s_play_pos = 0;
}

void cd_table_set(const CdTrack *tracks, int n) {
    cd_table_free();
    if (n > CD_MAX_TRACKS) n = CD_MAX_TRACKS;
    for (int i = 0; i < n; i++) s_tr[i] = tracks[i];
    s_ntr = n;
    s_leadout = n ? s_tr[n - 1].start + s_tr[n - 1].length : 0;
}

int cd_track_count(void) {
    return s_ntr;
}

const CdTrack *cd_track(int i) {
    return &s_tr[i];
}

uint32_t cd_leadout(void) {
    return s_leadout;
}

void cd_clock_set(int64_t (*clock)(void), int64_t freq) {
    s_clock = clock;
    s_freq = freq;
}

uint32_t cd_init(char letter) {
    if (!s_ntr) {
        lg("cd_init: nessun CD");
        return CD_NO_DRIVE;
    }
    lg("cd_init -> unita' %c:", letter);
    return (uint32_t)(letter - 'A');
}

// Writes minute, second and frame as three little-endian 16-bit words. 150 sectors is 00:02:00,
// stored as the bytes 0 0 2 0 0 0.
static void put_msf(uint8_t *p, uint32_t v) {
    uint16_t w[3] = {(uint16_t)(v / 4500), (uint16_t)(v / 75 % 60), (uint16_t)(v % 75)};
    for (int i = 0; i < 3; i++) {
        p[2 * i] = (uint8_t)w[i];
        p[2 * i + 1] = (uint8_t)(w[i] >> 8);
    }
}

int cd_toc(uint8_t *out, int *count) {
    int n = s_ntr ? s_tr[s_ntr - 1].number - s_tr[0].number + 1 : 0;
    out[0] = (uint8_t)n;
    out[1] = (uint8_t)(n >> 8);
    put_msf(out + 2, s_leadout + 150);
    for (int i = 0; i < s_ntr; i++) put_msf(out + 8 + 6 * i, s_tr[i].start + 150);
    put_msf(out + 8 + 6 * s_ntr, s_leadout + 150);
    uint32_t lo = s_leadout + 150;
    lg("cd_get_toc: %d tracce, lead-out %02u:%02u:%02u", n, lo / 4500, lo / 75 % 60, lo % 75);
    if (count) *count = n;
    return 8 + 6 * s_ntr + 6;
}

static void msf_text(char *out, uint32_t v) {
    snprintf(out, 12, "%02u:%02u:%02u", v / 4500, v / 75 % 60, v % 75);
}

uint32_t cd_play(const uint32_t msf[6], int fast) {
    uint32_t start = msf_sector(msf[0], msf[1], msf[2]);
    uint32_t end = msf_sector(msf[3], msf[4], msf[5]);
    if (end < start) return CD_ERR;
    int number = -1;
    uint32_t into = 0;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        s_play_len = end - start;
        s_play_from = start - 150;
        s_play_pos = 0;
        s_play_t0 = s_clock();
        s_playing = 1;
        s_play_paused_at = 0;
        s_play_fast = fast ? 1 : 0;
        const CdTrack *t = NULL;
        for (int i = 0; i < s_ntr; i++)
            if (s_tr[i].start <= s_play_from) t = &s_tr[i];
        if (t) {
            number = t->number;
            into = s_play_from - t->start;
        }
        alt_open(t ? t->number : -1, t && t->start < s_play_from);
    }
    lg("cd_play: traccia %d (+%u settori) per %.1f s%s", number, into, s_play_len / 75.0,
       fast ? " (fast)" : "");
    if (s_ntr) { // the game asked for music the disc does not have
        char a[12], b[12];
        if (start < 150 || start - 150 >= s_leadout) {
            msf_text(a, start);
            msf_text(b, s_leadout + 150);
            lg("cd_play: %s lies outside the disc (lead-out %s): no music", a, b);
        } else if (end - 150 > s_leadout) {
            msf_text(a, end);
            msf_text(b, s_leadout + 150);
            lg("cd_play: the range ends at %s, past the lead-out %s: it stops there", a, b);
        }
    }
    return 0;
}

// Ends a range by elapsed time when the disc has no tracks.
static void cd_update(void) {
    double elapsed = (double)(s_clock() - s_play_t0) / (double)s_freq * 75.0;
    if (elapsed >= s_play_len) {
        s_playing = 0;
        lg("CD: fine riproduzione");
    }
}

uint32_t cd_status(int fast_now) {
    if (!s_ntr && s_playing && !s_play_paused_at) cd_update();
    if (s_play_fast && !fast_now) {
        std::lock_guard<std::mutex> hold(s_lock);
        s_play_fast = 0;
        if (s_playing) {
            s_playing = 0;
            lg("CD: new round, fast music stopped");
        }
    }
    return s_playing && !s_play_paused_at ? CD_BUSY : 0;
}

uint32_t cd_stop(void) {
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_playing) {
        if (s_play_paused_at)
            s_playing = 0;
        else
            s_play_paused_at = s_clock();
    }
    return 0;
}

uint32_t cd_pause(void) {
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_ntr && s_playing) {
        if (s_play_paused_at) return CD_ERR;
        cd_update();
    }
    if (!s_playing || s_play_paused_at) return CD_ERR;
    s_play_paused_at = s_clock();
    return 0;
}

uint32_t cd_resume(void) {
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_playing && s_play_paused_at) {
        s_play_t0 += s_clock() - s_play_paused_at;
        s_play_paused_at = 0;
    }
    return 0;
}

uint32_t cd_volume(uint32_t arg) {
    static int warned;
    if (arg > 255 && !warned) {
        warned = 1;
        lg("cd_volume: %u is out of range (0 to 255), %u used", arg, arg & 0xFF);
    }
    s_volume.store((int32_t)(arg & 0xFF), std::memory_order_relaxed);
    return 0;
}

uint32_t cd_level(void) {
    return (uint32_t)s_volume.load(std::memory_order_relaxed);
}

// Closes the open 3DO piece and, in 3DO mode, opens the piece of the track; under s_lock.
static void alt_open(int track, int mid_track) {
    if (s_alt_f) fclose(s_alt_f);
    s_alt_f = NULL;
    s_alt_len = s_alt_pos = 0;
    if (music_active() != 3) return;
    const char *name = NULL, *suffix = "";
    int loop = 0;
    if (track == 2) {
        name = "intro";
    } else if (track == 3) {
        name = "select", loop = 1;
    } else if (track >= 4 && track <= 19) {
        name = s_alt_names[track - 4], loop = 1;
        if (mid_track) suffix = "_fast";
    } else if (track == 38) {
        name = "continue";
    } else if (track == 39) {
        name = "winlose";
    } else if (track == 41) {
        name = "vs";
    }
    if (!name) return;
    char path[260];
    char s = s_sep;
    snprintf(path, sizeof path, "%s%cmusic%c3do%c%s%s.wav", s_base, s, s, s, name, suffix);
    FILE *f = fopen(path, "rb");
    if (!f) return;
    uint8_t h[12];
    WavInfo w = {};
    if (read_at(f, 0, h, 12) == 12 && !memcmp(h, "RIFF", 4)) riff_walk(f, &w);
    if (!w.have_data || !w.data_size) {
        fclose(f);
        return;
    }
    s_alt_f = f;
    s_alt_track = track;
    s_alt_mid = mid_track;
    s_alt_data = w.data_off;
    s_alt_len = w.data_size & ~3u;
    s_alt_pos = 0;
    s_alt_loop = loop;
    lg("3DO: %s%s%s", name, suffix, *suffix ? " (fast)" : "");
}

// The 3DO piece: up to bytes of it, as many as it has, looping when it loops.
static uint32_t alt_fill(uint8_t *block, uint32_t bytes) {
    uint32_t filled = 0;
    int ended = 0;
    while (filled < bytes) {
        if (!s_alt_len) {
            ended = 1;
            break;
        }
        uint32_t avail;
        if (s_alt_pos < s_alt_len) {
            avail = s_alt_len - s_alt_pos;
        } else if (s_alt_loop) {
            s_alt_pos = 0;
            avail = s_alt_len;
        } else {
            ended = 1;
            break;
        }
        uint32_t want = bytes - filled < avail ? bytes - filled : avail;
        int got = read_at(s_alt_f, (uint64_t)s_alt_data + s_alt_pos, block + filled, want);
        if (got <= 0) {
            ended = 1;
            break;
        }
        filled += (uint32_t)got;
        s_alt_pos += (uint32_t)got;
    }
    if (ended && !s_alt_loop) {
        s_playing = 0;
        fclose(s_alt_f);
        s_alt_f = NULL;
        s_alt_len = s_alt_pos = 0;
        lg("3DO: end of the piece");
    }
    return filled;
}

// cd_music_fill with s_lock held.
static uint32_t music_fill(uint8_t *block, uint32_t bytes) {
    if (!s_playing || s_play_paused_at) return 0;
    if (s_alt_f) return alt_fill(block, bytes);
    if (!s_ntr) return 0;
    uint64_t range = (uint64_t)s_play_len * SECTOR_BYTES;
    if (s_play_pos >= range) {
        s_playing = 0;
        lg("CD: fine brano");
        return 0;
    }
    uint32_t want = range - s_play_pos < bytes ? (uint32_t)(range - s_play_pos) : bytes;
    uint32_t filled = 0;
    while (filled < want) {
        uint64_t a = (uint64_t)s_play_from * SECTOR_BYTES + s_play_pos + filled;
        uint64_t sector = a / SECTOR_BYTES;
        const CdTrack *t = NULL;
        for (int i = 0; i < s_ntr; i++)
            if (s_tr[i].start <= sector && sector < (uint64_t)s_tr[i].start + s_tr[i].length) t = &s_tr[i];
        if (!t) break;
        uint64_t entry_end = ((uint64_t)t->start + t->length) * SECTOR_BYTES;
        uint32_t k = want - filled < entry_end - a ? want - filled : (uint32_t)(entry_end - a);
        uint32_t got = 0;
        if (t->audio && t->file) {
            // Only the PCM bytes the file holds: a short file or a chunk after the data is silence.
            uint64_t rel = a - (uint64_t)t->start * SECTOR_BYTES;
            if (rel < t->data_size) {
                uint32_t n = t->data_size - rel < k ? (uint32_t)(t->data_size - rel) : k;
                int r = read_at(t->file, rel + t->data_offset, block + filled, n);
                got = r > 0 ? (uint32_t)r : 0;
            }
        }
        memset(block + filled + got, 0, k - got);
        filled += k;
    }
    s_play_pos += filled;
    if (!filled || s_play_pos >= range) {
        s_playing = 0;
        lg("CD: fine brano");
    }
    return filled;
}

uint32_t cd_music_fill(uint8_t *block, uint32_t bytes) {
    std::lock_guard<std::mutex> hold(s_lock);
    return music_fill(block, bytes);
}

void cd_save(CdState *s) {
    std::lock_guard<std::mutex> hold(s_lock);
    s->playing = s_playing;
    s->from = s_play_from;
    s->len = s_play_len;
    s->pos = s_play_pos;
    s->t0 = s_play_t0;
    s->paused_at = s_play_paused_at;
    s->fast = s_play_fast;
    s->volume = s_volume.load(std::memory_order_relaxed);
    s->alt_track = s_alt_f ? s_alt_track : 0;
    s->alt_mid = s_alt_mid;
    s->alt_pos = s_alt_pos;
}

void cd_load(const CdState *s) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_playing = s->playing;
    s_play_from = s->from;
    s_play_len = s->len;
    s_play_pos = s->pos;
    s_play_t0 = s->t0;
    s_play_paused_at = s->paused_at;
    s_play_fast = s->fast;
    s_volume.store(s->volume, std::memory_order_relaxed);
    alt_open(s->alt_track ? s->alt_track : -1, s->alt_mid);
    if (s_alt_f) s_alt_pos = s->alt_pos < s_alt_len ? s->alt_pos : 0;
}
