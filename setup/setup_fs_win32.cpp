// The setup's writing file operations on Windows: ANSI paths; a rename replaces the target.
#include "setup/setup_fs.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

FILE *sfs_create(const char *path) {
    return fopen(path, "wb");
}

int sfs_replace(const char *from, const char *to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

int sfs_mkdir(const char *path) {
    return CreateDirectoryA(path, NULL) != 0;
}

int sfs_remove(const char *path) {
    return DeleteFileA(path) != 0;
}

int sfs_is_dir(const char *path) {
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
