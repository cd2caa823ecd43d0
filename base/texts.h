// The localised text table: one row per user-visible text, four columns (Italian, English,
// Portuguese, Spanish), UTF-8. Rows with printf placeholders are format strings; every
// column of a row has the same placeholders. Log lines are not localised.
#pragma once

extern int g_lang; // 0 Italian, 1 English, 2 Portuguese, 3 Spanish; 1 until start-up picks one
extern const char *const g_lang_codes[4]; // "it", "en", "pt", "es" (the ini's "language" key)
extern const char *const g_lang_names[4]; // shown by the menu, never translated

// Rows of the table, named after their English text.
enum StrId {
    // options menu: title, tabs, section headers
    S_MENU_TITLE, // "REMASTER OPTIONS MENU"
    S_TAB_VIDEO,
    S_TAB_ARTWORK,
    S_TAB_AUDIO,
    S_TAB_CHEATS,
    S_TAB_CONTROLS,
    S_TAB_SYSTEM,
    S_PLAYER1_GAMEPAD,
    S_PLAYER2_GAMEPAD,
    // options menu: item labels
    S_DISPLAY,
    S_ASPECT_RATIO,
    S_FILTER,
    S_SCANLINE_STRENGTH,
    S_CURVATURE_CRT,
    S_PHOSPHOR_MASK_CRT,
    S_GLOW_CRT,
    S_VIGNETTE_CRT,
    S_VERTICAL_SYNC,
    S_FRAME_LIMITER,
    S_FRAME_DELAY,
    S_IMAGE,
    S_FIT,
    S_GAME_SIZE,
    S_MOVE_LIST_PANELS,
    S_OPEN_ARTWORK_FOLDER,
    S_MUSIC_AFTER_RESTART,
    S_MUSIC_VOLUME,
    S_EFFECTS_VOLUME,
    S_IMPORT_3DO_SOUNDTRACK,
    S_MORVATH,
    S_SUPER_CHARACTERS,
    S_LIGHT_PUNCH,
    S_MEDIUM_PUNCH,
    S_HEAVY_PUNCH,
    S_LIGHT_KICK,
    S_MEDIUM_KICK,
    S_HEAVY_KICK,
    S_RESTORE_DEFAULT_BUTTONS,
    S_LANGUAGE,
    S_SKIP_START_LOGOS,
    S_BOSS_NAMES,
    S_CLOSE_F1,
    S_RESTART_THE_GAME,
    S_QUIT_GAME,
    // options menu: the Game tab
    S_TAB_GAME,
    S_SAVE_STATES,     // the header of its save-state lines
    S_STATE_SLOT,      // the line that picks the slot
    S_SAVE_INTO_SLOT,  // "Save into slot %d"
    S_LOAD_FROM_SLOT,  // "Load from slot %d"
    S_SLOT_EMPTY,      // "empty"
    S_SLOT_REFUSED,    // "refused", on a slot's card
    S_SLOT_NO_PICTURE, // a state that carries no picture
    S_WHY_CUT_SHORT,   // why a slot is refused, beside "refused" on its line
    S_WHY_NOT_A_STATE,
    S_WHY_FORMAT,
    S_WHY_BUILD,
    S_WHY_LOADER,
    S_WHY_DAMAGED,
    S_SAVING_INTO_SLOT,  // "Saving into slot %d..."
    S_LOADING_FROM_SLOT, // "Loading slot %d..."
    S_REPLAYS,           // the header of its replay lines
    S_START_RECORDING,
    S_STOP_RECORDING,
    S_PLAY_REPLAY,           // the line that picks a replay of the replays folder and plays it
    S_NO_REPLAYS,            // its value when the folder holds none
    S_RECORDING,             // the message line once a recording started
    S_RECORDING_SAVED,       // "Recording saved: %s"
    S_RECORDING_NOT_STARTED, // a start that did not happen
    S_REPLAY_FROM_POWER_ON,  // a replay that plays only from the start of the game
    S_REPLAY_REFUSED,        // "Replay refused: %s", with why
    S_WHY_NOT_A_REPLAY,
    S_NO_REPLAYS_FOUND, // Play with an empty replays folder
    // options menu: value names
    S_WINDOW,
    S_FULLSCREEN,
    S_ASPECT_4_3,
    S_ASPECT_4_3_INTEGER,
    S_STRETCH_TO_SCREEN,
    S_SHARP,
    S_SMOOTH,
    S_SCANLINES,
    S_CRT,
    S_NO,
    S_YES,
    S_FILL_THE_SCREEN,
    S_WHOLE_BLACK_BARS,
    S_NONE,
    S_PLAYER_1,
    S_PLAYER_2,
    S_ORIGINAL_CODE,
    S_BACK_TAB_JAB,
    S_HOLD_START_BACKSPACE,
    S_WORLD,
    S_ORIGINAL_JAPANESE,
    S_CD_AUDIO,
    S_3DO_IMPORT_FIRST,
    // options menu: hints and status
    S_GAME_VERSION,     // "Game %s"
    S_PRESS_A_BUTTON,   // "press a button..."
    S_PRESS_PAD_BUTTON, // "Press the button on player %d's gamepad (Esc cancels)"
    S_MENU_FOOTER,      // footer of the overlay menu
    S_MENU_FOOTER_HD,   // footer of the high-resolution menu
    // 3DO soundtrack import
    S_NOT_3DO_DISC,
    S_3DO_IMPORT_PROGRESS, // "3DO import: %d of %d tracks..."
    S_3DO_IMPORTED,
    S_3DO_PIECE_SKIPPED, // "%s: skipped", after a piece the import passed over
    // move-list panels
    S_SPECIAL_MOVES,
    S_TIPS_TRICKS,
    S_PANEL_LEGEND,
    S_PANEL_SUPER_NOTE,
    // start-up and setup
    S_UNSUPPORTED_BUILD, // "This ZANDORAX.EXE build is not supported (%ld bytes, CRC32 %08X).\n..."
    S_SETUP_TITLE,       // "ZNDRX - Setup"
    S_SETUP_INTRO,
    S_CHOOSE_CD_IMAGE,
    S_DISC_IMAGES,
    S_ALL_FILES,
    S_USE_INSTALLED_FOLDER,
    S_CHOOSE_GAME_FOLDER,
    S_ALSO_CHOOSE_CD_IMAGE,
    S_READING_DISC_IMAGE,
    S_EXTRACTING_FILES, // "Extracting game files: %d of %d"
    S_PREPARING_AUDIO,  // "Preparing audio tracks: %d of %d"
    S_COPYING_FILES,    // "Copying game files: %d"
    S_APPLYING_PATCHES,
    S_SETUP_COMPLETE, // "Setup complete (%s). Have fun!"
    S_SETUP_COMPLETE_NO_MUSIC,
    S_SETUP_FAILED,              // "Setup failed:\n%s"
    S_CANNOT_OPEN,               // "cannot open %s"
    S_UNRECOGNISED_IMAGE_FORMAT, // "unrecognised image format: %s"
    S_NO_DATA_TRACK,
    S_NOT_ZANDORAX_CD, // "this does not look like the Zandorax CD (%s missing)"
    S_CANNOT_WRITE,    // "cannot write %s"
    S_INVALID_ISO9660,
    S_SETUP_RUNS_ELSEWHERE, // a second start while the first one's setup runs
    S_COUNT
};

extern const char *const g_str[S_COUNT][4];

// The cell of g_lang in that row, English when the cell is empty; "" for an unknown row.
const char *tr(int id);
// The same rule for any row of four cells and any language index (out of range: English).
const char *tr_cell(const char *const row[4], int lang);

// Start-up language: the ini's "language" value compared without case with "it", "en", "pt",
// "es"; without a match the primary language (low 10 bits) of the Windows UI language id:
// 0x10 Italian, 0x16 Portuguese, 0x0A Spanish, anything else English.
int lang_choose(const char *ini_value, unsigned langid);
