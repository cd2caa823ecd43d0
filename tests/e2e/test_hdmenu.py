"""The high-resolution options menu on the real loader under Direct3D (llvmpipe): a capture of
the open menu at 1920x1080 (the panel and its gold borders where the layout puts them, the
dimmed screen, the title in its gradient colours, the log line of the embedded fonts), a status
message in gold, a tall narrow window, and the 640x400 Overlay with ZDRX_OLDMENU or when an
embedded font is damaged or missing."""
import os
import re
import struct
import sys
import unittest
import zlib

import bench
from formats import pe_resource, read_bmp24

sys.path.insert(0, os.path.join(bench.TOP, "tests", "standin"))
import testcard  # noqa: E402

F1, ENTER, PGUP = 0x70, 0x0D, 0x21
GOLD, STATUS, HELP, OUTLINE = (240, 180, 40), (255, 220, 90), (165, 165, 190), (60, 12, 0)
FULL = "[zndrx]\nschermo_intero=1\n"


def gradient(u):
    """The title's fill colour at u, truncated as the menu does."""
    if u < 0:
        return (255, 250, 170)
    if u > 1:
        return (220, 39, 20)
    if u < 0.35:
        v = u / 0.35
        return (255, int(250 - 40 * v), int(170 - 130 * v))
    if u < 0.7:
        v = (u - 0.35) / 0.35
        return (255, int(210 - 90 * v), int(40 - 25 * v))
    v = (u - 0.7) / 0.3
    return (int(255 - 35 * v), int(120 - 80 * v), int(15 + 5 * v))


GRADIENT = {gradient(i / 100000) for i in range(100001)}


def geometry(w, h):
    """Panel size and place, border rows, in a w x h back buffer."""
    k = min(w / 150, h / 100)
    pw, ph = int(140 * k), int(88 * k)
    if pw >= w - 7:
        pw = w - 8
    return k, pw, ph, (w - pw) // 2, (h - ph) // 2, int(0.35 * k) + 1


class Picture:
    def __init__(self, data):
        self.w, self.h, self.row, self.px = read_bmp24(data)

    def at(self, x, y):
        b, g, r = self.px[y * self.row + 3 * x: y * self.row + 3 * x + 3]
        return (r, g, b)

    def count(self, colour, x0, y0, x1, y1):
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if self.at(x, y) == colour)

    def save_png(self, path):
        raw = b"".join(b"\0" + bytes(c for x in range(self.w) for c in self.at(x, y)) for y in range(self.h))

        def chunk(t, b):
            return struct.pack(">I", len(b)) + t + b + struct.pack(">I", zlib.crc32(t + b))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def finals(r):
    """{frame: Picture} of the ZDRX_SHOTFINAL captures."""
    out = {}
    for f in os.listdir(r.path("game")):
        m = re.match(r"final_(\d{5})\.bmp$", f)
        if m:
            out[int(m.group(1))] = Picture(r.read("game", f, binary=True))
    return out


def close(a, b, tol):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


class HdMenu(unittest.TestCase):
    def check_overlay(self, pic):
        # The Overlay covers the 4:3 picture (x 240..1679): its gold frame rows 16 and 17 are
        # screen rows 43..48; nothing of the high-resolution panel's border at (204, 65).
        self.assertTrue(close(pic.at(960, 45), GOLD, 3), pic.at(960, 45))
        self.assertNotEqual(pic.at(300, 66), GOLD)
        self.assertNotEqual(pic.at(1000, 66), GOLD)

    def test_the_open_menu_at_1920x1080_and_a_status_message(self):
        folder = bench.layout("hdmenu_open", ini=FULL)
        # F1; then to the Controls tab (Page Up twice from Video) and Enter on "Light punch":
        # the button capture's message replaces the help line.
        keys = "150:70,230:21,240:21,250:d"
        env = {"ZDRX_SHOT": "70", "ZDRX_SHOTFINAL": "1", "ZDRX_EXIT": "6", "ZDRX_AUTOVK": keys}
        r = bench.run(folder, env=env, timeout=90, d3d=True)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        self.assertEqual(r.log.count("menu: 2 embedded fonts"), 1, r.log[-2000:])
        self.assertNotIn("640x400 menu", r.log)
        shots = finals(r)
        opened = [f for f in shots if 180 <= f < 230]
        status = [f for f in shots if f >= 280]
        self.assertTrue(opened and status, sorted(shots))
        pic = shots[opened[-1]]
        pic.save_png(os.path.join(folder, "hdmenu_1920x1080.png"))
        self.assertEqual((pic.w, pic.h), (1920, 1080))

        k, pw, ph, px, py, b = geometry(1920, 1080)
        self.assertEqual((round(k, 3), pw, ph, px, py, b), (10.8, 1512, 950, 204, 65, 4))
        for y in list(range(65, 69)) + list(range(1011, 1015)):  # gold borders, top and bottom
            for x in (204, 205, 960, 1714, 1715):
                self.assertEqual(pic.at(x, y), GOLD, (x, y))
        for x, y in ((203, 66), (1716, 66), (960, 64), (960, 1015)):
            self.assertNotEqual(pic.at(x, y), GOLD, (x, y))
        # The panel over a black bar: (12, 12, 30) at 238 over the veil's black at 120.
        self.assertTrue(close(pic.at(215, 500), (11, 11, 28), 1), pic.at(215, 500))
        # The screen outside the panel is the game picture dimmed by the veil (alpha 120).
        card = testcard.rgb_card()
        for x in range(260, 1680, 97):
            for y in (5, 30, 60):
                c = card[(y * 200 // 1080) * 320 + (x - 240) * 320 // 1440]
                want = tuple(round(v * 135 / 255) for v in c)
                self.assertTrue(close(pic.at(x, y), want, 1), (x, y, pic.at(x, y), want))
        self.assertEqual(pic.at(100, 500), (0, 0, 0))  # the bars stay black
        # The title: its solid pixels in the gradient's colours, pale gold above, red below,
        # with the dark outline around them.
        x0, x1, y0, y1 = 500, 1420, py + int(2.2 * k), py + int(2.2 * k) + int(6.2 * k) * 3 // 2
        title = [pic.at(x, y) for y in range(y0, y1) for x in range(x0, x1)]
        grad = [c for c in title if c in GRADIENT]
        self.assertGreater(len(grad), 5000)
        self.assertGreater(sum(1 for c in grad if c[1] >= 200), 500)  # pale gold
        self.assertGreater(sum(1 for c in grad if c[1] <= 70), 500)  # red
        self.assertGreater(title.count(OUTLINE), 500)
        # The help line at the panel's foot, no gold in it; then the status message in gold.
        band = (px, py + ph - int(5 * k), px + pw, py + ph - int(5 * k) + int(2.3 * k) * 3 // 2)
        self.assertGreater(pic.count(HELP, *band), 300)
        self.assertEqual(pic.count(STATUS, *band), 0)
        later = shots[status[-1]]
        self.assertGreater(later.count(STATUS, *band), 300)
        self.assertEqual(later.count(HELP, *band), 0)

    def test_a_tall_narrow_window_sizes_the_panel_by_its_width(self):
        folder = bench.layout("hdmenu_tall")
        env = {"ZDRX_SHOT": "35", "ZDRX_SHOTFINAL": "1", "ZDRX_EXIT": "7", "ZDRX_AUTOVK": "100:70"}
        r = bench.run(folder, env=env, timeout=90, d3d=True, posts=["3000:size:420:1000"])
        self.assertEqual(r.rc, 0, r.log[-2000:])
        shots = finals(r)
        last = shots[max(shots)]
        w, h = last.w, last.h
        self.assertLess(w, 420)
        self.assertGreater(h, 2 * w)
        last.save_png(os.path.join(folder, "hdmenu_tall.png"))
        k, pw, ph, px, py, b = geometry(w, h)
        self.assertAlmostEqual(k, w / 150)
        self.assertLessEqual(pw, w - 8)
        for y in range(py, py + b):
            for x in (px, px + pw // 2, px + pw - 1):
                self.assertEqual(last.at(x, y), GOLD, (x, y, w, h))
        for x, y in ((px - 1, py), (px + pw, py), (px + pw // 2, py - 1), (px + pw // 2, py + b)):
            self.assertNotEqual(last.at(x, y), GOLD, (x, y, w, h))
        for y in range(py + ph - b, py + ph):
            self.assertEqual(last.at(px + pw // 2, y), GOLD, (y, w, h))

    def test_zdrx_oldmenu_keeps_the_overlay(self):
        folder = bench.layout("hdmenu_oldmenu", ini=FULL)
        env = {"ZDRX_SHOT": "70", "ZDRX_SHOTFINAL": "1", "ZDRX_EXIT": "4", "ZDRX_AUTOVK": "150:70",
               "ZDRX_OLDMENU": "1"}
        r = bench.run(folder, env=env, timeout=90, d3d=True)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        self.assertFalse("embedded fonts" in r.log, r.log[-800:])
        shots = finals(r)
        opened = [f for f in shots if f >= 180]
        self.assertTrue(opened, sorted(shots))
        self.check_overlay(shots[opened[-1]])

    def test_a_damaged_or_missing_font_gives_the_overlay(self):
        with open(os.path.join(bench.STAGE, "zndrx.exe"), "rb") as f:
            exe = f.read()
        entry, data, size = pe_resource(exe, 10, 102)
        self.assertGreater(size, 10000)
        damaged = bytearray(exe)
        damaged[data + size // 2] ^= 0x21  # inside the glyph outlines
        missing = bytearray(exe)
        struct.pack_into("<I", missing, entry, 103)  # the font's entry renumbered: no 102
        cases = [("damaged", damaged,
                  "menu: embedded font 102 (Barlow Semi Condensed SemiBold) damaged: checksum wrong (damaged) -> "
                  "640x400 menu"),
                 ("missing", missing, "menu: embedded font 102 (Barlow Semi Condensed SemiBold) missing -> 640x400 menu")]
        for name, data_, line in cases:
            with self.subTest(name):
                folder = bench.layout("hdmenu_" + name, ini=FULL)
                with open(os.path.join(folder, "zndrx.exe"), "wb") as f:
                    f.write(data_)
                env = {"ZDRX_SHOT": "70", "ZDRX_SHOTFINAL": "1", "ZDRX_EXIT": "4", "ZDRX_AUTOVK": "150:70"}
                r = bench.run(folder, env=env, timeout=90, d3d=True)
                self.assertEqual(r.rc, 0, r.log[-2000:])
                self.assertIn(line, r.log_lines())
                self.assertIn("video: Direct3D 11 attivo", r.log)
                self.assertFalse("embedded fonts" in r.log, r.log[-800:])
                shots = finals(r)
                opened = [f for f in shots if f >= 180]
                self.assertTrue(opened, sorted(shots))
                self.check_overlay(shots[opened[-1]])


if __name__ == "__main__":
    unittest.main()
