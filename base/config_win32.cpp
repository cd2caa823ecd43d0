// Reading "zndrx.ini" with the Windows profile functions, section "zndrx", and writing it whole
// through the file layer.
#include "base/config.h"
#include "base/log_win32.h"
#include "base/ini_text.h"
#include "base/switches.h"
#include "fsys/fsys.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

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

// How the settings are written: the whole text under "zndrx.ini.part", flushed, renamed over the
// file, so that a process ended on the way leaves the old settings or the new ones.
static constexpr FsWriteOpts k_ini_write = {".part", 0, 1};
static constexpr size_t k_ini_max = 1u << 20;

// The value every key of the table is saved with, in table order.
static std::vector<IniKey> saved_keys(void) {
    std::vector<IniKey> keys;
    for (const CfgKey &k : g_cfg_keys) {
        if (k.kind == CFG_INT || k.kind == CFG_PAD) {
            keys.push_back({k.key, std::to_string((long)*k.var)});
        } else if (k.kind == CFG_ARTWORK) {
            const char *name = "";
            if (!g_art_scan)
                name = g_art_name;
            else if (g_art_sel > 0 && g_art_sel < g_art_n && g_art_opts[g_art_sel])
                name = g_art_opts[g_art_sel];
            keys.push_back({k.key, name});
        } else {
            keys.push_back({k.key, g_lang_codes[(g_lang >= 0 && g_lang < 4) ? g_lang : 1]});
        }
    }
    return keys;
}

int cfg_save(void) {
    if (!g_ini_path[0]) ini_path_init();
    // The file's other sections and keys this build does not know are kept as they are.
    std::string old;
    if (fs_kind(g_ini_path) == FS_FILE) {
        size_t n = 0;
        uint8_t *d = fs_read_all(g_ini_path, k_ini_max, &n);
        if (!d) {
            lg("impostazioni: impossibile leggere %s (errore %lu)", g_ini_path, GetLastError());
            return 0;
        }
        old.assign((const char *)d, n);
        free(d);
    }
    std::string text = ini_with_keys(old, s_section, saved_keys());
    if (fs_write_file(g_ini_path, text.data(), text.size(), &k_ini_write)) return 1;
    lg("impostazioni: impossibile scrivere %s (errore %lu)", g_ini_path, GetLastError());
    return 0;
}

int lang_init(void) {
    if (!g_ini_path[0]) ini_path_init();
    char value[16];
    GetPrivateProfileStringA(s_section, "language", "", value, sizeof value, g_ini_path);
    g_lang = lang_choose(value, GetUserDefaultUILanguage());
    return g_lang;
}
