// The small file-system layer of the portable modules: whether a file exists, its size, reading
// at a 64-bit offset, and listing a folder. fsys_win32.cpp and fsys_posix.cpp are the two sides
// (the build picks one), fsys.cpp what they share; the rest of the portable code calls only these
// and standard C++.
#pragma once
#include <stddef.h>
#include <stdint.h>

// An open file for reading; opaque outside the platform side.
struct FsFile;

// 1 when the file system reports attributes for the path (a file or a folder), else 0.
int fs_exists(const char *path);
// What is at a path, without opening it: nothing, a regular file, a folder, or anything else
// (on the host a FIFO, socket or device).
enum { FS_NONE = 0, FS_FILE, FS_FOLDER, FS_OTHER };
int fs_kind(const char *path);
// 1 and the size in bytes of a regular file, 0 when it cannot be obtained.
int fs_size(const char *path, uint64_t *size);

// Opens a regular file for binary reading (on Windows a disk file; on the host opened without
// blocking, so a FIFO cannot hang it); none on failure or for anything else.
FsFile *fs_open(const char *path);
// Reads up to n bytes at the 64-bit offset; returns the number of bytes read (short at the end
// of the file, 0 on failure).
size_t fs_read(FsFile *f, uint64_t offset, void *buf, size_t n);
void fs_close(FsFile *f);
// Open, read, close: the number of bytes read.
size_t fs_read_at(const char *path, uint64_t offset, void *buf, size_t n);
// Reads a whole file of at most max_size bytes into a new buffer (ordinary allocator, one spare
// NUL byte after the data); none when it cannot be opened, read or is larger than max_size.
uint8_t *fs_read_all(const char *path, size_t max_size, size_t *size);

// Calls fn for every file (not folder) of the folder whose name begins with prefix, in name
// order (ASCII case-insensitive, then byte order) on both sides, so results do not depend on the
// file system's own listing order. The folder is a path ending in a separator, or empty for the
// current folder. Returns the number of names passed to fn, 0 when the folder cannot be listed.
int fs_list(const char *folder, const char *prefix, void (*fn)(const char *name, void *ctx), void *ctx);
// The order of fs_list: 1 when a comes before b.
int fs_name_less(const char *a, const char *b);

// Converts a UTF-16 name (n code units, little-endian values) into the 8-bit encoding of paths:
// the ANSI code page on Windows, UTF-8 elsewhere. The result is cut to out_size - 1 bytes and
// always NUL-terminated; returns its length.
size_t fs_path_from_utf16(const uint16_t *name, size_t n, char *out, size_t out_size);
// The folder (a path in the 8-bit encoding, empty or ending in a separator) followed by the UTF-16
// name, as an 8-bit path that opens that very file: on Windows the ANSI spelling when every letter
// has one (no best-fit stand-ins), else the existing file's short name. 1 when out names the file
// as given; 0 when it cannot be spelt (out then holds the nearest spelling) or does not fit.
int fs_join_utf16(const char *folder, const uint16_t *name, size_t n, char *out, size_t out_size);
// UTF-16 to UTF-8 on both sides (unpaired surrogates become "?"), cut and terminated as above.
size_t fs_utf8_from_utf16(const uint16_t *name, size_t n, char *out, size_t out_size);
// fs_join_utf16 for a UTF-8 name (invalid sequences read as U+FFFD).
int fs_join_utf8(const char *folder, const char *name, char *out, size_t out_size);
