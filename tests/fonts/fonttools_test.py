"""The embedded fonts against fontTools' own conversion of the same WOFF files: every table the
same but for the two added glyphs and their cmap entries; fontTools reads every glyph of both;
and the converter on small fonts made here that show what a hand-made converter got wrong (an
empty last glyph at the unaligned end of glyf, characters beyond the Basic Multilingual Plane, a
header without tables)."""
import io
import os
import struct
import subprocess
import sys
import tempfile
import unittest

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

TOOL = os.path.join(os.environ["ZNDRX_TOP"], "tools", "fonts", "woff2ttf.py")
ANTON, ANTON_WOFF = os.environ["ZNDRX_FONT_ANTON"], os.environ["ZNDRX_WOFF_ANTON"]
BARLOW, BARLOW_WOFF = os.environ["ZNDRX_FONT_BARLOW"], os.environ["ZNDRX_WOFF_BARLOW"]
UP, DOWN = 0x25B2, 0x25BC
ADDED = ["triagup", "triagdn"]
# Tables whose content follows the glyph set: compared field by field below, not as bytes.
GLYPH_TABLES = {"glyf", "loca", "hmtx", "hhea", "maxp", "cmap", "post", "OS/2", "head"}


def fonttools_plain(woff):
    """What fontTools makes of the WOFF file by itself: the same tables, unwrapped (the head
    table's modification time kept, as the build keeps it: otherwise it is the hour of the run)."""
    font = TTFont(woff, recalcTimestamp=False)
    font.flavor = None
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def every_glyph(font):
    """{glyph name: its outline as fontTools draws it}; reading a glyph that fontTools cannot
    decompile raises."""
    glyphs = font.getGlyphSet()
    out = {}
    for name in font.getGlyphOrder():
        pen = RecordingPen()
        glyphs[name].draw(pen)
        out[name] = pen.value
    return out


def convert(woff_bytes, *flags):
    """Runs the converter on woff_bytes: (exit code, stderr, the TrueType bytes or None)."""
    with tempfile.TemporaryDirectory() as d:
        src, dst = os.path.join(d, "in.woff"), os.path.join(d, "out.ttf")
        with open(src, "wb") as f:
            f.write(woff_bytes)
        r = subprocess.run([sys.executable, TOOL, *flags, src, dst], capture_output=True, text=True)
        data = None
        if os.path.exists(dst):
            with open(dst, "rb") as f:
                data = f.read()
        return r.returncode, r.stderr, data


def small_woff(glyph_names, cmap, outlines):
    """A small TrueType font made by fontTools' builder, written as WOFF: the glyphs in that
    order (an empty one where outlines has none), cmap {code point: glyph name}."""
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(glyph_names)
    fb.setupCharacterMap(cmap)
    glyphs = {}
    for name in glyph_names:
        pen = TTGlyphPen(None)
        for contour in outlines.get(name, []):
            pen.moveTo(contour[0])
            for p in contour[1:]:
                pen.lineTo(p)
            pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (600, 0) for n in glyph_names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Fixture", "styleName": "Regular"})
    fb.setupOS2(sCapHeight=700)
    fb.setupPost()
    fb.font.flavor = "woff"
    out = io.BytesIO()
    fb.font.save(out)
    return out.getvalue(), fb.font


class AgainstFontTools(unittest.TestCase):
    def test_anton_is_fonttools_own_conversion(self):
        with open(ANTON, "rb") as f:
            self.assertEqual(f.read(), fonttools_plain(ANTON_WOFF))

    def test_barlow_differs_from_fonttools_only_by_the_added_glyphs(self):
        ref = TTFont(io.BytesIO(fonttools_plain(BARLOW_WOFF)))
        ours = TTFont(BARLOW)
        dropped = {"hdmx", "LTSH", "VDMX"} & set(ref.keys())
        self.assertEqual(set(ours.keys()), set(ref.keys()) - dropped)
        for tag in sorted(set(ours.keys()) - GLYPH_TABLES - {"GlyphOrder"}):
            self.assertEqual(ours.getTableData(tag), ref.getTableData(tag), tag)

        order = ref.getGlyphOrder()
        self.assertEqual(ours.getGlyphOrder(), order + ADDED)
        rg, og = ref["glyf"], ours["glyf"]
        for name in order:
            self.assertEqual(og[name].compile(og), rg[name].compile(rg), name)
            self.assertEqual(ours["hmtx"][name], ref["hmtx"][name], name)
        # The cmap: the same subtables (format 4 and every other one the font had), each with
        # the same entries and the two marks.
        want = {(t.platformID, t.platEncID, t.format): dict(t.cmap) for t in ref["cmap"].tables}
        got = {(t.platformID, t.platEncID, t.format): dict(t.cmap) for t in ours["cmap"].tables}
        self.assertEqual(set(got), set(want))
        for key, mapping in want.items():
            if ours["cmap"].getcmap(key[0], key[1]).isUnicode():
                mapping = {**mapping, UP: "triagup", DOWN: "triagdn"}
            self.assertEqual(got[key], mapping, key)
        for tag, fields in (("post", ("formatType", "italicAngle", "underlinePosition", "underlineThickness",
                                      "isFixedPitch")),
                            ("hhea", ("ascent", "descent", "lineGap", "caretSlopeRise", "caretSlopeRun",
                                      "advanceWidthMax", "minLeftSideBearing")),
                            ("head", ("unitsPerEm", "created", "modified", "flags", "macStyle", "fontRevision",
                                      "xMin", "yMin", "xMax", "yMax")),
                            ("OS/2", ("usWeightClass", "usWidthClass", "fsType", "sTypoAscender",
                                      "sTypoDescender", "usWinAscent", "usWinDescent", "sCapHeight",
                                      "sxHeight", "usFirstCharIndex", "fsSelection", "achVendID"))):
            for field in fields:
                self.assertEqual(getattr(ours[tag], field), getattr(ref[tag], field), "%s.%s" % (tag, field))
        self.assertEqual(ours["OS/2"].usLastCharIndex, max(ref["OS/2"].usLastCharIndex, DOWN))
        self.assertEqual(ours["OS/2"].getUnicodeRanges(), ref["OS/2"].getUnicodeRanges() | {45})
        self.assertEqual(ours["maxp"].numGlyphs, ref["maxp"].numGlyphs + 2)

    def test_fonttools_reads_every_glyph_of_both(self):
        for path, n_added in ((ANTON, 0), (BARLOW, 2)):
            font = TTFont(path)
            outlines = every_glyph(font)
            self.assertEqual(len(outlines), font["maxp"].numGlyphs, path)
            self.assertGreater(len(outlines), 100, path)
        barlow = TTFont(BARLOW)
        cap = barlow["OS/2"].sCapHeight
        outlines = every_glyph(barlow)
        for code, name in ((UP, "triagup"), (DOWN, "triagdn")):
            self.assertEqual(barlow.getBestCmap()[code], name)
            ops = [op for op, _ in outlines[name]]
            self.assertEqual(ops, ["moveTo", "lineTo", "lineTo", "closePath"], name)
            ys = sorted(p[1] for _, pts in outlines[name] for p in pts)
            self.assertEqual((ys[0], ys[-1]), (0, cap), name)


class Converter(unittest.TestCase):
    TRI = [[(50, 0), (300, 700), (550, 0)]]
    # Odd point counts and offsets give glyphs of lengths that are not multiples of four.
    QUAD = [[(10, 0), (10, 710), (590, 710), (590, 3), (300, 1)]]

    def test_an_empty_last_glyph_at_an_unaligned_end(self):
        woff, built = small_woff([".notdef", "A", "B", "space"], {0x41: "A", 0x42: "B", 0x20: "space"},
                                 {".notdef": self.TRI, "A": self.QUAD, "B": self.TRI})
        # The fixture is the case that matters: glyf ends off a four-byte boundary, after an
        # empty last glyph.
        ttf = io.BytesIO()
        built.flavor = None
        built.save(ttf)
        plain = TTFont(io.BytesIO(ttf.getvalue()))
        self.assertNotEqual(len(plain.getTableData("glyf")) % 4, 0)
        self.assertEqual(plain["glyf"]["space"].numberOfContours, 0)
        rc, err, data = convert(woff, "--arrows")
        self.assertEqual(rc, 0, err)
        font = TTFont(io.BytesIO(data))
        outlines = every_glyph(font)
        self.assertEqual(list(outlines), [".notdef", "A", "B", "space"] + ADDED)
        self.assertEqual(outlines["space"], [])
        self.assertEqual(outlines["A"], every_glyph(plain)["A"])

    def test_characters_beyond_the_basic_plane_are_kept(self):
        cmap = {0x41: "A", 0x1F600: "smile", 0x10FFFD: "last"}
        woff, _ = small_woff([".notdef", "A", "smile", "last"], cmap,
                             {".notdef": self.TRI, "A": self.QUAD, "smile": self.TRI, "last": self.QUAD})
        rc, err, data = convert(woff, "--arrows")
        self.assertEqual(rc, 0, err)
        font = TTFont(io.BytesIO(data))
        formats = {t.format for t in font["cmap"].tables}
        self.assertEqual(formats, {4, 12})
        self.assertEqual(font.getBestCmap(), {**cmap, UP: "triagup", DOWN: "triagdn"})
        for t in font["cmap"].tables:
            self.assertEqual(t.cmap.get(UP), "triagup", (t.platformID, t.platEncID, t.format))

    def test_damaged_input_gives_one_line_and_no_file(self):
        woff, _ = small_woff([".notdef", "A"], {0x41: "A"}, {".notdef": self.TRI, "A": self.TRI})
        # A WOFF header of 44 bytes that says so, with no tables and a 12-byte font.
        no_tables = struct.pack(">4s4sIHHIHHIIIII", b"wOFF", b"\0\1\0\0", 44, 0, 0, 12, 1, 0, 0, 0, 0, 0, 0)
        for name, data in (("no tables", no_tables), ("cut", woff[:100]), ("text", b"not a font at all"),
                           ("empty", b"")):
            rc, err, out = convert(data, "--arrows")
            self.assertEqual(rc, 1, name)
            self.assertIsNone(out, name)
            lines = err.strip().splitlines()
            self.assertEqual(len(lines), 1, "%s: %s" % (name, err))
            self.assertTrue(lines[0].startswith("woff2ttf: "), lines[0])
            self.assertNotIn("Traceback", err, name)


if __name__ == "__main__":
    unittest.main()
