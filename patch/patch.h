// Official patches: the RTPatch file reader, the discovery of patch files in the "patches" folder
// (loose, in ZIP archives, behind self-extracting stubs, in 7z archives) and their application to
// the installed game. Portable: files go through fsys/fsys.h, lines through lg (the loader's log
// on Windows, the test's capture on the host).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/log.h"
#include "fsys/fsys.h"

constexpr int RTP_MAX_PATCHES = 32;
constexpr uint32_t RTP_MAX_FOLDERS = 8;
constexpr uint32_t RTP_SIZE_LIMIT = 0x4000000u; // 64 MiB: nothing larger is read, unpacked or rebuilt

// ---------------------------------------------------------------- the RTPatch file

// Read position over a patch held in memory. Every read checks that its bytes lie before `end`;
// when they do not, `err` is set (and stays set) and the missing part reads as 0 or empty.
struct RtpCursor {
    const uint8_t *pos, *end;
    uint32_t err;
};

// What a 34-byte file record says of a file.
struct RtpFileRec {
    char name[14]; // 8.3 name, at most 13 characters
    uint32_t size;
    uint32_t sum; // low 30 bits of the record's checksum
};

// The entry types (RtpEntry::type).
constexpr uint32_t RTP_NEW = 2, RTP_CHANGED = 4, RTP_NODATA = 5;

// One file of a patch.
struct RtpEntry {
    uint32_t type;              // top four bits of the flags word: 2 whole new file, 4 rebuilt, 5 no data
    int32_t folder;             // index into the patch's folders, -1 when the entry names none
    char name[64];              // the long name, else the first old (type 4) or new record's name
    uint32_t old_size, old_sum; // first old-file record (type 4 only)
    uint32_t new_size, new_sum; // first new-file record
    const uint8_t *data;        // into the patch: the content (type 2) or the instructions (type 4)
    uint32_t len;
};

// How far a patch of the table got in this call: not yet applied (tried again in the next pass),
// applied, or failed while it was written (not tried again).
constexpr uint32_t RTP_NOT_YET = 0, RTP_APPLIED = 1, RTP_FAILED = 2;

// One slot of the patch table.
struct RtpPatch {
    char name[260]; // display name: path below the loader's folder, " > " and a member for archives
    uint8_t *data;  // the whole patch file, owned by the slot (ordinary allocator)
    uint32_t size;
    char folders[RTP_MAX_FOLDERS][64]; // target sub-folders
    uint32_t nfolders;
    RtpEntry *entries;
    uint32_t nentries, cap;
    uint32_t applied; // RTP_NOT_YET, RTP_APPLIED or RTP_FAILED in this call
};

extern RtpPatch g_rtp[RTP_MAX_PATCHES];
extern int g_nrtp;
extern char g_rtp_base[260]; // the loader's folder; display names are paths below it

// Variable-length signed integer (sign bit, up to 56 bits of magnitude).
int64_t rtp_vli(RtpCursor *c);
// A length-prefixed string: into out (cut to out_size - 1 characters), or only passed over when
// out is none.
void rtp_lps(RtpCursor *c, char *out, size_t out_size);
// One 34-byte file record; stored into out unless it is none.
void rtp_entry(RtpCursor *c, RtpFileRec *out);
// The file checksum: a 30-bit rotation by eight places after each byte XORed in; 0 when empty.
uint32_t rtp_checksum(const uint8_t *p, size_t n);

// Takes ownership of data (released with free whenever it is not kept) and adds a usable patch
// to g_rtp, or logs why not. 1 when the patch was kept.
int rtp_add(const char *name, uint8_t *data, uint32_t size);
// Releases every patch of the table.
void rtp_clear(void);

// Rebuilds the new content of a type-4 entry from the old file with its instructions. 1 and a new
// buffer of new_size bytes (ordinary allocator) in *out when every check held and the result has
// the entry's new checksum, else 0.
int rtp_rebuild(const RtpEntry *e, const uint8_t *old, uint32_t old_size, uint8_t **out);

// ---------------------------------------------------------------- discovery

// Scans a folder for ".rtp", ".zip", ".exe" and ".7z" files; the top call passes the "patches"
// folder and depth 0. Sub-folders are searched to four levels below it.
void rtp_scan_dir(const char *folder, int depth);
// The bounds of one archive of the "patches" folder (with the archives nested in it): at most
// ZIP_MAX_ENTRIES entries in a ZIP directory, and ZIP_MAX_UNPACKED bytes unpacked in all.
constexpr uint32_t ZIP_MAX_ENTRIES = 4096;
constexpr uint64_t ZIP_MAX_UNPACKED = 256u << 20;
// Scans a ZIP archive held in memory (also one behind an executable stub) for patches and nested
// archives; name is the archive's display name. An archive of more than ZIP_MAX_ENTRIES entries,
// with two entries for one local header or with members that overlap, is refused with one line
// ("patch: NAME: archive refused (...)") before anything is unpacked, as is everything past the
// budget of ZIP_MAX_UNPACKED bytes since the last zip_budget_reset.
void zip_scan(const char *name, const uint8_t *data, uint32_t size, int depth);
// Starts the unpacking budget of a new archive of the folder.
void zip_budget_reset(void);
// Takes n bytes about to be unpacked from arch (its display name) from the budget: 1, or 0 when
// that passes ZIP_MAX_UNPACKED or the budget was passed before (then nothing more of the archive
// is unpacked). The first refusal logs "patch: ARCH: archive refused (more than 256 MB unpacked)".
int zip_budget_take(const char *arch, uint64_t n);
// Opens a 7z archive held in memory and hands a copy of every member whose name ends with one of
// the extensions (NULL-terminated list) to fn. Each block is unpacked whole, and its size is taken
// from the budget first: past the budget nothing more is unpacked or handed over. The number
// handed over, or -1 when the archive cannot be opened.
int unpack7z(const uint8_t *data, size_t size, const char *const *ext,
             void (*fn)(const char *arch, const char *member, uint8_t *data, uint32_t size),
             const char *name);
// unpack7z's callback: a patch goes to rtp_add, an archive to zip_scan at depth 1. Takes the data.
void sz_found(const char *arch, const char *member, uint8_t *data, uint32_t size);
// 1 when the name is longer than 3 characters and ends in ext (lower case), ignoring case.
int rtp_ends_with(const char *name, const char *ext);

// ---------------------------------------------------------------- application

// How a patch writes its files: "<path>.zndrx~" beside each, forced to the disk, renamed over the
// old one once every file of the patch is written; patches that add files in new folders need
// those folders made. A temporary file left by a killed process is removed by the next game_index
// (after the journal has been completed).
inline constexpr FsWriteOpts k_patch_write = {".zndrx~", 1, 1};

// One rename of a patch as the journal lists it: the file and the size and checksum it gets.
struct JournalItem {
    const char *path;
    uint32_t size, sum;
};
// Writes "patch.journal" in the loader's folder (whole, through its temporary name): the patch's
// name and its renames, each from "<path>.zndrx~" over the path. 1 when it is on the disk.
int journal_write(const char *base, const char *patch, const JournalItem *items, uint32_t n);
// Removes the journal after the last rename.
void journal_remove(const char *base);
// Completes a patch whose process ended between its journal and its last rename: every
// temporary file still there (with the size and checksum the journal gives) is renamed over its
// path, and the patch is logged as applied. When one is neither there nor already in place, the
// patch cannot be finished: the other temporary files are removed, that is logged, and the patch
// is tried afresh (whatever already has its new checksum counts as done). Removes the journal; 1
// when it finished a patch.
int journal_recover(const char *base);

// Adds every file below the folder (at any depth) to the index of game files patches_apply
// looks for their targets in, and removes the temporary files of writes that were cut short.
void game_index(const char *folder);
// Loads the patches of "%s\patches" under base and applies what it can to the game folder, in as
// many passes as bring progress. Returns the number of patches applied.
int patches_apply(const char *base, const char *game);
