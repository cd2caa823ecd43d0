"""Artwork frames and move-list panels end to end: the real zndrx.exe under Wine with Direct3D,
full screen on the bench's 1920x1080 display, on the stand-in game. The pictures in the
"artwork" folder are written by netpbm's PNG writers (pnmtopng, a libpng program); captures of
the back buffer (ZDRX_SHOTFINAL) show what the user sees."""
import os
import re
import shutil
import subprocess
import sys
import unittest

import bench
from formats import ini_values, read_bmp24

sys.path.insert(0, os.path.join(bench.TOP, "tests", "standin"))
import testcard  # noqa: E402

FULL = "[zndrx]\nschermo_intero=1\n"
WM_KEYDOWN, WM_KEYUP = 0x100, 0x101
RED, BLUE, GOLD = (200, 30, 30), (30, 30, 200), (220, 180, 40)
FIX = os.path.join(bench.WORK, "fixtures")


def netpbm(cmd, out):
    """Runs a netpbm pipeline (shell syntax) in the fixture folder, its output into out."""
    os.makedirs(FIX, exist_ok=True)
    path = os.path.join(FIX, out)
    subprocess.run(cmd + " > " + out, shell=True, check=True, cwd=FIX, stderr=subprocess.DEVNULL)
    return path


def fixtures():
    """The fixture pictures, made once per work folder."""
    f = {}
    # 160x90 (16:9, 12 times smaller than the screen): red left half, blue right half.
    netpbm("ppmmake rgb:c8/1e/1e 80 90", "red.ppm")
    netpbm("ppmmake rgb:1e/1e/c8 80 90", "blue.ppm")
    f["opaque"] = netpbm("pamcat -lr red.ppm blue.ppm | pnmtopng", "opaque.png")
    # A gold bezel of the same size with a hole over screen columns 480..1439 (image 40..119):
    # fully transparent, except its top 10 rows (screen rows 0..119) at half alpha.
    netpbm("pgmmake 1 160 90", "alpha1.pgm")
    netpbm("pgmmake 0 80 90 | pnmpaste - 40 0 alpha1.pgm", "alpha2.pgm")
    f["bezel_alpha"] = netpbm("pgmmake 0.5 80 10 | pnmpaste - 40 0 alpha2.pgm", "alpha3.pgm")
    netpbm("ppmmake rgb:dc/b4/28 160 90", "gold.ppm")
    f["bezel"] = netpbm("pnmtopng -alpha=alpha3.pgm gold.ppm", "bezel.png")
    f["tiny"] = netpbm("ppmmake rgb:10/20/30 4 4 | pnmtopng", "tiny.png")
    # Broken pictures: text under an image name, the first half of a real PNG, and a real
    # 30,000 x 30,000 PNG (a blank bilevel picture compresses to some 170 KB; made once).
    with open(os.path.join(FIX, "notimage.png"), "w") as o:
        o.write("this is a note, not a picture\n" * 20)
    f["notimage"] = os.path.join(FIX, "notimage.png")
    data = open(f["opaque"], "rb").read()
    with open(os.path.join(FIX, "truncated.png"), "wb") as o:
        o.write(data[: len(data) // 2])
    f["truncated"] = os.path.join(FIX, "truncated.png")
    huge = os.path.join(FIX, "huge.png")
    if not os.path.exists(huge):
        netpbm("pbmmake -white 30000 30000 | pnmtopng", "huge.tmp")
        os.rename(os.path.join(FIX, "huge.tmp"), huge)
    f["huge"] = huge
    return f


FIXTURES = None


def fx(name):
    global FIXTURES
    if FIXTURES is None:
        FIXTURES = fixtures()
    return FIXTURES[name]


def with_art(name, files, ini=FULL):
    """A loader folder whose artwork folder holds files ({name in folder: fixture path})."""
    folder = bench.layout(name, ini=ini)
    os.makedirs(os.path.join(folder, "artwork"))
    for n, src in files.items():
        shutil.copy(src, os.path.join(folder, "artwork", n))
    return folder


def finals(r):
    return sorted(f for f in os.listdir(r.path("game")) if re.match(r"final_\d{5}\.bmp$", f))


class Capture:
    def __init__(self, test, r, name):
        self.w, self.h, self.row, self.px = read_bmp24(r.read("game", name, binary=True))
        test.assertEqual((self.w, self.h), (1920, 1080), name)

    def at(self, x, y):
        b, g, red = self.px[y * self.row + 3 * x: y * self.row + 3 * x + 3]
        return (red, g, b)


CARD = testcard.rgb_card()


def card_at(x, y):
    """The test card's colour at screen pixel (x, y) of the 4:3 picture at (240, 0, 1440, 1080),
    sampled at the pixel's centre."""
    return CARD[int((y + 0.5) * 200 / 1080) * 320 + int((x - 240 + 0.5) * 320 / 1440)]


def near(a, b, tol=3):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


def run_art(test, name, files, ini=FULL, exit_s=3, env=None, **kw):
    folder = with_art(name, files, ini)
    e = {"ZDRX_SHOT": "70", "ZDRX_SHOTFINAL": "1", "ZDRX_EXIT": str(exit_s)}
    e.update(env or {})
    r = bench.run(folder, env=e, timeout=90, d3d=True, **kw)
    test.assertEqual(r.rc, 0, r.log[-3000:])
    test.assertIn("video: Direct3D 11 attivo", r.log)
    return r


def art_dir(r):
    return bench.windows_path(r.folder) + "artwork"


# Picture spots in the static rows of the card, well inside source pixels.
SPOTS = [(240 + 1440 * i // 8 + 30, 1080 * j // 6 + 20) for i in range(8) for j in range(4)]


class Artwork(unittest.TestCase):
    def test_an_opaque_picture_fills_the_sides_and_never_covers_the_game(self):
        r = run_art(self, "art_opaque", {"opaque.png": fx("opaque")}, FULL + "artwork=OPAQUE.PNG\n")
        self.assertIn("artwork: 1 immagini in %s" % art_dir(r), r.log_lines())
        self.assertIn("artwork: opaque.png (160x90, opaca: ai lati)", r.log_lines())
        c = Capture(self, r, finals(r)[-1])
        for y in range(0, 1080, 60):
            self.assertEqual(c.at(100, y), RED, y)    # left of the picture: the picture's left half
            self.assertEqual(c.at(1820, y), BLUE, y)  # right: its right half
            self.assertEqual(c.at(235, y), RED, y)
            self.assertEqual(c.at(1685, y), BLUE, y)
        self.assertEqual([c.at(x, y) for x, y in SPOTS], [card_at(x, y) for x, y in SPOTS])
        self.assertEqual(c.at(245, 300), card_at(245, 300))
        self.assertEqual(c.at(1675, 300), card_at(1675, 300))
        # A game that has not reached character selection has no panels.
        self.assertNotIn("move panels", r.log)

    def test_a_bezel_with_a_hole_is_mixed_over_the_game_by_its_alpha(self):
        r = run_art(self, "art_bezel", {"bezel.png": fx("bezel")}, FULL + "artwork=bezel.png\n")
        self.assertIn("artwork: bezel.png (160x90, cornice trasparente: sopra il gioco)", r.log_lines())
        c = Capture(self, r, finals(r)[-1])
        for y in range(20, 1080, 100):
            self.assertEqual(c.at(100, y), GOLD, y)   # the bars
            self.assertEqual(c.at(300, y), GOLD, y)   # the opaque frame over the picture
            self.assertEqual(c.at(1600, y), GOLD, y)
        hole = [(x, y) for x, y in SPOTS if 500 <= x < 1420 and y > 140]
        self.assertTrue(hole)
        self.assertEqual([c.at(x, y) for x, y in hole], [card_at(x, y) for x, y in hole])
        # The top band of the hole at about half alpha: card and gold mixed.
        with open(fx("bezel_alpha"), "rb") as f:
            alpha = f.read().split(b"\n", 3)[3][60] / 255.0
        for x in (500, 700, 900, 1100, 1400):
            want = tuple(round(k + (g - k) * alpha) for k, g in zip(card_at(x, 60), GOLD))
            self.assertTrue(near(c.at(x, 60), want), (x, c.at(x, 60), want))

    def test_a_33rd_picture_is_not_offered(self):
        files = {"p%02d.png" % i: fx("tiny") for i in range(33)}
        r = run_art(self, "art_33", files, FULL, exit_s=2)
        self.assertIn("artwork: 32 immagini in %s" % art_dir(r), r.log_lines())

    def test_a_saved_choice_whose_file_is_gone_gives_none(self):
        # F1 opens the menu at frame 80 (the folder is listed again) and closes it at 120 (saved).
        r = run_art(self, "art_gone", {"opaque.png": fx("opaque")}, FULL + "artwork=gone.png\n",
                    env={"ZDRX_AUTOVK": "80:70,120:70"})
        self.assertNotIn("artwork: opaque.png (", r.log)
        self.assertNotIn("impossibile caricare", r.log)
        self.assertEqual(r.log.count("artwork: 1 immagini in"), 2, r.log)
        self.assertIn("menu chiuso", r.log)
        self.assertEqual(ini_values(r.read("zndrx.ini")).get("artwork"), "")
        c = Capture(self, r, finals(r)[-1])
        self.assertEqual([c.at(100, y) for y in range(0, 1080, 60)], [(0, 0, 0)] * 18)

    def test_broken_pictures_are_passed_over_and_the_game_runs_on(self):
        for kind in ("notimage", "truncated", "huge"):
            with self.subTest(kind):
                r = run_art(self, "art_" + kind, {kind + ".png": fx(kind)},
                            FULL + "artwork=%s.png\n" % kind, env={"ZDRX_AUTOVK": "100:70,130:70"})
                self.assertIn("artwork: impossibile caricare %s\\%s.png" % (art_dir(r), kind), r.log_lines())
                self.assertNotIn("artwork: %s.png (" % kind, r.log)
                self.assertEqual(ini_values(r.read("zndrx.ini")).get("artwork"), "")  # the menu showed "None" and saved it
                shots = finals(r)
                self.assertGreaterEqual(int(shots[-1][6:11]), 140, shots)  # the game ran on
                c = Capture(self, r, shots[-1])
                self.assertEqual([c.at(100, y) for y in range(0, 1080, 60)], [(0, 0, 0)] * 18)
                self.assertEqual([c.at(x, y) for x, y in SPOTS], [card_at(x, y) for x, y in SPOTS])


ZONES = ((20, 220), (1700, 1900))  # 1920x1080 with the 4:3 picture at full size
ROWS = (64, 1015)


def panel_lines(r):
    return [l for l in r.log_lines() if l.startswith("move panels: ")]


def lit(c, x0, x1, y0, y1, step=1):
    """The pixels of [x0, x1) x [y0, y1) that are not black."""
    return [(x, y) for y in range(y0, y1, step) for x in range(x0, x1, step) if c.at(x, y) != (0, 0, 0)]


class Panels(unittest.TestCase):
    def test_the_panels_fill_both_zones_beside_the_picture_and_nothing_else(self):
        r = run_art(self, "panels_wide", {}, FULL, args=["select"])
        self.assertEqual(r.rep("select"), "on")
        self.assertEqual(panel_lines(r), ["move panels: Rykan (1920x1080)"])
        c = Capture(self, r, finals(r)[-1])
        for x0, x1 in ZONES:
            text = lit(c, x0, x1, ROWS[0], ROWS[1])
            self.assertGreater(len(text), 2000, (x0, x1))
            ys = [y for _, y in text]
            self.assertGreater(max(ys) - min(ys), 300, (x0, x1))  # many lines of text
            # The title is set in gold at full coverage.
            self.assertIn((255, 204, 64), [c.at(x, y) for x, y in text if y < ROWS[0] + 150], (x0, x1))
        # Nothing outside the zones: the bars' edges, above and below the zones.
        for x0, x1 in ((0, 20), (220, 240), (1680, 1700), (1900, 1920)):
            self.assertEqual(lit(c, x0, x1, 0, 1080), [], (x0, x1))
        for x0, x1 in ZONES:
            self.assertEqual(lit(c, x0, x1, 0, ROWS[0]) + lit(c, x0, x1, ROWS[1], 1080), [], (x0, x1))
        # The picture is the game's, up to its edges.
        for x in (240, 245, 1674, 1679):
            self.assertEqual([c.at(x, y) for y in range(0, 1080 * 176 // 200, 7)],
                             [card_at(x, y) for y in range(0, 1080 * 176 // 200, 7)], x)
        self.assertEqual([c.at(x, y) for x, y in SPOTS], [card_at(x, y) for x, y in SPOTS])

    def test_a_character_change_redraws_and_nothing_else_does(self):
        # Key messages as Windows sends them for the arrow keys (extended, scan codes E0 4D and
        # E0 48): Right at about 4 s (the stand-in is at its select screen well before) and 6 s
        # moves player 1's cursor; Up between does not.
        right = ["%x:27:14d0001" % WM_KEYDOWN, "40:%x:27:c14d0001" % WM_KEYUP]
        up = ["%x:26:1480001" % WM_KEYDOWN, "40:%x:26:c1480001" % WM_KEYUP]
        posts = ["4000:" + right[0], right[1], "1000:" + up[0], up[1], "1000:" + right[0], right[1]]
        r = run_art(self, "panels_change", {}, FULL, exit_s=9, args=["select"], posts=posts)
        self.assertEqual([v.split(" frame=")[0] for v in r.rep_all("cursor")], ["1 1", "1 2"])
        self.assertEqual(panel_lines(r), ["move panels: Rykan (1920x1080)", "move panels: Sela (1920x1080)",
                                          "move panels: Dorn (1920x1080)"])
        shots = finals(r)
        moved = [int(v.split(" frame=")[1]) for v in r.rep_all("cursor")]
        before = [f for f in shots if int(f[6:11]) < moved[0]][-1]
        after = shots[-1]
        a, b = Capture(self, r, before), Capture(self, r, after)
        x0, x1 = ZONES[0]
        self.assertNotEqual(lit(a, x0, x1, ROWS[0], ROWS[0] + 200), lit(b, x0, x1, ROWS[0], ROWS[0] + 200))

    def test_a_4_3_window_has_no_room_at_the_sides(self):
        r = run_art(self, "panels_43", {}, "[zndrx]\n", args=["select"])
        self.assertEqual(panel_lines(r), ["move panels: Rykan (960x720), no room at the sides"])


if __name__ == "__main__":
    unittest.main()
