"""The options menu on the real loader: F1 and the menu keys change settings that land in
zndrx.ini, the game stands still while the menu is open, the picture on screen shows the menu
where its layout puts it, quit saves and ends with 0, restart starts a new loader."""
import os
import re
import subprocess
import sys
import time
import unittest

import bench
from formats import file_bytes, ini_values, read_bmp32, read_bmp8

sys.path.insert(0, os.path.join(bench.TOP, "tests", "standin"))
import testcard  # noqa: E402

F1, ESC, ENTER, TAB, UP, DOWN, LEFT, RIGHT, PGUP = 0x70, 0x1B, 0x0D, 0x09, 0x26, 0x28, 0x25, 0x27, 0x21


def autovk(*steps):
    """ZDRX_AUTOVK from (frame, key) pairs."""
    return ",".join("%d:%x" % (f, k) for f, k in steps)


# ---------------------------------------------------------------- the expected picture

UNIFONT = "/usr/share/unifont/unifont.hex"
LATIN1 = [224, 225, 226, 227, 231, 232, 233, 234, 236, 237, 241, 242, 243, 244, 245, 249, 250, 252,
          161, 191, 192, 193, 194, 195, 199, 200, 201, 202, 204, 205, 209, 210, 211, 212, 213, 217, 218, 220]


def load_font():
    want = set(range(32, 127)) | set(LATIN1)
    glyphs = {}
    with open(UNIFONT) as f:
        for line in f:
            cp, bits = line.strip().split(":")
            if int(cp, 16) in want:
                glyphs[int(cp, 16)] = [int(bits[i:i + 2], 16) for i in range(0, 32, 2)]
    return glyphs


class Overlay:
    """The menu picture drawn by the layout rules, independently of the loader's code."""

    def __init__(self, font):
        self.font = font
        self.px = [[0, 0, 0, 0] for _ in range(640 * 400)]

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.px[y * 640 + x] = list(c)

    def text(self, x, y, s, rgb):
        for ch in s:
            g = self.font.get(ord(ch))
            if g:
                for row in range(16):
                    for col in range(8):
                        if g[row] & (0x80 >> col) and 0 <= x + col < 640:
                            self.px[(y + row) * 640 + x + col] = [rgb[0], rgb[1], rgb[2], 255]
            x += 8


TABS = ["Video", "Artwork", "Audio", "Game", "Cheats", "Controls", "System"]
VIDEO_ROWS = [("Display", "< Window >"), ("Aspect ratio", "< 4:3 >"), ("Filter", "< Sharp >"),
              ("Scanline strength", "< 60% >"), ("Curvature (CRT)", "< 30% >"), ("Phosphor mask (CRT)", "< Yes >"),
              ("Glow (CRT)", "< Yes >"), ("Vignette (CRT)", "< Yes >"), ("Vertical sync", "< Yes >"),
              ("Frame limiter", "< Yes >"), ("Frame delay", "< Yes >")]


def expected_tab(font, version, tab, rows, sel):
    """One tab of the menu in English: rows of (label, value as shown), row sel selected."""
    o = Overlay(font)
    o.fill(0, 0, 639, 399, (0, 0, 0, 110))
    o.fill(60, 16, 579, 383, (12, 14, 34, 235))
    o.fill(60, 16, 579, 17, (240, 180, 40, 255))
    o.fill(60, 382, 579, 383, (240, 180, 40, 255))
    title = "REMASTER OPTIONS MENU"
    o.text(60 + (520 - 8 * len(title)) // 2, 24, title, (255, 210, 60))
    v = "Game " + version.split(" ")[0]
    o.text(568 - 8 * len(v), 24, v, (150, 160, 190))
    x = 60 + (520 - (8 * sum(len(t) for t in TABS) + 16 * (len(TABS) - 1))) // 2
    for i, t in enumerate(TABS):
        if i == tab:
            o.fill(x - 4, 45, x + 8 * len(t) + 3, 62, (60, 70, 140, 255))
        o.text(x, 46, t, (255, 210, 60) if i == tab else (150, 150, 175))
        x += 8 * len(t) + 16
    for k, (label, value) in enumerate(rows):
        y = 72 + 17 * k
        if k == sel:
            o.fill(68, y - 1, 571, y + 15, (60, 70, 140, 255))
        o.text(92, y, label, (255, 255, 255) if k == sel else (200, 200, 210))
        o.text(556 - 8 * len(value), y, value, (255, 220, 90) if k == sel else (230, 190, 80))
    return o


def expected_menu(font, version):
    """The Video tab with "Aspect ratio" selected (as a fresh start opens it), English."""
    return expected_tab(font, version, 0, VIDEO_ROWS, 1)


def composed(o):
    """The overlay over the test card doubled, as the GDI presenter mixes them (rows of the
    card that change from frame to frame are left out: None)."""
    card = testcard.card()
    pal = [testcard.rgb(i) for i in range(256)]
    out = []
    for y in range(400):
        for x in range(640):
            if y // 2 >= testcard.STATIC_ROWS:
                out.append(None)
                continue
            c = pal[card[(y // 2) * 320 + x // 2]]
            r, g, b, a = o.px[y * 640 + x]
            out.append(tuple((s * a + d * (255 - a)) // 255 for s, d in zip((r, g, b), c)))
    return out


def overlay_pixel(shot, x, y):
    """The colour a 32-bit window picture shows at the centre of overlay pixel (x, y), the
    picture filling the window."""
    w, h, px = shot
    wx, wy = (2 * x + 1) * w // 1280, (2 * y + 1) * h // 800
    i = 4 * (wy * w + wx)
    return (px[i + 2], px[i + 1], px[i])


def mismatches(shot, want):
    """(pixels that differ, pixels compared, the first difference) of a window picture against
    composed()'s expectation."""
    bad = checked = 0
    first_bad = None
    for y in range(400):
        for x in range(640):
            e = want[y * 640 + x]
            if e is None:
                continue
            got = overlay_pixel(shot, x, y)
            checked += 1
            if got != e:
                bad += 1
                first_bad = first_bad or (x, y, got, e)
    return bad, checked, first_bad


class Menu(unittest.TestCase):
    def test_keys_change_settings_and_the_game_stands_still_while_open(self):
        folder = bench.layout("menu_keys")
        keys = autovk((150, F1), (160, RIGHT), (170, DOWN), (180, RIGHT), (190, RIGHT), (200, TAB), (210, DOWN),
                      (220, DOWN), (230, LEFT), (400, ESC))
        r = bench.run(folder, ["seconds=6"], env={"ZDRX_AUTOVK": keys, "ZDRX_SHOT": "35"}, timeout=60)
        self.assertEqual(r.rc, 0, r.log[-3000:])
        log = r.log
        self.assertIn("menu aperto", log)
        self.assertIn("menu chiuso", log)
        self.assertLess(log.index("menu aperto"), log.index("menu chiuso"))
        ini = ini_values(r.read("zndrx.ini"))
        self.assertEqual(ini.get("proporzioni"), "1")  # Right on "Aspect ratio"
        self.assertEqual(ini.get("filtro"), "2")  # Right twice on "Filter"
        self.assertEqual(ini.get("dimensione_gioco"), "95")  # Artwork tab, Left on "Game size"
        self.assertEqual(r.rep("end"), "seconds")
        # The game's frame and tick counts, read off the pictures, stand still while the menu
        # is open and move again after it closed.
        frames = [int(f) for f in re.findall(r"AUTOVK frame (\d+): vk 0x(?:70|1b)", log)]
        opened, closed = frames[0], frames[-1]
        seen = {}
        for name in os.listdir(r.path("game")):
            m = re.match(r"shot_(\d{5})\.bmp$", name)
            if m:
                seen[int(m.group(1))] = testcard.decode_dynamic(read_bmp8(r.read("game", name, binary=True))[0])[:2]
        during = [seen[f] for f in sorted(seen) if opened + 5 < f < closed]
        after = [seen[f] for f in sorted(seen) if f > closed + 5]
        self.assertGreaterEqual(len(during), 3, sorted(seen))
        self.assertEqual(len(set(during)), 1, during)
        self.assertTrue(after and after[-1][0] > during[0][0] and after[-1][1] > during[0][1], (during, after))

    def test_the_open_menu_on_screen(self):
        folder = bench.layout("menu_picture")
        shot = os.path.join(folder, "menu.bmp")
        grab = subprocess.Popen([bench.WINE_RUN, os.path.join(bench.STAGE, "tools", "grabwin.exe"),
                                 bench.windows_path(folder), "4500", bench.windows_path(folder) + "menu.bmp"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=bench.wine_env())
        r = bench.run(folder, ["seconds=4"], env={"ZDRX_AUTOVK": autovk((140, F1), (560, ESC)), "ZDRX_GDI": "1"},
                      timeout=60)
        out, _ = grab.communicate(timeout=30)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        self.assertIn(b"grab 960 720", out)
        bad, checked, first_bad = mismatches(read_bmp32(file_bytes(shot)),
                                             composed(expected_menu(load_font(), bench.VERSION_NAMES["1.6"])))
        # Scaling may land a few sample points on a neighbouring source pixel at glyph edges.
        self.assertLess(bad, checked // 200, first_bad)

    def test_quit_from_the_menu_saves_and_ends_with_0(self):
        folder = bench.layout("menu_quit")
        # System tab (Page Up from Video), "Quit game" is the last item: Up from "Language".
        keys = autovk((140, F1), (150, PGUP), (160, DOWN), (170, RIGHT), (180, UP), (190, UP), (200, ENTER))
        r = bench.run(folder, [], env={"ZDRX_AUTOVK": keys}, timeout=60)
        self.assertFalse(r.timed_out, r.log[-2000:])
        self.assertEqual(r.rc, 0, r.log[-2000:])
        self.assertIn("uscita dal menu", r.log)
        self.assertEqual(ini_values(r.read("zndrx.ini")).get("salta_loghi"), "0")  # changed on the way, saved by quit
        self.assertNotIn("closing: saving", r.log)  # the game itself does not save

    def test_restart_starts_a_new_loader_that_runs_the_game_again(self):
        folder = bench.layout("menu_restart")
        keys = autovk((140, F1), (150, PGUP), (160, UP), (170, UP), (180, ENTER))
        env = bench.wine_env({"ZDRX_AUTOVK": keys})
        logf = open(os.path.join(folder, "first.out"), "wb")
        p = subprocess.Popen([bench.WINE_RUN, os.path.join(folder, "zndrx.exe")], cwd=folder, stdout=logf,
                             stderr=subprocess.DEVNULL, env=env, start_new_session=True)
        try:
            p.wait(timeout=60)
            self.assertEqual(p.returncode, 0)
            # The old instance saved, then the new one wrote a new log and started the game.
            deadline = time.monotonic() + 40
            log = ""
            while time.monotonic() < deadline:
                with open(os.path.join(folder, "zndrx.log"), "rb") as f:
                    log = f.read().decode("utf-8", "replace")
                if "salto all'entry point" in log and "restart from the menu" not in log:
                    break
                time.sleep(0.2)
            self.assertNotIn("restart from the menu", log)
            self.assertIn("salto all'entry point", log)
            deadline = time.monotonic() + 20
            report = ""
            while time.monotonic() < deadline and "main_loop=start" not in report:
                with open(os.path.join(folder, "game", "STANDIN.TXT"), "rb") as f:
                    report = f.read().decode("utf-8", "replace")
                time.sleep(0.2)
            self.assertIn("main_loop=start", report)
            with open(os.path.join(folder, "game", "SCORES.DAT"), "rb") as f:
                self.assertIn(b"stand-in SCORES.DAT", f.read())  # the first instance saved
        finally:
            # End the new instance: close its window (it saves and exits) before it reaches
            # the key script's restart itself.
            subprocess.run([bench.WINE_RUN, os.path.join(bench.STAGE, "tools", "winmsg.exe"),
                            bench.windows_path(folder), "0"], env=env, timeout=30, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                with open(os.path.join(folder, "zndrx.log"), "rb") as f:
                    if b"closed" in f.read():
                        break
                time.sleep(0.2)
            logf.close()
            if p.poll() is None:
                os.killpg(p.pid, 9)


if __name__ == "__main__":
    unittest.main()
