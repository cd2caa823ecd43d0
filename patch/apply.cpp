// Patch application: loads the patches of the "patches" folder, indexes the game folder, rebuilds
// in memory every file a patch changes (old file checked by size and checksum before, new file by
// checksum after) and only then writes the patch's files, each through a temporary file renamed
// over the old one. Passes repeat while one brings progress, so patches that build on each other
// apply in any order.
#include "patch/patch.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fsys/fsys.h"
#include "base/text.h"

// Each file is written to "<path>.zndrx~", forced to the disk and renamed over the old one; a
// temporary file left by a killed process is removed by the next game_index. Patches that add
// files in new folders need those folders made.
static constexpr FsWriteOpts k_patch_write = {".zndrx~", 1, 1};

// One file of the game folder.
struct GameFile {
    char path[260];
    char name[16]; // the file name, cut to 15 characters
};

// The index of the game folder: every file below it.
static GameFile *s_gf;
static int s_ngf, s_gfcap;

static void gf_add(const char *path, const char *name) {
    if (s_ngf == s_gfcap) {
        int cap = s_gfcap ? s_gfcap * 2 : 2048;
        GameFile *grown = (GameFile *)realloc(s_gf, (size_t)cap * sizeof(GameFile));
        if (!grown) return;
        s_gf = grown;
        s_gfcap = cap;
    }
    GameFile *f = &s_gf[s_ngf++];
    snprintf(f->path, sizeof f->path, "%s", path);
    snprintf(f->name, sizeof f->name, "%s", name);
}

static void gf_clear(void) {
    free(s_gf);
    s_gf = nullptr;
    s_ngf = s_gfcap = 0;
}

static void index_item(const char *name, int is_dir, void *ctx) {
    const char *folder = (const char *)ctx;
    if (name[0] == '.') return;
    char path[260];
    if (snprintf(path, sizeof path, "%s\\%s", folder, name) >= (int)sizeof path) return;
    if (is_dir) {
        game_index(path);
    } else if (rtp_ends_with(name, k_patch_write.temp_suffix)) {
        fs_remove(path); // left behind by a write that was cut short; the file beside it is whole
    } else {
        gf_add(path, name);
    }
}

void game_index(const char *folder) {
    fs_list_all(folder, index_item, (void *)folder);
}

// The first indexed file of the entry's name with its old size and checksum, or -1.
static int find_target(const RtpEntry *e, uint8_t **content, size_t *size) {
    for (int i = 0; i < s_ngf; i++) {
        if (!text_ieq(s_gf[i].name, e->name)) continue;
        size_t n = 0;
        uint8_t *d = fs_read_all(s_gf[i].path, RTP_SIZE_LIMIT, &n);
        if (!d) continue;
        if (n == e->old_size && rtp_checksum(d, n) == e->old_sum) {
            *content = d;
            *size = n;
            return i;
        }
        free(d);
    }
    return -1;
}

// Every type-4 entry rebuilt in memory; 0 (with out[] released by the caller) when one is not.
static int rebuild_all(const RtpPatch *p, uint8_t **out, int *target) {
    for (uint32_t i = 0; i < p->nentries; i++) {
        const RtpEntry *e = &p->entries[i];
        if (e->type != RTP_CHANGED) continue;
        uint8_t *old = nullptr;
        size_t old_size = 0;
        target[i] = find_target(e, &old, &old_size);
        if (target[i] < 0) return 0; // not (yet) for these files: no message
        int ok = rtp_rebuild(e, old, (uint32_t)old_size, &out[i]);
        free(old);
        if (!ok) {
            lg("patch: %s: %s could not be rebuilt", p->name, e->name);
            return 0;
        }
    }
    return 1;
}

// The path of a type-2 entry, or 0 when its names would lead outside the game folder.
static int new_file_path(const RtpPatch *p, const RtpEntry *e, const char *game, char *path, size_t n) {
    int in_folder = e->folder >= 0 && (uint32_t)e->folder < p->nfolders;
    if (!rtp_name_safe(e->name) || (in_folder && !rtp_name_safe(p->folders[e->folder]))) return 0;
    int k = in_folder ? snprintf(path, n, "%s\\%s\\%s", game, p->folders[e->folder], e->name)
                      : snprintf(path, n, "%s\\%s", game, e->name);
    return k > 0 && (size_t)k < n;
}

// Writes the patch's files; the number written.
static int write_all(const RtpPatch *p, uint8_t **out, const int *target, const char *game) {
    int files = 0;
    for (uint32_t i = 0; i < p->nentries; i++) {
        const RtpEntry *e = &p->entries[i];
        if (e->type == RTP_CHANGED) {
            if (fs_write_file(s_gf[target[i]].path, out[i], e->new_size, &k_patch_write)) files++;
        } else if (e->type == RTP_NEW) {
            char path[260];
            if (!new_file_path(p, e, game, path, sizeof path)) {
                lg("patch: %s: %s has an unsafe name, not written", p->name, e->name);
                continue;
            }
            if (!fs_write_file(path, e->data, e->len, &k_patch_write)) continue;
            gf_add(path, e->name);
            files++;
        }
    }
    return files;
}

// One try of one patch; 1 when it was applied.
static int apply_one(RtpPatch *p, const char *game) {
    uint8_t **out = (uint8_t **)calloc(p->nentries, sizeof(uint8_t *));
    int *target = (int *)malloc(p->nentries * sizeof(int));
    int files = 0;
    if (out && target) {
        for (uint32_t i = 0; i < p->nentries; i++) target[i] = -1;
        if (rebuild_all(p, out, target)) files = write_all(p, out, target, game);
    }
    for (uint32_t i = 0; out && i < p->nentries; i++) free(out[i]);
    free(out);
    free(target);
    if (!files) return 0;
    p->applied = 1;
    lg("patch applied: %s (%d files)", p->name, files);
    return 1;
}

int patches_apply(const char *base, const char *game) {
    char dir[260];
    snprintf(dir, sizeof dir, "%s\\patches", base);
    if (fs_kind(dir) != FS_FOLDER) return 0;
    snprintf(g_rtp_base, sizeof g_rtp_base, "%s", base);
    rtp_clear();
    rtp_scan_dir(dir, 0);
    if (g_nrtp == 0) return 0;
    gf_clear();
    game_index(game);
    int applied = 0, progress;
    do {
        progress = 0;
        for (int i = 0; i < g_nrtp; i++)
            if (!g_rtp[i].applied && apply_one(&g_rtp[i], game)) applied++, progress = 1;
    } while (progress);
    for (int i = 0; i < g_nrtp; i++)
        if (!g_rtp[i].applied) lg("patch not needed or not for these files: %s", g_rtp[i].name);
    rtp_clear();
    gf_clear();
    return applied;
}
