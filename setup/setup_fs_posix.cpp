// The setup's writing file operations on POSIX systems: "\" in paths is read as "/".
#include "setup/setup_fs.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

static std::string native(const char *path) {
    std::string s(path ? path : "");
    for (char &c : s)
        if (c == '\\') c = '/';
    return s;
}

FILE *sfs_create(const char *path) {
    return fopen(native(path).c_str(), "wb");
}

int sfs_replace(const char *from, const char *to) {
    return rename(native(from).c_str(), native(to).c_str()) == 0;
}

int sfs_mkdir(const char *path) {
    return mkdir(native(path).c_str(), 0777) == 0;
}

int sfs_remove(const char *path) {
    return unlink(native(path).c_str()) == 0;
}

int sfs_is_dir(const char *path) {
    struct stat st;
    return stat(native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
