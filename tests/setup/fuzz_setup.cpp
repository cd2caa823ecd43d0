// Fuzz target: the installation from a plain image whose bytes are the input: the volume
// descriptor, the root directory walk, the files' extents, the archive index and its streams.
// Everything the setup writes goes into a private scratch folder, emptied after every run;
// anything written outside it would be a finding (checked by the loader folder's parent staying
// empty but for the folder itself).
#include <dirent.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "setup/setup.h"

static std::string g_root;

static int rm_entry(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path);
}

static void rm_tree(const std::string &p) {
    nftw(p.c_str(), rm_entry, 16, FTW_DEPTH | FTW_PHYS);
}

static void cleanup(void) {
    if (!g_root.empty()) rm_tree(g_root);
}

static int entries(const std::string &dir) {
    int n = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) n++;
        closedir(d);
    }
    return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (g_root.empty()) {
        // In memory where the machine has it: the setup forces every file it writes to the disk,
        // which on a disk would cost half the runs.
        const char *top = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string tmpl = std::string(top) + "/zndrx-fuzz-setup-XXXXXX";
        std::vector<char> t(tmpl.begin(), tmpl.end());
        t.push_back(0);
        if (!mkdtemp(t.data())) abort();
        g_root = t.data();
        atexit(cleanup);
    }
    std::string image = g_root + "/disc.iso", outer = g_root + "/out", base = outer + "/loader";
    FILE *f = fopen(image.c_str(), "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    fs_make_folders(base.c_str());
    static SetupJob job;
    memset(&job, 0, sizeof job);
    snprintf(job.base, sizeof job.base, "%s", base.c_str());
    snprintf(job.image, sizeof job.image, "%s", image.c_str());
    setup_from_image(&job, 1);
    if (entries(outer) != 1) abort(); // something was written beside the loader folder
    rm_tree(base);
    return 0;
}
