// The loader's folders and the virtual CD's drive letter: set once by the start-up, before any
// other thread starts, and only read afterwards.
#pragma once

extern char g_base_dir[260];  // folder of zndrx.exe
extern char g_game_dir[260];  // %s\game, the game's current directory
extern char g_cd_dir[260];    // %s\cd, root of the virtual CD
extern char g_audio_dir[260]; // %s\audio
extern char g_cd_letter;      // upper case, default 'Q'
