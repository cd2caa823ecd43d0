// The menu font's glyph table and the code point to glyph lookup.
#include "shell/font.h"
#include "font_data.inc"

static const uint16_t k_latin1[FONT_GLYPHS - 95] = {
    224, 225, 226, 227, 231, 232, 233, 234, 236, 237, 241, 242, 243, 244, 245, 249, 250, 252, 161,
    191, 192, 193, 194, 195, 199, 200, 201, 202, 204, 205, 209, 210, 211, 212, 213, 217, 218, 220};

int font_index(uint32_t cp) {
    if (cp >= 32 && cp <= 126) return (int)cp - 32;
    for (int i = 0; i < FONT_GLYPHS - 95; i++)
        if (k_latin1[i] == cp) return 95 + i;
    return -1;
}

const uint8_t *font_glyph(int i) {
    return k_font[(i >= 0 && i < FONT_GLYPHS) ? i : 0];
}
