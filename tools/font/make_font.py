#!/usr/bin/env python3
"""Converts the menu's 8x16 glyphs out of GNU Unifont's .hex file (one glyph a line,
"CODEPOINT:HEXBITS", 32 hex digits for an 8-pixel-wide glyph) into a C++ table of coverage
bytes (0 or 255, 128 bytes a glyph, row by row), in the menu font's glyph order:
ASCII 32 to 126, then the accented Latin-1 letters and the inverted marks.

usage: make_font.py UNIFONT.HEX OUT.inc"""
import sys

LATIN1 = [224, 225, 226, 227, 231, 232, 233, 234, 236, 237, 241, 242, 243, 244, 245, 249, 250, 252,
          161, 191, 192, 193, 194, 195, 199, 200, 201, 202, 204, 205, 209, 210, 211, 212, 213, 217, 218, 220]
ORDER = list(range(32, 127)) + LATIN1


def load(path):
    glyphs = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if not line or ":" not in line:
                continue
            cp, bits = line.split(":", 1)
            cp = int(cp, 16)
            if cp in ORDER:
                glyphs[cp] = bits
    return glyphs


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    glyphs = load(sys.argv[1])
    out = ["// Made by tools/font/make_font.py from GNU Unifont; do not edit.",
           "static const uint8_t k_font[%d][128] = {" % len(ORDER)]
    for cp in ORDER:
        bits = glyphs.get(cp)
        if bits is None:
            sys.exit("make_font: U+%04X is not in %s" % (cp, sys.argv[1]))
        if len(bits) != 32:
            sys.exit("make_font: U+%04X is not an 8x16 glyph (%d hex digits)" % (cp, len(bits)))
        cells = []
        for row in range(16):
            b = int(bits[2 * row:2 * row + 2], 16)
            cells += ["255" if b & (0x80 >> col) else "0" for col in range(8)]
        out.append("    {%s}, // U+%04X" % (",".join(cells), cp))
    out.append("};")
    with open(sys.argv[2], "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
