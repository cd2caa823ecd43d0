// The loader's folders and the virtual CD's drive letter. base/paths.cpp owns them; the start-up
// sets them once (paths_set, then the drive letter from ZDRX_CDLETTER) before any other thread
// starts, and everything else only reads them afterwards, so they need no lock. Tests set them
// themselves.
#pragma once

extern char g_base_dir[260];  // folder of zndrx.exe
extern char g_game_dir[260];  // %s\game, the game's current directory
extern char g_cd_dir[260];    // %s\cd, root of the virtual CD
extern char g_audio_dir[260]; // %s\audio
extern char g_cd_letter;      // upper case, default 'Q'

// The four folders from the executable's full path: its folder (the whole path when it holds no
// backslash) and the game, cd and audio folders in it. Texts too long are cut to fit.
void paths_set(const char *exe_path);
