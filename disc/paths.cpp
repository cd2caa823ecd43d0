// Small helpers of the disc parsers: extensions, sibling names, folders, bounded copies,
// track slots and the image's message.
#include "disc/disc.h"

#include <stdio.h>
#include <string.h>

#include "fsys/fsys.h"
#include "base/texts.h"
#include "base/text.h"
#include "base/log.h"

// Turns the names a descriptor gives into openable paths and hands out zeroed track slots within a
// fixed limit. disc_resolve_name screens the name as given, joins it to the descriptor's folder,
// and falls back on its last component beside the descriptor; disc_regular_or_fail then checks the
// resulting path. Both report a refusal through disc_fail, which leaves the message in the image.
// The splitting rests on disc_dir_len, which counts the last separator, so folder and name join
// without adding one.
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

// With ".mdf", "x/game.mds" has a stem of 6 and needs 11 bytes with the NUL. A result that does
// not fit leaves out untouched.
int disc_with_ext(const char *path, const char *ext, char *out, size_t out_size) {
    size_t stem = (size_t)(disc_ext(path) - path), n = strlen(ext);
    if (stem + n + 1 > out_size) return 0;
    memmove(out, path, stem);
    memcpy(out + stem, ext, n + 1);
    return 1;
}

// Cuts a long source without telling the caller; memmove allows the two buffers to overlap.
void disc_copy(char *dst, size_t dst_size, const char *src) {
    if (!dst_size) return;
    size_t n = strlen(src);
    if (n > dst_size - 1) n = dst_size - 1;
    memmove(dst, src, n);
    dst[n] = 0;
}

// The count is raised here, so the new track's index is count - 1 once this returns. A full table
// gives none and leaves the count alone.
DiscTrack *disc_add_track(DiscImage *img) {
    if (img->count < 0 || img->count >= DISC_MAX_TRACKS) return nullptr;
    DiscTrack *t = &img->tracks[img->count++];
    memset(t, 0, sizeof *t);
    return t;
}

void disc_probe_tracks(DiscImage *img) {
    for (int i = 0; i < img->count; i++) {
        DiscTrack *t = &img->tracks[i];
        // Smaller sectors keep the offset their parser set.
        if (!t->audio && t->kind == FT_RAW && t->sector_size >= 2352) t->data_offset = disc_probe_offset(t);
    }
}

// The row's text is itself the format, so it must take exactly one string.
void disc_fail(DiscImage *img, int row, const char *arg) {
    snprintf(img->error, sizeof img->error, tr(row), arg);
}

static int is_sep(char c) {
    return c == '\\' || c == '/';
}

// Is the component [s, e) a reserved device name? Windows reads a component as the device
// whatever follows its name after a "." or ":", and drops trailing spaces and dots.
static int device_component(const char *s, const char *e) {
    // "nul .txt" stops at the dot, then loses the space, and so compares as "nul".
    const char *end = s;
    while (end < e && *end != '.' && *end != ':') end++;
    while (end > s && (end[-1] == ' ' || end[-1] == '.')) end--;
    size_t n = (size_t)(end - s);
    static const char *const plain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char *w : plain)
        if (n == strlen(w) && text_ieqn(s, w, n)) return 1;
    if (n < 4 || !(text_ieqn(s, "COM", 3) || text_ieqn(s, "LPT", 3))) return 0;
    // Unsigned, because a plain char may be negative and would never equal 0xB9.
    const unsigned char *d = (const unsigned char *)s + 3;
    if (n == 4 && d[0] >= '1' && d[0] <= '9') return 1;
    // Superscript one, two and three count as digits too: in the ANSI code page and in UTF-8.
    if (n == 4 && (d[0] == 0xB9 || d[0] == 0xB2 || d[0] == 0xB3)) return 1;
    if (n == 5 && d[0] == 0xC2 && (d[1] == 0xB9 || d[1] == 0xB2 || d[1] == 0xB3)) return 1;
    return 0;
}

int disc_name_refusal(const char *name) {
    if (!name) return DISC_NAME_OK;
    // The tests run left to right, so a short name is never read past its NUL.
    if (is_sep(name[0]) && is_sep(name[1])) {
        if ((name[2] == '?' || name[2] == '.') && (is_sep(name[3]) || !name[3])) return DISC_NAME_NAMESPACE;
        return DISC_NAME_NETWORK;
    }
    if (is_sep(name[0]) && name[1] == '?' && name[2] == '?' && is_sep(name[3])) return DISC_NAME_NAMESPACE;
    const char *s = name;
    // Without this skip, "C:NUL" would be cut at the colon and compared as "C".
    if (s[0] && s[1] == ':') s += 2; // the drive letter
    // Folders count too: "a/nul/b.bin" is refused for its middle component.
    while (*s) {
        const char *e = s;
        while (*e && !is_sep(*e)) e++;
        if (device_component(s, e)) return DISC_NAME_DEVICE;
        s = *e ? e + 1 : e;
    }
    return DISC_NAME_OK;
}

static const char *base_of(const char *path) {
    return path + disc_dir_len(path);
}

static void refuse(DiscImage *img, const char *desc, const char *where, const char *name, int why) {
    // Indexed by the refusal code, so the order must follow the DISC_NAME_ values.
    static const char *const reason[] = {"", "a network name", "a device namespace name", "a device name",
                                         "not a regular file"};
    lg("disc: %s, %s: %s refused (%s)", base_of(desc), where, name, reason[why]);
    char arg[DISC_PATH_MAX * 2 + 64];
    snprintf(arg, sizeof arg, "%s (%s, %s)", name, base_of(desc), where);
    disc_fail(img, S_CANNOT_OPEN, arg);
}

static int has_high(const char *s) {
    for (; *s; s++)
        if ((unsigned char)*s >= 0x80) return 1;
    return 0;
}

// folder + name in the path encoding; 0 when it does not fit or cannot be spelt.
static int join(const char *folder, const char *name, int utf8, char *out, size_t out_size) {
    // A pure ASCII name is spelt alike in both encodings and needs no conversion.
    if (utf8 && has_high(name)) return fs_join_utf8(folder, name, out, out_size);
    int n = snprintf(out, out_size, "%s%s", folder, name);
    // snprintf returns the length it wanted, so a cut path shows as n >= out_size.
    return n >= 0 && (size_t)n < out_size;
}

// A result of 1 does not promise that the file exists; a missing one keeps the path built from the
// name.
int disc_resolve_name(DiscImage *img, const char *desc, const char *where, const char *name, int utf8,
                      char *out, size_t out_size) {
    if (!out_size) return 0;
    out[0] = 0;
    int why = disc_name_refusal(name);
    if (why) {
        refuse(img, desc, where, name, why);
        return 0;
    }
    char folder[DISC_PATH_MAX];
    size_t dl = disc_dir_len(desc);
    if (dl >= sizeof folder) dl = sizeof folder - 1;
    memcpy(folder, desc, dl);
    folder[dl] = 0;
    // A drive prefix alone is enough, so "D:x.bin" is not put below the descriptor's folder.
    int absolute = is_sep(name[0]) || (name[0] && name[1] == ':');
    join(absolute ? "" : folder, name, utf8, out, out_size);
    const char *last = name + disc_dir_len(name);
    if (last == name && !absolute) return 1; // a bare name: already in the descriptor's folder
    if (fs_exists(out) || !*last) return 1;
    char beside[DISC_PATH_MAX];
    // For "D:\rip\game.bin" named in "C:\iso\game.cue", this tries "C:\iso\game.bin".
    if (join(folder, last, utf8, beside, sizeof beside) && fs_exists(beside)) {
        lg("disc: %s, %s: %s not found, using %s beside the descriptor", base_of(desc), where, name, beside);
        disc_copy(out, out_size, beside);
    }
    return 1;
}

int disc_regular_or_fail(DiscImage *img, const char *desc, const char *where, const char *path) {
    // A missing path or a folder passes here; just FS_OTHER is refused.
    if (fs_kind(path) != FS_OTHER) return 1;
    refuse(img, desc, where, path, DISC_NAME_NOT_FILE);
    return 0;
}
