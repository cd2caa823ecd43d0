// The text table: complete rows with matching placeholders, the lookup and its fallback,
// and the start-up language choice.
#include "base/texts.h"
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

// The printf conversions of a text, in order ("%%" is not one).
static std::vector<std::string> placeholders(const char *s) {
    std::vector<std::string> out;
    for (; *s; s++) {
        if (*s != '%') continue;
        // b stays on the '%' while s moves on. For "%%", s then rests on the second '%' and the
        // loop's own s++ skips it, so it cannot start a conversion.
        const char *b = s++;
        if (*s == '%') continue;
        while (*s && strchr("-+ #0123456789.lh", *s)) s++;
        // A text that ends inside a conversion, such as "50%", drops it. Without the break, the
        // loop's s++ would step over the ending 0.
        if (!*s) break;
        // s is on the conversion letter: "%08X" gives s - b = 3, hence 4 characters. Flags and
        // length are kept, so "%d" and "%ld" count as different.
        out.emplace_back(b, s - b + 1);
    }
    return out;
}

// Well-formed UTF-8 without control characters other than the line break.
static bool good_utf8(const char *s) {
    // Unsigned, because where char is signed the bytes from 0x80 up are negative and would pass as
    // ASCII below.
    const unsigned char *p = (const unsigned char *)s;
    while (*p) {
        // n is how many continuation bytes must follow: 0xC3 gives 1, 0xE2 gives 2. A continuation
        // byte in lead position, such as 0x80, gives -1.
        int n = *p < 0x80             ? 0
                : (*p & 0xE0) == 0xC0 ? 1
                : (*p & 0xF0) == 0xE0 ? 2
                : (*p & 0xF8) == 0xF0 ? 3
                                      : -1;
        if (n < 0 || (n == 0 && *p < 0x20 && *p != '\n')) return false;
        if (n == 1 && *p < 0xC2) return false; // overlong
        p++;
        // A sequence cut short fails here too: the ending 0 is not a continuation byte, so the
        // function returns before p can pass it.
        for (int i = 0; i < n; i++, p++)
            if ((*p & 0xC0) != 0x80) return false;
    }
    return true;
}

TEST(Texts, EveryRowHasFourCellsWithTheSamePlaceholders) {
    for (int r = 0; r < S_COUNT; r++) {
        // Column 1, English, is the reference. The order of the conversions counts as well, since
        // printf takes its arguments by position.
        auto english = placeholders(g_str[r][1]);
        for (int l = 0; l < 4; l++) {
            const char *cell = g_str[r][l];
            // An ASSERT, because the checks after it read through the pointer; a null cell ends
            // the test here.
            ASSERT_NE(cell, nullptr) << "row " << r << " language " << l;
            EXPECT_STRNE(cell, "") << "row " << r << " (" << g_str[r][1] << ") language " << g_lang_codes[l];
            EXPECT_TRUE(good_utf8(cell)) << "row " << r << " language " << l;
            EXPECT_EQ(placeholders(cell), english)
                << "row " << r << " (" << g_str[r][1] << ") language " << l;
        }
    }
}

TEST(Texts, RowsGivenInAllFourLanguages) {
    struct Row {
        int id;
        const char *it, *en, *pt, *es;
    };
    const Row rows[] = {
        {S_MENU_TITLE, "MENU OPZIONI REMASTER", "REMASTER OPTIONS MENU", "MENU DE OPÇÕES REMASTER",
         "MENÚ DE OPCIONES REMASTER"},
        {S_MUSIC_AFTER_RESTART, "Musica (al riavvio)", "Music (after restart)", "Música (ao reiniciar)",
         "Música (al reiniciar)"},
        {S_PRESS_PAD_BUTTON, "Premi il pulsante sul pad del giocatore %d (Esc annulla)",
         "Press the button on player %d's gamepad (Esc cancels)",
         "Aperte o botão no controle do jogador %d (Esc cancela)",
         "Pulsa el botón en el mando del jugador %d (Esc cancela)"},
        {S_MENU_FOOTER, "Su/Giù scegli  Sx/Dx cambia  Invio/A conferma  F1/Esc/B chiudi",
         "Up/Down select  Left/Right change  Enter/A confirm  F1/Esc/B close",
         "Cima/Baixo escolhe  Esq/Dir muda  Enter/A confirma  F1/Esc/B fecha",
         "Arriba/Abajo elige  Izq/Der cambia  Intro/A confirma  F1/Esc/B cierra"},
        {S_TAB_VIDEO, "Video", "Video", "Vídeo", "Vídeo"},
        {S_TAB_CHEATS, "Trucchi", "Cheats", "Truques", "Trucos"},
        {S_MORVATH, "Morvath", "Morvath", "Morvath", "Morvath"},
        {S_3DO_IMPORT_PROGRESS, "Importazione 3DO: %d di %d brani...", "3DO import: %d of %d tracks...",
         "Importando 3DO: %d de %d faixas...", "Importando 3DO: %d de %d pistas..."},
    };
    // tr picks its column from the global g_lang, so the old value is put back for the tests that
    // follow. EXPECT in the loop lets a mismatch still reach the restore.
    int saved = g_lang;
    for (const Row &r : rows) {
        // Same order as the values of g_lang: 0 Italian, 1 English, 2 Portuguese, 3 Spanish.
        const char *want[4] = {r.it, r.en, r.pt, r.es};
        for (int l = 0; l < 4; l++) {
            g_lang = l;
            EXPECT_STREQ(tr(r.id), want[l]);
        }
    }
    g_lang = saved;
}

TEST(Texts, EnglishFormsOfSampleRows) {
    struct Row {
        int id;
        const char *en;
    };
    const Row rows[] = {
        {S_UNSUPPORTED_BUILD, "This ZANDORAX.EXE build is not supported (%ld bytes, CRC32 %08X).\nSupported: "
                              "original CD 1.0 and patch 1.5."},
        {S_CANNOT_OPEN, "cannot open %s"},
        {S_UNRECOGNISED_IMAGE_FORMAT, "unrecognised image format: %s"},
        {S_PANEL_LEGEND,
         "[←] = hold 2 seconds (charge). P = punch, K = kick. Moves with 3 punches or 3 kicks "
         "only need medium + heavy."},
        {S_MENU_FOOTER_HD,
         "LB/RB, Tab: tab      Up/Down: select      Left/Right: change      Enter/A: confirm"
         "      F1/Esc/B: close"},
        {S_NONE, "None"},
        {S_INVALID_ISO9660, "invalid ISO9660 file system"},
    };
    // Reads the table directly, so the result does not depend on g_lang.
    for (const Row &r : rows) EXPECT_STREQ(g_str[r.id][1], r.en);
}

TEST(Texts, EmptyCellAndUnknownLanguageFallBackToEnglish) {
    // Both kinds of missing cell: "" in column 0 and nullptr in column 3 must give "Hello", while
    // column 2 keeps its own text.
    const char *const row[4] = {"", "Hello", "Olá", nullptr};
    EXPECT_STREQ(tr_cell(row, 0), "Hello");
    EXPECT_STREQ(tr_cell(row, 2), "Olá");
    EXPECT_STREQ(tr_cell(row, 3), "Hello");
    // 4 and -1 lie just outside the row, so the index has to be checked before the cell is read.
    EXPECT_STREQ(tr_cell(row, 4), "Hello");
    EXPECT_STREQ(tr_cell(row, -1), "Hello");
    int saved = g_lang;
    g_lang = 9;
    EXPECT_STREQ(tr(S_TAB_CHEATS), "Cheats");
    g_lang = saved;
    // A row number outside 0 to S_COUNT - 1 gives an empty string, not nullptr.
    EXPECT_STREQ(tr(S_COUNT), "");
    EXPECT_STREQ(tr(-1), "");
}

TEST(Texts, LanguageCodesAndNames) {
    const char *codes[4] = {"it", "en", "pt", "es"};
    const char *names[4] = {"Italiano", "English", "Português", "Español"};
    // Codes and names share their index with the columns of g_str, so a new order in one table has
    // to be made in all three.
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(g_lang_codes[i], codes[i]);
        EXPECT_STREQ(g_lang_names[i], names[i]);
    }
}

TEST(Texts, StartUpLanguageChoice) {
    struct Case {
        const char *ini;
        unsigned langid;
        int want;
    };
    // A whole-word match in the ini decides; otherwise langid & 0x3FF does. 0x0C0A and 0x080A both
    // leave 0x0A, Spanish, so 3; 0x0407 leaves 0x07, which has no column, so English, 1.
    const Case cases[] = {
        {"PT", 0x0409, 2},                                          // the ini wins, case ignored
        {"EN", 0x0410, 1},                                          // English chosen on an Italian Windows
        {"it", 0x0409, 0},    {"Es", 0x0409, 3}, {"de", 0x0410, 0}, // no match: Italian Windows
        {"", 0x0407, 1},                                            // empty key on a German Windows
        {nullptr, 0x0816, 2}, // Portuguese (Portugal): primary language 0x16
        {"", 0x0416, 2},      {"", 0x0C0A, 3},   {"", 0x080A, 3},
        {"", 0x0810, 0},      {"e", 0x040A, 3}, // a prefix of a code is no match
        {"eng", 0x0416, 2},                     // nor is a longer word
        {"", 0x0000, 1},      {"", 0xFC10, 0},  // only the low 10 bits count
    };
    for (const Case &c : cases)
        EXPECT_EQ(lang_choose(c.ini, c.langid), c.want)
            << (c.ini ? c.ini : "(null)") << " " << std::hex << c.langid;
}
