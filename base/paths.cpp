// The loader's folders (see base/paths.h): their one definition and the start-up's setter.
#include "base/paths.h"
#include <stdio.h>
#include <string.h>

char g_base_dir[260], g_game_dir[260], g_cd_dir[260], g_audio_dir[260];
char g_cd_letter = 'Q';

void paths_set(const char *exe_path) {
    snprintf(g_base_dir, sizeof g_base_dir, "%s", exe_path ? exe_path : "");
    char *slash = strrchr(g_base_dir, '\\');
    if (slash) *slash = 0;
    snprintf(g_game_dir, sizeof g_game_dir, "%s\\game", g_base_dir);
    snprintf(g_cd_dir, sizeof g_cd_dir, "%s\\cd", g_base_dir);
    snprintf(g_audio_dir, sizeof g_audio_dir, "%s\\audio", g_base_dir);
}
