// Artwork frames on Windows: the folder listing, the decoding and the texture the Direct3D
// presenter binds. UI thread only.
#pragma once
#include "video/art.h"

// The artwork folder beside the program, as the last art_scan built it (empty before).
const char *art_dir(void);
// Lists the folder (creating it) into the menu's choices g_art_opts/g_art_n.
void art_scan(void);
// Loads the chosen picture (g_art_sel) into the presenter's texture, or none.
void art_load(void);
// The first load after the presenter started: a saved choice that fails to load becomes none.
void art_start(void);
// Installs art_scan for the configuration and the menu; before cfg_load.
void art_init(void);
// Each Direct3D frame: a picture made on a device that has since been replaced is loaded again.
void art_frame(void);
