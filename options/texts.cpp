// The localised text table and its lookup.
#include "options/texts.h"

// Messages are picked by row (StrId) and column (g_lang); the code, name and text arrays share one
// column order.
int g_lang = 1;
const char *const g_lang_codes[4] = {"it", "en", "pt", "es"};
const char *const g_lang_names[4] = {"Italiano", "English", "Português", "Español"};

// Rows must stay in StrId order. The texts of a row carry the same % conversions in the same
// order, so one argument list fits every language.
static const char *const g_str[S_COUNT][4] = {
    {"Questa versione di ZANDORAX.EXE non è supportata (%ld byte, CRC32 %08X).\nSupportate: CD originale 1.0 e patch 1.5.",
     "This ZANDORAX.EXE build is not supported (%ld bytes, CRC32 %08X).\nSupported: original CD 1.0 and patch 1.5.",
     "Esta versão de ZANDORAX.EXE não é suportada (%ld bytes, CRC32 %08X).\nSuportadas: CD original 1.0 e patch 1.5.",
     "Esta versión de ZANDORAX.EXE no es compatible (%ld bytes, CRC32 %08X).\nCompatibles: CD original 1.0 y parche 1.5."},
    {"impossibile aprire %s", "cannot open %s", "não é possível abrir %s", "no se puede abrir %s"},
    {"formato immagine non riconosciuto: %s", "unrecognised image format: %s",
     "formato de imagem não reconhecido: %s", "formato de imagen no reconocido: %s"},
};

const char *tr(int id) {
    if (id < 0 || id >= S_COUNT) return "";
    // A g_lang of -1 or 4 reads column 1, not past the row.
    int l = (g_lang >= 0 && g_lang < 4) ? g_lang : 1;
    const char *s = g_str[id][l];
    // A cell left out of a row's initialiser is null, hence both tests.
    return (s && *s) ? s : g_str[id][1];
}
