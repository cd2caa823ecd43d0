// The setting variables, the one table of the file's keys (name, default, range, variable) in
// file order, and the pieces of loading that need no Windows call: the defaults, range repair,
// the effects gain, the artwork choice by name and the ini path. Each default is written once,
// in the table; the variables get theirs from it before main runs.
#include "base/config.h"
#include <string.h>
#include "base/text.h"

int g_fullscreen;
int g_vid[VID_COUNT];
int g_game_size;
int g_art_fit;
int g_music_vol;
int g_music_mode;
int g_sfx_vol;
int g_framelimit;
int g_framedelay;
int g_vsync_on;
int g_morvath_easy;
int g_super_easy;
int g_skip_logos;
int g_jp_names;
int g_panels;
int g_audio_period;
int g_replay_speed;
int g_deterministic;
constexpr uint32_t g_padbtn_def[6] = {0x4000, 0x8000, 0x0200, 0x1000, 0x2000, 0x20000};
uint32_t g_padbtn[2][6];
int g_sfx_gain = 200;

static const char *const s_none = "None";
int g_art_sel = 0, g_art_n = 1;
const char *g_art_opts[33] = {s_none};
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
    {"ritardo_frame", CFG_INT, &g_framedelay, 1, 0, 1, 0},
    {"vsync", CFG_INT, &g_vsync_on, 1, 0, 1, 0},
    {"morvath", CFG_INT, &g_morvath_easy, 0, 0, 1, 0},
    {"super", CFG_INT, &g_super_easy, 0, 0, 1, 0},
    {"salta_loghi", CFG_INT, &g_skip_logos, 1, 0, 1, 0},
    {"nomi_giapponesi", CFG_INT, &g_jp_names, 0, 0, 1, 0},
    {"pannelli_mosse", CFG_INT, &g_panels, 1, 0, 2, 0},
    {"periodo_audio", CFG_INT, &g_audio_period, 0, 0, 100, 1},
    // The gamepad button masks: any 32-bit value, held in the int the profile functions give.
    {"pad1_colpo1", CFG_PAD, (int *)&g_padbtn[0][0], (int)g_padbtn_def[0], 0, 0, 0},
    {"pad1_colpo2", CFG_PAD, (int *)&g_padbtn[0][1], (int)g_padbtn_def[1], 0, 0, 0},
    {"pad1_colpo3", CFG_PAD, (int *)&g_padbtn[0][2], (int)g_padbtn_def[2], 0, 0, 0},
    {"pad1_colpo4", CFG_PAD, (int *)&g_padbtn[0][3], (int)g_padbtn_def[3], 0, 0, 0},
    {"pad1_colpo5", CFG_PAD, (int *)&g_padbtn[0][4], (int)g_padbtn_def[4], 0, 0, 0},
    {"pad1_colpo6", CFG_PAD, (int *)&g_padbtn[0][5], (int)g_padbtn_def[5], 0, 0, 0},
    {"pad2_colpo1", CFG_PAD, (int *)&g_padbtn[1][0], (int)g_padbtn_def[0], 0, 0, 0},
    {"pad2_colpo2", CFG_PAD, (int *)&g_padbtn[1][1], (int)g_padbtn_def[1], 0, 0, 0},
    {"pad2_colpo3", CFG_PAD, (int *)&g_padbtn[1][2], (int)g_padbtn_def[2], 0, 0, 0},
    {"pad2_colpo4", CFG_PAD, (int *)&g_padbtn[1][3], (int)g_padbtn_def[3], 0, 0, 0},
    {"pad2_colpo5", CFG_PAD, (int *)&g_padbtn[1][4], (int)g_padbtn_def[4], 0, 0, 0},
    {"pad2_colpo6", CFG_PAD, (int *)&g_padbtn[1][5], (int)g_padbtn_def[5], 0, 0, 0},
    {"velocita_replay", CFG_INT, &g_replay_speed, 0, 0, 2, 0},
    {"deterministico", CFG_INT, &g_deterministic, 0, 0, 1, 0},
};

const CfgKey *cfg_key(const char *name) {
    for (const CfgKey &k : g_cfg_keys)
        if (!strcmp(k.key, name)) return &k;
    return nullptr;
}

void cfg_defaults(void) {
    for (const CfgKey &k : g_cfg_keys)
        if (k.var) *k.var = k.def;
}

namespace {
// Before main and before any test: the variables hold their defaults from the start.
[[maybe_unused]] const int s_defaults = (cfg_defaults(), 1);
} // namespace

void sfx_gain_update(void) {
    g_sfx_gain = g_sfx_vol * 256 / 100;
}

int cfg_fix(const CfgKey *k) {
    if (k->kind != CFG_INT || !k->var) return 0;
    int v = *k->var;
    if (v >= k->lo && v <= k->hi) return 0;
    if (k->lo == 0 && k->hi == 1)
        *k->var = 1; // a switch: any non-zero value means on, as it is read
    else
        *k->var = k->clamp ? (v < k->lo ? k->lo : k->hi) : k->def;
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
