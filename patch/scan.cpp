// Patch discovery: walks the "patches" folder to four levels, reads every ".rtp", ".zip", ".exe"
// and ".7z" file whole and hands each RTPatch file it finds, loose or inside (nested) archives, to
// rtp_add with a display name that tells where it came from.
#include "patch/patch.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fsys/fsys.h"

// A path's display name: the path with g_rtp_base and the separator after it removed.
static const char *display_name(const char *path) {
    size_t n = strlen(g_rtp_base);
    if (n && strncmp(path, g_rtp_base, n) == 0 && (path[n] == '\\' || path[n] == '/')) return path + n + 1;
    return path;
}

void sz_found(const char *arch, const char *member, uint8_t *data, uint32_t size) {
    char full[260];
    snprintf(full, sizeof full, "%s > %s", arch, member);
    if (!fs_name_safe(member)) {
        lg("patch: %s: unsafe name, passed over", full);
        free(data);
        return;
    }
    if (rtp_ends_with(member, ".rtp")) {
        rtp_add(full, data, size);
        return;
    }
    if (size > 21) zip_scan(full, data, size, 1);
    free(data);
}

static void scan_file(const char *path) {
    int rtp = rtp_ends_with(path, ".rtp"), sz = rtp_ends_with(path, ".7z");
    if (!rtp && !sz && !rtp_ends_with(path, ".zip") && !rtp_ends_with(path, ".exe")) return;
    size_t size = 0;
    uint8_t *data = fs_read_all(path, RTP_SIZE_LIMIT, &size);
    if (!data) return;
    if (size == 0) {
        free(data);
        return;
    }
    const char *name = display_name(path);
    zip_budget_reset();
    if (rtp) {
        rtp_add(name, data, (uint32_t)size);
        return;
    }
    if (sz) {
        static const char *const ex[] = {".rtp", ".zip", ".exe", nullptr};
        if (unpack7z(data, size, ex, sz_found, name) < 0) lg("patch: %s: cannot read the 7z archive", name);
    } else if (size > 21) {
        zip_scan(name, data, (uint32_t)size, 0);
    }
    free(data);
}

struct ScanCtx {
    const char *folder;
    int depth;
};

static void scan_item(const char *name, int is_dir, void *ctx) {
    const ScanCtx *s = (const ScanCtx *)ctx;
    if (name[0] == '.') return;
    char path[260];
    if (snprintf(path, sizeof path, "%s\\%s", s->folder, name) >= (int)sizeof path) return;
    if (is_dir) {
        if (s->depth < 4) rtp_scan_dir(path, s->depth + 1);
    } else {
        scan_file(path);
    }
}

void rtp_scan_dir(const char *folder, int depth) {
    ScanCtx s = {folder, depth};
    fs_list_all(folder, scan_item, &s);
}
