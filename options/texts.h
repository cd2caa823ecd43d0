// The localised text table: one row per user-visible text, four languages.
#pragma once

extern int g_lang; // 0 Italian, 1 English, 2 Portuguese, 3 Spanish
extern const char *const g_lang_codes[4];
extern const char *const g_lang_names[4];

// Rows of the table, named after their English text.
enum StrId {
    S_UNSUPPORTED_BUILD, // "This ZANDORAX.EXE build is not supported (%ld bytes, CRC32 %08X).\n..."
    S_CANNOT_OPEN,       // "cannot open %s"
    S_UNRECOGNISED_IMAGE_FORMAT, // "unrecognised image format: %s"
    S_COUNT
};

// The cell of g_lang in that row, English when the cell is empty.
const char *tr(int id);
