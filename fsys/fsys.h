// The file layer of the whole program: whether a file exists, its size, reading at a 64-bit
// offset, listing a folder (its files, or every entry with its subfolders), and the write side:
// whole files and streams written under a temporary name, flushed and renamed over the path, folders
// made, files removed. fsys_win32.cpp and fsys_posix.cpp are the two sides (the build picks one),
// fsys.cpp what they share and what is built on their steps. Nothing here logs: every call answers
// 1/0 (or none) and the caller says what failed.
#pragma once
#include <stddef.h>
#include <stdint.h>

// An open file for reading; opaque outside the platform side.
struct FsFile;

// 1 when the file system reports attributes for the path (a file or a folder), else 0.
int fs_exists(const char *path);
// What is at a path, without opening it: nothing, a regular file, a folder, or anything else
// (on the host a FIFO, socket or device).
constexpr int FS_NONE = 0, FS_FILE = 1, FS_FOLDER = 2, FS_OTHER = 3;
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
// file system's own listing order. The folder may end in a separator or not; empty is the current
// folder. Returns the number of names passed to fn, 0 when the folder cannot be listed.
int fs_list(const char *folder, const char *prefix, void (*fn)(const char *name, void *ctx), void *ctx);
// Calls fn for every file of the folder whose extension (from its last ".", compared without
// regard to ASCII case) is one of exts (".png" and the like, the list ended by none): all files of
// the first extension first, each extension's files in the order of fs_list. Only the real name
// counts, never a short 8.3 alias. Returns the number of names passed to fn.
int fs_list_ext(const char *folder, const char *const *exts, void (*fn)(const char *name, void *ctx),
                void *ctx);
// The order of fs_list: 1 when a comes before b.
int fs_name_less(const char *a, const char *b);
// Calls fn for every entry of the folder but "." and "..", files and subfolders alike (is_folder
// set for a folder), in the order of fs_list. The folder may end in a separator or not; empty is
// the current folder. 1 when the folder was listed (also when it is empty), 0 when it cannot be.
int fs_list_all(const char *folder, void (*fn)(const char *name, int is_folder, void *ctx), void *ctx);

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

// ---------------------------------------------------------------- write side
//
// A path holds its old content or the whole new one at every moment: the bytes go to a temporary
// name beside it ("<path><suffix>"), are forced to the disk and only then renamed over the path. A
// process killed on the way leaves at most the temporary file, which the next write of that path
// replaces. Each step is a function of its own with a 1/0 result, so a caller can stop or fail
// between any two of them.

// The longest path the write side builds (a temporary name included), with its NUL.
constexpr size_t FS_PATH_MAX = 4096;

// How a write is made: the suffix that makes its temporary name, whether the missing folders on
// the way to the file are made first, and whether the bytes are forced to the disk before the
// rename (what a file that must survive a power cut needs; a picture taken every few frames, which
// must not stall its thread, goes without).
struct FsWriteOpts {
    const char *temp_suffix;
    int make_parents;
    int flush;
};

// An open file being written; opaque outside the platform side.
struct FsOut;

// The temporary name of a write of path: path followed by suffix. 1 when it fits out_size.
int fs_temp_name(const char *path, const char *suffix, char *out, size_t out_size);
// Creates a file for writing, or empties an existing one; none on failure.
FsOut *fs_create(const char *path);
// Writes all n bytes at the 64-bit offset; 1 when every byte was written.
int fs_write_at(FsOut *f, uint64_t offset, const void *data, size_t n);
// Forces what was written to the disk; 1 on success.
int fs_flush(FsOut *f);
// Closes the file (always released); 1 when the close reported no error.
int fs_close_out(FsOut *f);
// Renames from to to, replacing a file at to in one step; 1 on success.
int fs_rename_over(const char *from, const char *to);
// Removes a file; 1 when it was removed.
int fs_remove(const char *path);
// Makes one folder; 1 when the path is a folder afterwards (also when it already was).
int fs_make_folder(const char *path);
// Makes every missing folder of the path and the path itself; 1 when it is a folder afterwards.
int fs_make_folders(const char *path);
// Makes the missing folders on the way to a file (none for a bare name); 1 when the folder that is
// to hold the file exists afterwards.
int fs_make_parents(const char *path);

// Writes a whole file of n bytes (0 is a file of no bytes) the way described above: parents made
// when the options ask, the temporary file created, written, flushed (when asked) and closed, then
// renamed over the path. 1 on success; on failure the temporary file is removed and the path is as it was.
int fs_write_file(const char *path, const void *data, size_t n, const FsWriteOpts *how);
// The first half of fs_write_file, for writes that several files make together: the n bytes
// written whole to the temporary name of path (parents made when asked), flushed when asked and
// closed; path itself is not touched. 1 when the temporary file holds them; 0 with it removed.
// fs_rename_over(temporary name, path) then completes the write.
int fs_write_temp(const char *path, const void *data, size_t n, const FsWriteOpts *how);
// Copies a file to another path as fs_write_file writes one, reading and writing it in pieces
// (never the whole file in memory, so a file of any size copies); 1 on success, with the path as it
// was on failure.
int fs_copy_file(const char *from, const char *to, const FsWriteOpts *how);
// Forces a folder's entries (the names renamed into it) to the disk where the system allows it; 1
// when done or when the system keeps no such thing to force, 0 when the folder cannot be opened.
int fs_flush_folder(const char *path);

// A file written piece by piece under its temporary name, for files too large to hold in memory:
// appends are gathered in a buffer; a write at an offset (a header filled in at the end) goes to
// the file at once. The first failure sticks: every later call answers 0 and commit removes the
// temporary file.
struct FsStream;
// Makes the parents when asked and creates the temporary file; none on failure.
FsStream *fs_stream_open(const char *path, const FsWriteOpts *how);
// Adds n bytes at the end; 1 while nothing has failed.
int fs_stream_append(FsStream *s, const void *data, size_t n);
// Writes n bytes at the offset (the bytes appended so far are written out first); 1 while nothing
// has failed.
int fs_stream_write_at(FsStream *s, uint64_t offset, const void *data, size_t n);
// Writes out, flushes (when asked), closes and renames the file over its path; releases the stream. 1 when
// the path now holds the whole new file; 0 with the temporary file removed and the path as it was.
int fs_stream_commit(FsStream *s);
// Closes and removes the temporary file and releases the stream; the path keeps what it held.
void fs_stream_abort(FsStream *s);

// ---------------------------------------------------------------- names from outside

// 1 when a name that comes from outside (a disc, an archive, a patch) may become a path below one of
// our folders: not empty; no leading separator (so no root, no UNC name, no \\?\ or \\.\ prefix);
// no ':' (no drive, no stream); no empty component and no trailing separator; no component made
// only of dots and spaces (Windows reads it as the folder or its parent); no reserved device name
// (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, CLOCK$) as any component, with or without
// an extension, trailing dots or spaces.
int fs_name_safe(const char *name);

// ---------------------------------------------------------------- the fault seam (tests)

// The exit code of a process ended by the fault seam.
constexpr int FS_FAULT_EXIT = 86;
// Counts the steps of every write from now on (a file created, bytes written at an offset, a
// flush, a rename; the first step is 1) and makes step n fail without doing anything or, with
// end_process, ends the process with FS_FAULT_EXIT just before it. n 0 counts only.
void fs_fault_set(long n, int end_process);
// The steps counted since fs_fault_set (or the start).
long fs_fault_steps(void);
