// The few file operations of the patch code beyond fsys/fsys.h: listing a folder with its
// sub-folders, and writing a whole file so that it is either the old or the new one at any moment
// (a temporary file beside it, then renamed over it). One Win32 side (pfs_win32.cpp) and one
// POSIX side (pfs_posix.cpp, which reads "\" in paths as "/").
#pragma once
#include <stddef.h>

// Suffix of the temporary file a write goes through; one left behind by a killed process is
// removed by the next game_index.
#define PFS_TEMP_SUFFIX ".zndrx~"

// Calls fn for every entry of the folder except "." and "..", in name order (ASCII
// case-insensitive, then byte order). 0 when the folder cannot be listed.
int pfs_list(const char *folder, void (*fn)(const char *name, int is_dir, void *ctx), void *ctx);
// 1 when the path is an existing folder.
int pfs_is_dir(const char *path);
// Creates the file's missing parent folders, writes the bytes to "<path>.zndrx~", forces them to
// the disk and renames the temporary file over path. 1 on success; on failure the temporary file
// is removed and path is as it was.
int pfs_write_replace(const char *path, const void *data, size_t n);
// Removes a file; 1 on success.
int pfs_remove(const char *path);
