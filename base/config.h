// The user settings: plain 32-bit globals with built-in defaults, kept in "zndrx.ini",
// section "zndrx". cfg_load fills them once on the UI thread, cfg_save writes all 38 keys
// back; other threads read them as single words without locks.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "base/texts.h"

// Items of g_vid, the video settings edited by the menu's Video tab.
enum { VID_ASPECT, VID_FILTER, VID_SCANLINE, VID_CURVATURE, VID_MASK, VID_VIGNETTE, VID_GLOW, VID_COUNT };

extern int g_fullscreen;        // "schermo_intero": 0 window, 1 full screen
extern int g_vid[VID_COUNT];    // aspect 0..2, filter 0..3, scanline %, curvature %, mask, vignette, glow
extern int g_game_size;         // "dimensione_gioco": percent, 40..100
extern int g_art_fit;           // "artwork_adatta": 0 fill the screen, 1 whole picture with black bars
extern int g_music_vol;         // "volume_musica": percent
extern int g_music_mode;        // "musica": 0 CD audio, 1 General MIDI, 2 FM, 3 3DO (in force after a start)
extern int g_sfx_vol;           // "volume_effetti": percent
extern int g_framelimit;        // "limitatore_frame"
extern int g_framedelay;        // "ritardo_frame": 1 held after each picture, to read keys late
extern int g_vsync_on;          // "vsync"
extern int g_morvath_easy;      // "morvath": 0 original code, 1 Back/Tab + Jab
extern int g_super_easy;        // "super": 0 original code, 1 hold Start/Backspace
extern int g_skip_logos;        // "salta_loghi"
extern int g_jp_names;          // "nomi_giapponesi": 0 world, 1 original Japanese boss names
extern int g_panels;            // "pannelli_mosse": 0 none, 1 player 1, 2 player 2
extern int g_audio_period;      // "periodo_audio": ms of the audio session's blocks, 0 the device's period
extern int g_replay_speed;      // "velocita_replay": 0 normal, 1 fast, 2 frame by frame
extern int g_deterministic;     // "deterministico": 1 deterministic mode from the start
extern uint32_t g_padbtn[2][6]; // "pad%d_colpo%d": gamepad button mask per pad and attack
extern const uint32_t g_padbtn_def[6]; // X, Y, RB, A, B, RT
extern int g_sfx_gain;                 // effects gain 0..256 = g_sfx_vol * 256 / 100; 200 until cfg_load

// The artwork choice is stored by file name and held as an index into g_art_opts:
// 0 = none, k = the k-th listed file; g_art_n counts the choices including "none".
extern int g_art_sel, g_art_n;
extern const char *g_art_opts[33];
extern char g_art_name[260]; // the "artwork" value last read, kept while no list can be made
// Lists the artwork folder into g_art_opts/g_art_n; installed by the artwork presenter.
// While it is unset, the stored name is written back unchanged.
extern void (*g_art_scan)(void);

extern char g_ini_path[260];

// One key of the file, in the order cfg_save writes them: its name, its default, its range and
// the variable it is read into. "artwork" and "language" are strings and have no variable here;
// the pad keys hold any 32-bit button mask and have no range.
enum { CFG_INT, CFG_ARTWORK, CFG_LANGUAGE, CFG_PAD };
struct CfgKey {
    const char *key;
    int kind;
    int *var;
    int def, lo, hi;
    int clamp; // out of range: 1 = nearest bound (percentages), 0 = the default (choices)
};
#define CFG_TABLE_KEYS 38
extern const CfgKey g_cfg_keys[CFG_TABLE_KEYS];

// The table's row of the key called name, nullptr for a name not in it.
const CfgKey *cfg_key(const char *name);
// Every variable of the table back to its default (they hold them already when main starts).
void cfg_defaults(void);

// g_sfx_gain from g_sfx_vol (also after every numeric menu change).
void sfx_gain_update(void);
// Brings one loaded value into its key's range; returns 1 when it had to change it.
int cfg_fix(const CfgKey *k);
// Selects the artwork choice whose name equals name without regard to case (last match
// wins); none matching gives 0.
void art_select(const char *name);
// "<exe folder>\zndrx.ini" from the executable's full path; "zndrx.ini" when the path has no
// backslash or the result would not fit in n bytes. Returns 1 on the full form, 0 otherwise.
int ini_path_build(char *out, size_t n, const char *exe_path);

// Windows side.
char *ini_path_init(void); // builds g_ini_path from the running executable
void cfg_load(void);
// Reads one integer key of the file into its variable ahead of cfg_load, as cfg_load would: the
// default when the file or key is missing, a value outside the range repaired (cfg_load, which
// reads it again, notes the repair in the log). Returns the value; 0 for a name not in the table.
int cfg_read_key(const char *name);
int cfg_save(void); // 1 when every key was written
// Start-up language: "language" of the ini (up to 15 characters) and the Windows UI
// language through lang_choose; sets and returns g_lang.
int lang_init(void);
