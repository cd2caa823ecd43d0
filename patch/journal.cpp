// The journal of a patch being applied: "patch.journal" in the loader's folder lists the renames
// that complete a patch once all its new files lie flushed under their temporary names. It is
// written whole before the first rename and removed after the last, so a process ended in between
// leaves it behind, and the next start finishes the renames before anything else reads the game.
//
// The text: a first line "zndrx patch journal", "patch NAME", then one "file SIZE SUM PATH" line
// per rename (SIZE and SUM in decimal; the temporary file is PATH followed by ".zndrx~").
#include "patch/patch.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

static constexpr char k_head[] = "zndrx patch journal";
static constexpr size_t k_journal_max = 1u << 20;

static void journal_path(const char *base, char *out, size_t n) {
    snprintf(out, n, "%s\\patch.journal", base);
}

int journal_write(const char *base, const char *patch, const JournalItem *items, uint32_t n) {
    std::string text = std::string(k_head) + "\npatch " + patch + "\n";
    for (uint32_t i = 0; i < n; i++) {
        char head[48];
        snprintf(head, sizeof head, "file %u %u ", (unsigned)items[i].size, (unsigned)items[i].sum);
        text += head;
        text += items[i].path;
        text += "\n";
    }
    char path[FS_PATH_MAX];
    journal_path(base, path, sizeof path);
    return fs_write_file(path, text.data(), text.size(), &k_patch_write);
}

void journal_remove(const char *base) {
    char path[FS_PATH_MAX];
    journal_path(base, path, sizeof path);
    fs_remove(path);
}

// 1 when the file at path has exactly this size and checksum.
static int has_content(const char *path, uint32_t size, uint32_t sum) {
    uint64_t have = 0;
    if (!fs_size(path, &have) || have != size) return 0;
    size_t n = 0;
    uint8_t *d = fs_read_all(path, RTP_SIZE_LIMIT, &n);
    int ok = d && n == size && rtp_checksum(d, n) == sum;
    free(d);
    return ok;
}

// One parsed "file" line.
struct Rename {
    uint32_t size, sum;
    std::string path;
};

// The next line of the text (ended by CR or LF, which are cut off), or none at its end.
static char *next_line(char **at) {
    char *p = *at;
    while (*p == '\r' || *p == '\n') p++;
    if (!*p) return nullptr;
    char *line = p;
    while (*p && *p != '\r' && *p != '\n') p++;
    if (*p) *p++ = 0;
    *at = p;
    return line;
}

// The lines of a journal; 0 when it is not one.
static int parse(char *text, std::string *patch, Rename *out, uint32_t max, uint32_t *n) {
    *n = 0;
    char *at = text, *l = next_line(&at);
    if (!l || strcmp(l, k_head) != 0) return 0;
    l = next_line(&at);
    if (!l || strncmp(l, "patch ", 6) != 0) return 0;
    *patch = l + 6;
    while ((l = next_line(&at)) != nullptr) {
        unsigned size = 0, sum = 0;
        int used = 0;
        if (*n == max || sscanf(l, "file %u %u %n", &size, &sum, &used) != 2 || !used || !l[used]) return 0;
        out[(*n)++] = {size, sum, l + used};
    }
    return 1;
}

// Removes the temporary file of every rename from i on.
static void drop_from(const Rename *r, uint32_t i, uint32_t n) {
    for (; i < n; i++) fs_remove((r[i].path + k_patch_write.temp_suffix).c_str());
}

int journal_recover(const char *base) {
    char path[FS_PATH_MAX], tmp[FS_PATH_MAX];
    journal_path(base, path, sizeof path);
    if (fs_temp_name(path, k_patch_write.temp_suffix, tmp, sizeof tmp))
        fs_remove(tmp); // a journal never finished
    size_t size = 0;
    char *text = (char *)fs_read_all(path, k_journal_max, &size);
    if (!text) return 0;
    std::string patch;
    static Rename s_items[256];
    uint32_t n = 0;
    int ok = parse(text, &patch, s_items, 256, &n);
    free(text);
    if (!ok) {
        lg("patch: %s is damaged, removed", path);
        fs_remove(path);
        return 0;
    }
    for (uint32_t i = 0; i < n; i++) {
        const Rename &r = s_items[i];
        std::string t = r.path + k_patch_write.temp_suffix;
        if (has_content(t.c_str(), r.size, r.sum) && fs_rename_over(t.c_str(), r.path.c_str())) continue;
        if (has_content(r.path.c_str(), r.size, r.sum)) continue; // renamed before the process ended
        drop_from(s_items, i, n);
        fs_remove(path);
        lg("patch: %s was cut short at the last start and cannot be finished (%s), it is tried again",
           patch.c_str(), r.path.c_str());
        return 0;
    }
    fs_remove(path);
    lg("patch applied: %s (%u files, finished from its journal)", patch.c_str(), (unsigned)n);
    return 1;
}
