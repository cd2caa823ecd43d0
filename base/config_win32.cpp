// Reading and writing "zndrx.ini" with the Windows profile functions, section "zndrx".
#include "base/config.h"
#include "base/log_win32.h"
#include "base/switches.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

char g_ini_path[260];

constexpr char s_section[] = "zndrx";

char *ini_path_init(void) {
    char exe[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(NULL, exe, sizeof exe);
    // A path that filled the buffer was cut short and names the wrong folder.
    if (n == 0 || n >= sizeof exe - 1)
        exe[0] = 0;
    else
        exe[n] = 0;
    if (!ini_path_build(g_ini_path, sizeof g_ini_path, exe))
        lg("impostazioni: percorso del programma non utilizzabile, uso %s", g_ini_path);
    return g_ini_path;
}

static int read_int(const char *key, int def) {
    return (int)GetPrivateProfileIntA(s_section, key, def, g_ini_path);
}

// An environment override: 1 and the value when the switch is set.
static int env_int(Sw sw, int *out) {
    const char *s = switch_text(sw);
    if (!s) return 0;
    *out = (int)strtol(s, NULL, 10);
    return 1;
}

void cfg_load(void) {
    ini_path_init();
    for (const CfgKey &k : g_cfg_keys) {
        if (k.kind == CFG_INT || k.kind == CFG_PAD)
            *k.var = read_int(k.key, k.def);
        else if (k.kind == CFG_ARTWORK) {
            GetPrivateProfileStringA(s_section, k.key, "", g_art_name, sizeof g_art_name, g_ini_path);
            if (g_art_scan) g_art_scan();
            art_select(g_art_name);
        }
        // "language" is read by the start-up sequence, before this thread exists.
    }
    env_int(Sw::FRAMELIMIT, &g_framelimit);
    env_int(Sw::SFXVOL, &g_sfx_vol);
    for (const CfgKey &k : g_cfg_keys) {
        int was = k.var ? *k.var : 0;
        if (cfg_fix(&k)) lg("impostazioni: %s=%d fuori intervallo, uso %d", k.key, was, *k.var);
    }
    sfx_gain_update();
    lg("impostazioni: %s (filtro %d, proporzioni %d, schermo intero %d)", g_ini_path, g_vid[VID_FILTER],
       g_vid[VID_ASPECT], g_fullscreen);
}

int cfg_read_key(const char *name) {
    const CfgKey *k = cfg_key(name);
    if (!k || !k->var) return 0;
    if (!g_ini_path[0]) ini_path_init();
    *k->var = read_int(k->key, k->def);
    cfg_fix(k);
    return *k->var;
}

static int write_str(const char *key, const char *value) {
    return WritePrivateProfileStringA(s_section, key, value, g_ini_path) != 0;
}

static int write_int(const char *key, long value) {
    char buf[16];
    snprintf(buf, sizeof buf, "%ld", value);
    return write_str(key, buf);
}

int cfg_save(void) {
    if (!g_ini_path[0]) ini_path_init();
    // Every key is tried even after a failed write, so that one locked moment loses as little
    // as possible.
    int ok = 1;
    for (const CfgKey &k : g_cfg_keys) {
        if (k.kind == CFG_INT || k.kind == CFG_PAD)
            ok &= write_int(k.key, *k.var);
        else if (k.kind == CFG_ARTWORK) {
            const char *name = "";
            if (!g_art_scan)
                name = g_art_name;
            else if (g_art_sel > 0 && g_art_sel < g_art_n && g_art_opts[g_art_sel])
                name = g_art_opts[g_art_sel];
            ok &= write_str(k.key, name);
        } else
            ok &= write_str(k.key, g_lang_codes[(g_lang >= 0 && g_lang < 4) ? g_lang : 1]);
    }
    // Writes may be cached; this hands the file to the disk now (its result means nothing).
    if (ok) WritePrivateProfileStringA(NULL, NULL, NULL, g_ini_path);
    if (!ok) lg("impostazioni: impossibile scrivere %s (errore %lu)", g_ini_path, GetLastError());
    return ok;
}

int lang_init(void) {
    if (!g_ini_path[0]) ini_path_init();
    char value[16];
    GetPrivateProfileStringA(s_section, "language", "", value, sizeof value, g_ini_path);
    g_lang = lang_choose(value, GetUserDefaultUILanguage());
    return g_lang;
}
