// Patch file operations, POSIX side: "\" in paths is read as "/".
#include "patch/pfs.h"

#include "fsys/fsys.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

// Callers build paths with backslashes, so each entry point converts its path before any system
// call. Listing finishes reading the folder before it calls back, and a write reaches its target
// only by the final rename, so every earlier failure leaves the target untouched.
static std::string native(const char *path) {
    std::string s = path;
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

int pfs_list(const char *folder, void (*fn)(const char *name, int is_dir, void *ctx), void *ctx) {
    std::string dir = native(folder);
    DIR *d = opendir(dir.c_str());
    if (!d) return 0;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    // The folder is closed before the callbacks, since index_item may delete entries or list
    // sub-folders from within them.
    closedir(d);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return fs_name_less(a.c_str(), b.c_str()) != 0;
    });
    for (const std::string &n : names) {
        struct stat st;
        // stat follows symbolic links, so a link to a folder counts as one; an entry that cannot
        // be examined is passed on as a file.
        int is_dir = stat((dir + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        fn(n.c_str(), is_dir, ctx);
    }
    return 1;
}

int pfs_is_dir(const char *path) {
    struct stat st;
    return stat(native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates every missing folder on the way to the file.
static void make_parents(const std::string &file) {
    // Starting at 1 skips a leading "/", which would give an empty path. For "a/b/c.dat" this
    // makes "a", then "a/b"; failures, including folders that exist, are ignored because open
    // reports a missing parent.
    for (size_t i = 1; i < file.size(); i++)
        if (file[i] == '/') mkdir(file.substr(0, i).c_str(), 0777);
}

int pfs_write_replace(const char *path, const void *data, size_t n) {
    std::string dst = native(path), tmp = dst + PFS_TEMP_SUFFIX;
    make_parents(dst);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return 0;
    const char *p = (const char *)data;
    size_t done = 0;
    while (done < n) {
        ssize_t w = write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += (size_t)w;
    }
    // The data must be on disk before the rename, or a crash could leave the final name on
    // incomplete content.
    int ok = done == n && fsync(fd) == 0;
    if (close(fd) != 0) ok = 0;
    if (ok && rename(tmp.c_str(), dst.c_str()) == 0) return 1;
    unlink(tmp.c_str());
    return 0;
}

int pfs_remove(const char *path) {
    return unlink(native(path).c_str()) == 0;
}
