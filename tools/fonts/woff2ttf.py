#!/usr/bin/env python3
"""Turns a WOFF font into the TrueType file that the program embeds, with fontTools.

With --arrows, two glyphs are added that the packaged Latin subsets lack and the options menu
draws as its scroll marks: U+25B2 (black up-pointing triangle) and U+25BC (black down-pointing
triangle), solid triangles on the baseline as tall as the font's capitals, drawn with
fontTools' TrueType pen and mapped in every Unicode subtable of the cmap (format 4 and, where
the font has one, format 12). The family name and every other glyph stay as they are; fontTools
recomputes the derived fields (glyph count, metrics count, bounding boxes, first and last
character, checksums) when it writes the file, and the result is read back glyph by glyph.

usage: woff2ttf.py [--arrows] IN.woff OUT.ttf"""
import io
import os
import sys

from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, TTLibError

UP, DOWN = 0x25B2, 0x25BC
NAMES = {UP: "triagup", DOWN: "triagdn"}
GEOMETRIC_SHAPES = 45  # the OS/2 Unicode range bit of U+25A0..U+25FF


class FontError(Exception):
    pass


def triangle(points):
    """A glyph of one closed contour through points (on the curve, font units)."""
    pen = TTGlyphPen(None)
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()
    return pen.glyph()


def unicode_subtables(font):
    return [t for t in font["cmap"].tables if t.isUnicode()]


def widen_maxima(font, glyphs, advance):
    """The font-wide maxima that must cover the added glyphs: the advance in hhea, the points
    and contours in maxp, the bounding box in head."""
    hhea, maxp, head = font["hhea"], font["maxp"], font["head"]
    hhea.advanceWidthMax = max(hhea.advanceWidthMax, advance)
    for g in glyphs:
        g.recalcBounds(font["glyf"])
        maxp.maxPoints = max(maxp.maxPoints, len(g.coordinates))
        maxp.maxContours = max(maxp.maxContours, g.numberOfContours)
        head.xMin, head.yMin = min(head.xMin, g.xMin), min(head.yMin, g.yMin)
        head.xMax, head.yMax = max(head.xMax, g.xMax), max(head.yMax, g.yMax)


def add_arrows(font):
    """font with U+25B2 and U+25BC added as two new glyphs at the end of the glyph order."""
    subtables = unicode_subtables(font)
    if not subtables:
        raise FontError("no Unicode cmap subtable")
    for t in subtables:
        if UP in t.cmap or DOWN in t.cmap:
            raise FontError("the font already has the arrows")
    em = font["head"].unitsPerEm
    os2 = font["OS/2"]
    cap = os2.sCapHeight if os2.version >= 2 and os2.sCapHeight > 0 else em * 7 // 10
    w, side = cap * 9 // 10, em // 12  # triangle width and the room on either side
    shapes = {
        UP: [(side, 0), (side + w // 2, cap), (side + w, 0)],
        DOWN: [(side, cap), (side + w, cap), (side + w // 2, 0)],
    }
    order = font.getGlyphOrder() + [NAMES[UP], NAMES[DOWN]]
    glyf, hmtx = font["glyf"], font["hmtx"]
    for code, name in NAMES.items():
        glyf[name] = triangle(shapes[code])
        hmtx[name] = (w + 2 * side, side)
    font.setGlyphOrder(order)
    glyf.setGlyphOrder(order)
    for t in subtables:
        for code, name in NAMES.items():
            t.cmap[code] = name
    os2.setUnicodeRanges(os2.getUnicodeRanges() | {GEOMETRIC_SHAPES})
    widen_maxima(font, [glyf[n] for n in NAMES.values()], w + 2 * side)
    for tag in ("hdmx", "LTSH", "VDMX"):  # per-glyph device tables would no longer match
        if tag in font:
            del font[tag]
    return font


def verify(data):
    """Reads the written file back: every glyph is read and drawn, every table decompiles."""
    font = TTFont(io.BytesIO(data))
    if font.flavor is not None or font.sfntVersion != "\0\1\0\0":
        raise FontError("not a TrueType file")
    for tag in font.keys():
        font[tag]
    glyphs = font.getGlyphSet()
    for name in font.getGlyphOrder():
        glyphs[name].draw(TTGlyphPen(glyphs))
    return font


def convert(data, arrows):
    try:
        # The head table's times stay the font's own: the same WOFF gives the same bytes.
        # Fields fontTools would recompute from every glyph (the maxima in hhea and maxp, the
        # bounding box in head) stay the font's own too, widened only for the added glyphs.
        font = TTFont(io.BytesIO(data), recalcTimestamp=False, recalcBBoxes=False)
    except TTLibError as e:
        raise FontError(str(e))
    if font.flavor != "woff":
        raise FontError("not a WOFF file")
    if "glyf" not in font:
        raise FontError("no TrueType outlines (glyf table)")
    font.flavor = None
    if arrows:
        add_arrows(font)
    out = io.BytesIO()
    font.save(out)
    verify(out.getvalue())
    return out.getvalue()


def main(argv):
    arrows = "--arrows" in argv
    args = [a for a in argv if a != "--arrows"]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(args[0], "rb") as f:
        data = convert(f.read(), arrows)
    tmp = args[1] + ".part"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args[1])
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Exception as e:  # any fault of the input: one line, no traceback
        name = sys.argv[-2] if len(sys.argv) > 2 else "?"
        print("woff2ttf: %s: %s" % (name, e or type(e).__name__), file=sys.stderr)
        sys.exit(1)
