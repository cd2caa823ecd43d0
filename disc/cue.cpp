// Cue sheets: FILE, TRACK and INDEX lines make the track table; lengths come from the file sizes.
#include "disc/disc.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fsys/fsys.h"
#include "base/text.h"

static const char *skip_blank(const char *s) {
    while (*s == ' ' || *s == '\t') s++;
    return s;
}

static int is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads one word (cut to out_size - 1 characters) and returns the text after it.
static const char *read_word(const char *s, char *out, size_t out_size) {
    while (is_blank(*s)) s++;
    size_t n = 0;
    while (*s && !is_blank(*s)) {
        if (n + 1 < out_size) out[n++] = *s;
        s++;
    }
    out[n] = 0;
    return s;
}

// An unsigned decimal number, saturated at 0xFFFFFFFF; 0 when there are no digits.
static int read_uint(const char **ps, uint32_t *v) {
    const char *s = *ps;
    if (*s < '0' || *s > '9') return 0;
    uint64_t x = 0;
    while (*s >= '0' && *s <= '9') {
        x = x * 10 + (uint64_t)(*s - '0');
        if (x > 0xFFFFFFFFu) x = 0xFFFFFFFFu;
        s++;
    }
    *v = (uint32_t)x;
    *ps = s;
    return 1;
}

// A signed decimal number after blanks, saturated to 32 bits.
static int read_int(const char **ps, int32_t *v) {
    const char *s = *ps;
    while (is_blank(*s)) s++;
    int neg = 0;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    uint32_t u;
    if (!read_uint(&s, &u)) return 0;
    if (neg)
        *v = u > 0x80000000u ? INT32_MIN : (int32_t)(0u - u);
    else
        *v = u > 0x7FFFFFFFu ? INT32_MAX : (int32_t)u;
    *ps = s;
    return 1;
}

static int contains(const char *s, const char *what) {
    return strstr(s, what) != nullptr;
}

struct CueState {
    const char *path; // the cue sheet
    int utf8;         // names are UTF-8 (a mark, or valid UTF-8 with letters beyond ASCII)
    int line;         // number of the line being read, from 1
    int refused;      // a FILE line named something that is never opened
    char file[DISC_PATH_MAX];
    int32_t kind, big_endian;
    DiscTrack *track;
};

// FILE "name" TYPE, or FILE name TYPE where an unquoted name (as some tools write it) runs up to
// the last word, the type; a single word is the name.
static void cue_file_words(const char *rest, char *name, size_t name_size, char *type, size_t type_size) {
    name[0] = type[0] = 0;
    const char *q = strchr(rest, '"');
    if (q) {
        const char *end = strchr(q + 1, '"');
        if (end) {
            size_t n = (size_t)(end - q - 1);
            if (n > name_size - 1) n = name_size - 1;
            memcpy(name, q + 1, n);
            name[n] = 0;
            read_word(end + 1, type, type_size);
        }
        return;
    }
    const char *b = rest;
    while (is_blank(*b)) b++;
    const char *e = b + strlen(b);
    while (e > b && is_blank(e[-1])) e--;
    const char *t = e;
    while (t > b && !is_blank(t[-1])) t--;
    const char *name_end = e;
    if (t > b) { // two words or more: the last one is the type
        size_t tn = (size_t)(e - t);
        if (tn > type_size - 1) tn = type_size - 1;
        memcpy(type, t, tn);
        type[tn] = 0;
        name_end = t;
        while (name_end > b && is_blank(name_end[-1])) name_end--;
    }
    size_t n = (size_t)(name_end - b);
    if (n > name_size - 1) n = name_size - 1;
    memcpy(name, b, n);
    name[n] = 0;
}

static void cue_file(DiscImage *img, CueState *st, const char *rest) {
    char name[DISC_PATH_MAX] = "", type[32] = "";
    cue_file_words(rest, name, sizeof name, type, sizeof type);
    char where[32], path[DISC_PATH_MAX];
    snprintf(where, sizeof where, "line %d", st->line);
    if (!disc_resolve_name(img, st->path, where, name, st->utf8, path, sizeof path)) {
        st->refused = 1;
        return;
    }
    // Image files renamed together with their cue sheet: the cue sheet's stem, the file's extension.
    if (!fs_exists(path)) {
        char alt[DISC_PATH_MAX];
        const char *cue_path = st->path;
        if (*disc_ext(cue_path) && disc_with_ext(cue_path, disc_ext(path), alt, sizeof alt) && fs_exists(alt))
            disc_copy(path, sizeof path, alt);
    }
    if (!disc_regular_or_fail(img, st->path, where, path)) {
        st->refused = 1;
        return;
    }
    int kind;
    if (text_ieq(type, "BINARY") || text_ieq(type, "MOTOROLA"))
        kind = FT_RAW;
    else {
        kind = ftype_of(path);
        if (kind == FT_RAW && text_ieq(type, "WAVE")) kind = FT_WAV;
    }
    disc_copy(st->file, sizeof st->file, path);
    st->kind = kind;
    st->big_endian = text_ieq(type, "MOTOROLA");
}

static void cue_track(DiscImage *img, CueState *st, const char *rest) {
    int32_t number;
    char mode[32];
    // INDEX lines after a TRACK line that made no track must not move the track before it.
    st->track = nullptr;
    if (!read_int(&rest, &number)) return;
    read_word(rest, mode, sizeof mode);
    if (!mode[0]) return;
    DiscTrack *t = disc_add_track(img);
    if (!t) return;
    t->number = number;
    t->audio = text_ieq(mode, "AUDIO");
    disc_copy(t->path, sizeof t->path, st->file);
    t->kind = st->kind;
    t->big_endian = st->big_endian;
    t->sector_size = 2352;
    t->data_offset = 16;
    if (contains(mode, "/2048")) {
        t->sector_size = 2048;
        t->data_offset = 0;
    } else if (contains(mode, "/2336")) {
        t->sector_size = 2336;
        t->data_offset = 8;
    }
    st->track = t;
}

static void cue_index(CueState *st, const char *s) {
    uint32_t idx, mm, ss, ff;
    s = skip_blank(s);
    if (!read_uint(&s, &idx)) return;
    s = skip_blank(s);
    if (!read_uint(&s, &mm) || *s++ != ':' || !read_uint(&s, &ss) || *s++ != ':' || !read_uint(&s, &ff))
        return;
    if (idx != 1 || !st->track) return;
    // A track starts where its INDEX 01 is: when a FILE line came between its TRACK line and
    // here (a pregap kept at the end of the previous file), the track lives in the new file.
    DiscTrack *t = st->track;
    if (strcmp(t->path, st->file) != 0) {
        disc_copy(t->path, sizeof t->path, st->file);
        t->kind = st->kind;
        t->big_endian = st->big_endian;
    }
    st->track->offset = ((uint64_t)mm * 4500 + (uint64_t)ss * 75 + ff) * st->track->sector_size;
}

// Cue sheets larger than this are not cue sheets.
constexpr uint32_t CUE_MAX_SIZE = 16u << 20;

// Valid UTF-8 with at least one letter beyond ASCII.
static int utf8_text(const uint8_t *t, size_t n) {
    int high = 0;
    for (size_t i = 0; i < n;) {
        uint8_t c = t[i];
        size_t k = c < 0x80             ? 0
                   : (c & 0xE0) == 0xC0 ? 1
                   : (c & 0xF0) == 0xE0 ? 2
                   : (c & 0xF8) == 0xF0 ? 3
                                        : 9;
        if (k == 9 || (k == 1 && c < 0xC2) || i + k >= n) return 0;
        for (size_t j = 1; j <= k; j++)
            if ((t[i + j] & 0xC0) != 0x80) return 0;
        high |= k > 0;
        i += k + 1;
    }
    return high;
}

int parse_cue(const char *path, DiscImage *img) {
    size_t size = 0;
    uint8_t *text = fs_read_all(path, CUE_MAX_SIZE, &size);
    if (!text) return 0;
    CueState st = {};
    st.path = path;

    // Lines of at most 1,023 characters (a longer line is read as several), ended by CR, LF or CR LF.
    char line[1024];
    size_t start = 0;
    if (size >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) { // UTF-8 mark
        start = 3;
        st.utf8 = 1;
    } else {
        st.utf8 = utf8_text(text, size);
    }
    st.line = 1;
    for (size_t pos = start; pos < size && !st.refused;) {
        size_t n = 0;
        int ended = 0;
        while (pos < size && n < sizeof line - 1) {
            char c = (char)text[pos++];
            if (c == '\r' || c == '\n') {
                if (c == '\r' && pos < size && text[pos] == '\n') pos++;
                ended = 1;
                break;
            }
            line[n++] = c;
        }
        line[n] = 0;
        const char *s = skip_blank(line);
        if (text_ieqn(s, "FILE", 4))
            cue_file(img, &st, s + 4);
        else if (text_ieqn(s, "TRACK", 5))
            cue_track(img, &st, s + 5);
        else if (text_ieqn(s, "INDEX", 5))
            cue_index(&st, s + 5);
        if (ended) st.line++;
    }
    free(text);
    if (st.refused) {
        img->count = 0;
        return 0;
    }
    fix_lengths(img);
    return img->count > 0;
}
