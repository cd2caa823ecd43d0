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
enum { IMG_OK = 0, IMG_FAIL = 1, IMG_UNKNOWN = 2 };
int image_load(const char *path); // IMG_OK, IMG_FAIL or IMG_UNKNOWN
void image_release_file(void);
int relocate(uint8_t *base, uint32_t size, uint32_t image_base, uint32_t rel_rva, uint32_t rel_size);
extern uint8_t *g_file; // the file's bytes until the imports are resolved
extern uint32_t g_file_size;
extern uint32_t g_entry_rva, g_imp_rva;
extern long g_unknown_size; // size and CRC of a refused executable
extern uint32_t g_unknown_crc;

// ---- imports
int imports_resolve(void); // fills the import address table; returns the missing count
// Reserves the arena the game's blocks at any address come from; at start-up, before any other
// thread runs (so that it lies at the same address in every run).
void imports_arena_init(void);
// Saves the game's last picture under that name when the game ends itself (ExitProcess);
// set by the start-up to the picture code's writer, none before.
extern int (*g_save_picture)(const char *path);
const char *map_path(const char *path, char *buf);

// ---- start-up state
extern char g_user_args[512]; // loader arguments meant for the game, each followed by a space

// ---- hooks and logo skip
void logo_skip(void);
void h_skip_fmv(HookRegs *r);
extern uint32_t g_fmv_open, g_fmv_close;

// ---- start-up pieces
int args_parse(int argc, char **argv, int *setup, const char **setup_src);
void resource_cfg_repair(void);
// Reads ZDRX_FSFAULT and sets the file layer's fault seam (tests only).
void fault_seam_init(void);
// One loader per folder: -1 when this process is the only one of base (it then holds the folder's
// named mutex until it ends); else it brings the other one's window forward (when that one runs the
// setup, saying so on the console and, unless ZDRX_SETUP_QUIET, in a message box) and returns 0,
// the exit code.
// Called before the log is opened, so that a second start leaves the first one's log alone.
int instance_claim(const char *base);
