// Patch application: loads the patches of the "patches" folder, indexes the game folder, works out
// which entries of a patch are still to do (a new file that is not there, a file that has not yet
// got its new checksum), rebuilds those in memory (old file checked by size and checksum before,
// new file by checksum after) and only then writes them as one unit: every new content under its
// temporary name, flushed; the journal of the renames (journal.cpp); the renames; the journal
// removed. Passes repeat while one brings progress, so patches that build on each other apply in
// any order.
#include "patch/patch.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/text.h"
#include "fsys/fsys.h"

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

// ---- what is left to do

// The first indexed file of the name whose whole content has this size and checksum, or -1; with
// content set, that content is handed over (ordinary allocator).
static int find_file(const char *name, uint32_t size, uint32_t sum, uint8_t **content) {
    for (int i = 0; i < s_ngf; i++) {
        uint64_t have = 0;
        if (!text_ieq(s_gf[i].name, name) || !fs_size(s_gf[i].path, &have) || have != size) continue;
        size_t n = 0;
        uint8_t *d = fs_read_all(s_gf[i].path, RTP_SIZE_LIMIT, &n);
        if (!d) continue;
        if (n == size && rtp_checksum(d, n) == sum) {
            if (content)
                *content = d;
            else
                free(d);
            return i;
        }
        free(d);
    }
    return -1;
}

// The path of a type-2 entry, or 0 when its names would lead outside the game folder.
static int new_file_path(const RtpPatch *p, const RtpEntry *e, const char *game, char *path, size_t n) {
    int in_folder = e->folder >= 0 && (uint32_t)e->folder < p->nfolders;
    if (!fs_name_safe(e->name) || (in_folder && !fs_name_safe(p->folders[e->folder]))) return 0;
    int k = in_folder ? snprintf(path, n, "%s\\%s\\%s", game, p->folders[e->folder], e->name)
                      : snprintf(path, n, "%s\\%s", game, e->name);
    return k > 0 && (size_t)k < n;
}

// What one entry still needs, worked out before anything is written.
enum class Todo { done, unsafe, write };

struct Plan {
    Todo todo;
    char path[260];   // the file written
    uint8_t *content; // what it gets (a rebuild, ordinary allocator), or none for a type-2 entry
    uint8_t *old;     // a changed file's content before, kept to put it back on a failure
    int created;      // a type-2 entry: the file did not exist
};

static void plans_free(Plan *plan, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) free(plan[i].content), free(plan[i].old);
    free(plan);
}

// A changed file: done when a file of its name has the new checksum, else rebuilt from the file
// that has the old one. 0 when neither is there (the patch is not, or not yet, for these files) or
// the rebuild fails.
static int plan_changed(const RtpPatch *p, const RtpEntry *e, Plan *pl) {
    if (find_file(e->name, e->new_size, e->new_sum, nullptr) >= 0) {
        pl->todo = Todo::done;
        return 1;
    }
    uint8_t *old = nullptr;
    int t = find_file(e->name, e->old_size, e->old_sum, &old);
    if (t < 0) return 0; // not (yet) for these files: no message
    if (!rtp_rebuild(e, old, e->old_size, &pl->content)) {
        free(old);
        lg("patch: %s: %s could not be rebuilt", p->name, e->name);
        return 0;
    }
    pl->old = old;
    pl->todo = Todo::write;
    snprintf(pl->path, sizeof pl->path, "%s", s_gf[t].path);
    return 1;
}

// A whole new file: done once it is there (a file in place is whole, since every write is renamed
// into place, and a later edit of it is the user's).
static void plan_new(const RtpPatch *p, const RtpEntry *e, const char *game, Plan *pl) {
    if (!new_file_path(p, e, game, pl->path, sizeof pl->path)) {
        pl->todo = Todo::unsafe;
        return;
    }
    pl->todo = fs_kind(pl->path) == FS_FILE ? Todo::done : Todo::write;
    pl->created = 1;
}

// The plan of every entry; none when the patch cannot be applied to these files. *work counts the
// files to write.
static Plan *plan_patch(const RtpPatch *p, const char *game, int *work) {
    Plan *plan = (Plan *)calloc(p->nentries ? p->nentries : 1, sizeof(Plan));
    if (!plan) return nullptr;
    *work = 0;
    for (uint32_t i = 0; i < p->nentries; i++) {
        const RtpEntry *e = &p->entries[i];
        plan[i].todo = Todo::done;
        if (e->type == RTP_CHANGED && !plan_changed(p, e, &plan[i])) {
            plans_free(plan, p->nentries);
            return nullptr;
        }
        if (e->type == RTP_NEW) plan_new(p, e, game, &plan[i]);
        if (plan[i].todo == Todo::write) ++*work;
    }
    return plan;
}

// ---- writing as one unit

static const uint8_t *plan_data(const RtpPatch *p, const Plan *plan, uint32_t i, uint32_t *n) {
    const RtpEntry *e = &p->entries[i];
    *n = e->type == RTP_CHANGED ? e->new_size : e->len;
    return e->type == RTP_CHANGED ? plan[i].content : e->data;
}

// Removes the temporary files of entries [0, upto) that have one.
static void drop_temps(const Plan *plan, uint32_t upto) {
    for (uint32_t i = 0; i < upto; i++) {
        if (plan[i].todo != Todo::write) continue;
        char tmp[FS_PATH_MAX];
        if (fs_temp_name(plan[i].path, k_patch_write.temp_suffix, tmp, sizeof tmp)) fs_remove(tmp);
    }
}

// Puts back what entries [0, upto) held before their renames: a changed file's old content, no
// file where a new one was added.
static void undo_renames(const Plan *plan, const RtpPatch *p, uint32_t upto) {
    for (uint32_t i = 0; i < upto; i++) {
        if (plan[i].todo != Todo::write) continue;
        if (plan[i].created)
            fs_remove(plan[i].path);
        else
            fs_write_file(plan[i].path, plan[i].old, p->entries[i].old_size, &k_patch_write);
    }
}

static void not_applied(const RtpPatch *p, const char *path, const char *why) {
    lg("patch not applied: %s: %s: %s", p->name, path, why);
}

// Every temporary file written and flushed, then the journal; 0 (nothing left behind) on failure.
static int write_temps(const RtpPatch *p, const Plan *plan, const char *base) {
    for (uint32_t i = 0; i < p->nentries; i++) {
        if (plan[i].todo != Todo::write) continue;
        uint32_t n = 0;
        const uint8_t *d = plan_data(p, plan, i, &n);
        if (!fs_write_temp(plan[i].path, d, n, &k_patch_write)) {
            drop_temps(plan, i);
            not_applied(p, plan[i].path, "cannot write its temporary file");
            return 0;
        }
    }
    JournalItem *items = (JournalItem *)calloc(p->nentries ? p->nentries : 1, sizeof(JournalItem));
    uint32_t k = 0;
    for (uint32_t i = 0; items && i < p->nentries; i++) {
        if (plan[i].todo != Todo::write) continue;
        uint32_t n = 0;
        const uint8_t *d = plan_data(p, plan, i, &n);
        items[k].path = plan[i].path;
        items[k].size = n;
        items[k].sum = rtp_checksum(d, n);
        k++;
    }
    int ok = items && journal_write(base, p->name, items, k);
    free(items);
    if (!ok) {
        drop_temps(plan, p->nentries);
        not_applied(p, "patch.journal", "cannot write the journal");
    }
    return ok;
}

// The renames; on a failure the renamed files are put back as they were.
static int rename_all(const RtpPatch *p, const Plan *plan, const char *base) {
    for (uint32_t i = 0; i < p->nentries; i++) {
        if (plan[i].todo != Todo::write) continue;
        char tmp[FS_PATH_MAX];
        if (fs_temp_name(plan[i].path, k_patch_write.temp_suffix, tmp, sizeof tmp) &&
            fs_rename_over(tmp, plan[i].path))
            continue;
        undo_renames(plan, p, i);
        drop_temps(plan, p->nentries);
        journal_remove(base);
        not_applied(p, plan[i].path, "cannot replace it");
        return 0;
    }
    journal_remove(base);
    return 1;
}

// One try of one patch; 1 when it was applied.
static int apply_one(RtpPatch *p, const char *base, const char *game) {
    int work = 0;
    Plan *plan = plan_patch(p, game, &work);
    if (!plan) return 0;
    int ok = 0;
    if (work > 0) {
        for (uint32_t i = 0; i < p->nentries; i++)
            if (plan[i].todo == Todo::unsafe)
                lg("patch: %s: %s has an unsafe name, not written", p->name, p->entries[i].name);
        ok = write_temps(p, plan, base) && rename_all(p, plan, base);
        if (!ok) p->applied = RTP_FAILED;
    }
    for (uint32_t i = 0; ok && i < p->nentries; i++)
        if (plan[i].todo == Todo::write && plan[i].created) gf_add(plan[i].path, p->entries[i].name);
    plans_free(plan, p->nentries);
    if (!ok) return 0;
    p->applied = RTP_APPLIED;
    fs_flush_folder(game);
    lg("patch applied: %s (%d files)", p->name, work);
    return 1;
}

int patches_apply(const char *base, const char *game) {
    int finished = journal_recover(base);
    char dir[260];
    snprintf(dir, sizeof dir, "%s\\patches", base);
    if (fs_kind(dir) != FS_FOLDER) return finished;
    snprintf(g_rtp_base, sizeof g_rtp_base, "%s", base);
    rtp_clear();
    rtp_scan_dir(dir, 0);
    if (g_nrtp == 0) return finished;
    gf_clear();
    game_index(game);
    int applied = finished, progress;
    do {
        progress = 0;
        for (int i = 0; i < g_nrtp; i++)
            if (g_rtp[i].applied == RTP_NOT_YET && apply_one(&g_rtp[i], base, game)) applied++, progress = 1;
    } while (progress);
    for (int i = 0; i < g_nrtp; i++)
        if (g_rtp[i].applied == RTP_NOT_YET) lg("patch not needed or not for these files: %s", g_rtp[i].name);
    rtp_clear();
    gf_clear();
    return applied;
}
