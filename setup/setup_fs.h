// The few writing file operations of the setup, one Win32 side (ANSI paths, rename over an
// existing file) and one POSIX side ("\" read as "/", as the reading layer does).
#pragma once
#include <stdio.h>

// Creates or truncates a file for binary writing; none on failure.
FILE *sfs_create(const char *path);
// Renames from over to, replacing an existing file; 1 on success.
int sfs_replace(const char *from, const char *to);
// Creates one folder; 1 when it was created.
int sfs_mkdir(const char *path);
// Removes a file; 1 when it was removed.
int sfs_remove(const char *path);
// 1 when the path names a folder.
int sfs_is_dir(const char *path);
