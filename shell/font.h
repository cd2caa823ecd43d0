// The menu's 8x16 bitmap font: 133 glyphs (ASCII 32 to 126, then the accented Latin-1 letters
// of the four languages and the inverted marks), one coverage byte per pixel, row by row.
// The glyphs come from GNU Unifont, converted at build time by tools/font/make_font.py.
#pragma once
#include <stdint.h>

constexpr int FONT_W = 8;
constexpr int FONT_H = 16;
constexpr int FONT_GLYPHS = 133;

// Glyph number of a code point; -1 when the font lacks it.
int font_index(uint32_t cp);
// The 128 coverage bytes of glyph i (0 <= i < FONT_GLYPHS); the space glyph for any other i.
const uint8_t *font_glyph(int i);
