// The setting variables with their defaults, the table of integer keys in file order, and
// the pieces of loading that need no Windows call: range repair, the effects gain, the
// artwork choice by name and the ini path.
#include "base/config.h"
#include <string.h>
#include "base/text.h"

int g_fullscreen = 0;
int g_vid[VID_COUNT] = {0, 0, 60, 30, 1, 1, 1};
int g_game_size = 100;
int g_art_fit = 0;
int g_music_vol = 100;
int g_music_mode = 0;
int g_sfx_vol = 78;
int g_framelimit = 1;
int g_vsync_on = 1;
int g_morvath_easy = 0;
int g_super_easy = 0;
int g_skip_logos = 1;
int g_jp_names = 0;
int g_panels = 1;
const uint32_t g_padbtn_def[6] = {0x4000, 0x8000, 0x0200, 0x1000, 0x2000, 0x20000};
uint32_t g_padbtn[2][6] = {{0x4000, 0x8000, 0x0200, 0x1000, 0x2000, 0x20000},
                           {0x4000, 0x8000, 0x0200, 0x1000, 0x2000, 0x20000}};
int g_sfx_gain = 200;

static const char *const k_none = "None";
int g_art_sel = 0, g_art_n = 1;
const char *g_art_opts[33] = {k_none};
char g_art_name[260];
void (*g_art_scan)(void);

// Values outside a key's range are repaired on load: other parts index tables and scale
// samples with them, so a hand-edited file must not reach them unchecked.
const CfgKey g_cfg_keys[CFG_TABLE_KEYS] = {
    {"schermo_intero", CFG_INT, &g_fullscreen, 0, 0, 1, 0},
    {"proporzioni", CFG_INT, &g_vid[VID_ASPECT], 0, 0, 2, 0},
    {"filtro", CFG_INT, &g_vid[VID_FILTER], 0, 0, 3, 0},
    {"scanline", CFG_INT, &g_vid[VID_SCANLINE], 60, 0, 100, 1},
    {"curvatura", CFG_INT, &g_vid[VID_CURVATURE], 30, 0, 100, 1},
    {"maschera", CFG_INT, &g_vid[VID_MASK], 1, 0, 1, 0},
    {"bagliore", CFG_INT, &g_vid[VID_GLOW], 1, 0, 1, 0},
    {"vignettatura", CFG_INT, &g_vid[VID_VIGNETTE], 1, 0, 1, 0},
    {"dimensione_gioco", CFG_INT, &g_game_size, 100, 40, 100, 1},
    {"artwork_adatta", CFG_INT, &g_art_fit, 0, 0, 1, 0},
    {"artwork", CFG_ARTWORK, nullptr, 0, 0, 0, 0},
    {"language", CFG_LANGUAGE, nullptr, 0, 0, 0, 0},
    {"volume_musica", CFG_INT, &g_music_vol, 100, 0, 100, 1},
    {"musica", CFG_INT, &g_music_mode, 0, 0, 3, 0},
    {"volume_effetti", CFG_INT, &g_sfx_vol, 78, 0, 100, 1},
    {"limitatore_frame", CFG_INT, &g_framelimit, 1, 0, 1, 0},
    {"vsync", CFG_INT, &g_vsync_on, 1, 0, 1, 0},
    {"morvath", CFG_INT, &g_morvath_easy, 0, 0, 1, 0},
    {"super", CFG_INT, &g_super_easy, 0, 0, 1, 0},
    {"salta_loghi", CFG_INT, &g_skip_logos, 1, 0, 1, 0},
    {"nomi_giapponesi", CFG_INT, &g_jp_names, 0, 0, 1, 0},
    {"pannelli_mosse", CFG_INT, &g_panels, 1, 0, 2, 0},
};

void sfx_gain_update(void) {
    g_sfx_gain = g_sfx_vol * 256 / 100;
}

int cfg_fix(const CfgKey *k) {
    if (k->kind != CFG_INT || !k->var) return 0;
    int v = *k->var;
    if (v >= k->lo && v <= k->hi) return 0;
    if (k->lo == 0 && k->hi == 1) *k->var = 1; // a switch: any non-zero value means on, as it is read
    else *k->var = k->clamp ? (v < k->lo ? k->lo : k->hi) : k->def;
    return 1;
}

void art_select(const char *name) {
    g_art_sel = 0;
    if (!name || !*name) return;
    for (int k = 1; k < g_art_n && k < 33; k++)
        if (g_art_opts[k] && text_ieq(g_art_opts[k], name)) g_art_sel = k;
}

int ini_path_build(char *out, size_t n, const char *exe_path) {
    static const char name[] = "zndrx.ini";
    if (n < sizeof name) {
        if (n) out[0] = 0;
        return 0;
    }
    const char *slash = exe_path ? strrchr(exe_path, '\\') : nullptr;
    size_t dir = slash ? (size_t)(slash - exe_path) + 1 : 0;
    if (!slash || dir + sizeof name > n) {
        memcpy(out, name, sizeof name);
        return 0;
    }
    memmove(out, exe_path, dir);
    memcpy(out + dir, name, sizeof name);
    return 1;
}
