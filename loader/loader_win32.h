// The loader's start-up, the game image, its imports and the code hooks.
#pragma once
#include <windows.h>
#include "base/clock_win32.h"
#include "base/crc32.h"
#include "base/log_win32.h"
#include "base/text_win32.h"
#include "game/hooks.h"
#include "game/profiles.h"
#include "machine/guest.h"
#include "base/paths.h"

// ---- game image
constexpr int IMG_OK = 0, IMG_FAIL = 1, IMG_UNKNOWN = 2;
// Loads, identifies (V), maps, copies and relocates the game executable at path: IMG_OK,
// IMG_FAIL (missing, unreadable, not a PE file, no memory) or IMG_UNKNOWN (not a supported
// build; image_unknown then tells its size and CRC-32).
int image_load(const char *path);
void image_release_file(void); // the file's bytes, kept until the imports are resolved
uint32_t image_entry_rva(void);
uint32_t image_import_rva(void);
void image_unknown(long *size, uint32_t *crc);
int relocate(uint8_t *base, uint32_t size, uint32_t image_base, uint32_t rel_rva, uint32_t rel_size);

// ---- imports
int imports_resolve(void); // fills the import address table; returns the missing count
// Saves the game's last picture under that name when the game ends itself (ExitProcess): the
// start-up hands in the picture code's writer, none before.
void imports_exit_picture(int (*save)(const char *path));
const char *map_path(const char *path, char *buf);

// ---- the game's memory (memory_win32.cpp)
// Reserves the arena the game's blocks come from; at start-up, before any other thread runs (so
// that it lies at the same address in every run).
void imports_arena_init(void);
// The game's VirtualAlloc, VirtualQuery and VirtualFree (its thread): blocks from the arena, the
// arena's unused part shown as the only free memory, a released arena block given back to Windows.
LPVOID WINAPI game_VirtualAlloc(LPVOID addr, SIZE_T size, DWORD type, DWORD prot);
SIZE_T WINAPI game_VirtualQuery(LPCVOID addr, PMEMORY_BASIC_INFORMATION mi, SIZE_T len);
BOOL WINAPI game_VirtualFree(LPVOID addr, SIZE_T size, DWORD type);

// ---- start-up pieces
// Walks the arguments after the program name. "--setup" requests the setup and takes the next
// argument as its source unless that begins with a dash; "--record FILE" and "--replay FILE" go to
// the replays; everything else goes to the game.
int args_parse(int argc, char **argv, int *setup, const char **setup_src);
// The arguments args_parse kept for the game, each followed by a space (at most 511 characters).
constexpr size_t USER_ARGS_SIZE = 512;
const char *user_args(void);
// The same USER_ARGS_SIZE bytes, for a replay to put its recorded words in before the game runs.
char *user_args_buffer(void);
void resource_cfg_repair(void);
// Reads ZDRX_FSFAULT and sets the file layer's fault seam (tests only).
void fault_seam_init(void);
// One loader per folder: -1 when this process is the only one of base (it then holds the folder's
// named mutex until it ends); else it brings the other one's window forward (when that one runs the
// setup, saying so on the console and, unless ZDRX_SETUP_QUIET, in a message box) and returns 0,
// the exit code.
// Called before the log is opened, so that a second start leaves the first one's log alone.
int instance_claim(const char *base);

// ---- logo skip
void logo_skip(void);
