"""The 3DO soundtrack imported from the options menu of the real zndrx.exe under Wine: F1, the Audio
tab, "Import the 3DO soundtrack..." with a fixture disc waiting in "disc\\3DO" (so no dialog
opens). The window's picture shows the outcome in the menu's message line and, after the import,
the music choice offering "3DO"; the WAV files hold the disc's audio; a damaged disc leaves its
error in the line, the pieces it could read whole, and the game runs on once the menu closes.
"""
import os
import re
import shutil
import subprocess
import threading
import time
import unittest

import bench
from formats import file_bytes, ini_values, read_bmp32, wav_pcm
from test_3do import FX, NAMES, expected, fixtures, pieces_in
from test_menu import ENTER, ESC, F1, TAB, UP, autovk, composed, expected_tab, load_font, mismatches, overlay_pixel

WM_KEYDOWN, VK_LEFT, VK_DOWN = 0x100, 0x25, 0x28
FOOTER_Y, FOOTER_RGB, SELECTED_VALUE_RGB = 362, (170, 170, 190), (255, 220, 90)
# F1, Tab twice (Video, Artwork, Audio: "Music" selected), Up (wraps to the import), Enter.
IMPORT_KEYS = autovk((140, F1), (150, TAB), (160, TAB), (170, UP), (180, ENTER))


def read_line(shot, font, y, rgb, left):
    """The text drawn at row y in colour rgb, read back glyph by glyph off the window picture;
    left(n) is where a text of n characters starts (the layout centres the footer and aligns
    values to the right). None when no text of the font fits."""
    ink = [[overlay_pixel(shot, x, y + r) == rgb for r in range(16)] for x in range(640)]
    cols = [x for x in range(60, 580) if any(ink[x])]
    if not cols:
        return ""
    glyphs = {}
    for cp, rows in font.items():
        glyphs.setdefault(tuple(bool(rows[r] & (0x80 >> c)) for r in range(16) for c in range(8)), chr(cp))
    for n in range(1, 66):
        x0 = left(n)
        if x0 > cols[0] or x0 + 8 * n <= cols[-1]:
            continue
        text = ""
        for k in range(n):
            bits = tuple(ink[x0 + 8 * k + c][r] for r in range(16) for c in range(8))
            ch = glyphs.get(bits)
            if ch is None:  # scaling may move a sample point onto a neighbouring pixel
                dist, ch = min((sum(a != b for a, b in zip(bits, g)), c) for g, c in glyphs.items())
                if dist > 3:
                    break
            text += ch
        else:
            return text
    return None


def audio_rows(music):
    return [("Music (after restart)", "< %s >" % music), ("Music volume", "< 100% >"),
            ("Effects volume", "< 78% >"), ("Import the 3DO soundtrack...", "")]


class MenuImport:
    """One run: the disc placed in "disc\\3DO", the import started from the menu; once its last
    log line is there, `then` keys are pressed, the window is captured and Esc closes the menu.
    The stand-in counts its seconds only while the menu is closed."""

    def __init__(self, name, disc, then=()):
        fixtures()
        self.folder = bench.layout(name)
        os.makedirs(os.path.join(self.folder, "disc", "3DO"))
        shutil.copy(os.path.join(FX, disc), os.path.join(self.folder, "disc", "3DO", disc))
        self.image = bench.windows_path(self.folder) + "disc\\3DO\\" + disc
        result = {}
        runner = threading.Thread(target=lambda: result.setdefault("r", bench.run(
            self.folder, ["seconds=3"], env={"ZDRX_AUTOVK": IMPORT_KEYS}, timeout=120)))
        runner.start()
        self.ended = self.wait_log(r"3DO import: \d+ of 37 files from ", 90)
        self.shot = None
        if self.ended:
            self.post(*["%d:%x:%x:1" % (100, WM_KEYDOWN, vk) for vk in then])
            out = os.path.join(self.folder, "menu.bmp")
            subprocess.run([bench.WINE_RUN, os.path.join(bench.STAGE, "tools", "grabwin.exe"),
                            bench.windows_path(self.folder), "600", bench.windows_path(self.folder) + "menu.bmp"],
                           env=bench.wine_env(), timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if os.path.exists(out):
                self.shot = read_bmp32(file_bytes(out))
            self.post("100:%x:%x:1" % (WM_KEYDOWN, ESC))
        runner.join()
        self.run = result["r"]

    def log_now(self):
        return bench.log_now(self.folder)

    def wait_log(self, pattern, seconds):
        return bench.wait_log(self.folder, pattern, seconds)

    def post(self, *steps):
        subprocess.run([bench.WINE_RUN, os.path.join(bench.STAGE, "tools", "winmsg.exe"),
                        bench.windows_path(self.folder)] + list(steps),
                       env=bench.wine_env(), timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def footer(self, font):
        return read_line(self.shot, font, FOOTER_Y, FOOTER_RGB, lambda n: 60 + (520 - 8 * n) // 2)

    def selected_value(self, font, row):
        return read_line(self.shot, font, 72 + 17 * row, SELECTED_VALUE_RGB, lambda n: 556 - 8 * n)


class Import3doFromMenuTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.font = load_font()

    def assert_game_ran_on(self, m):
        r = m.run
        self.assertFalse(r.timed_out, r.log[-3000:])
        self.assertEqual(r.rc, 0, r.log[-3000:])
        self.assertEqual(r.rep("end"), "seconds")  # its seconds went on once the menu closed
        log = r.log
        self.assertLess(log.index("menu aperto"), log.index("3DO import: "))
        self.assertLess(log.rindex("3DO import: "), log.index("menu chiuso"))

    def assert_picture(self, m, rows, sel, footer):
        self.assertIsNotNone(m.shot, "no picture of the window")
        bad, checked, first_bad = mismatches(m.shot, composed(expected_tab(self.font, bench.VERSION_NAMES["1.6"],
                                                                           2, rows, sel)))
        self.assertLess(bad, checked // 200, first_bad)
        self.assertEqual(m.footer(self.font), footer)

    def test_all_37_pieces_and_the_music_choice_offers_3do(self):
        # after the import: Down (wraps to "Music"), Left (its last choice)
        m = MenuImport("menu_import_full", "full.iso", then=(VK_DOWN, VK_LEFT))
        self.assertTrue(m.ended, m.log_now()[-3000:])
        self.assert_game_ran_on(m)
        log = m.run.log
        self.assertEqual(log.count("3DO import: 37 of 37 files from %s\n" % m.image), 1, log[-3000:])
        self.assertNotIn("is not a 3DO ZNDRX disc", log)
        self.assertEqual(pieces_in(m.folder), sorted(n + ".wav" for n in NAMES))
        for n in NAMES:
            with open(os.path.join(m.folder, "music", "3do", n + ".wav"), "rb") as f:
                self.assertEqual(wav_pcm(f.read()), expected("full", n), n)
        # the outcome stays in the line; "3DO" is offered without "(import first)" and chosen
        self.assert_picture(m, audio_rows("3DO"), 0, "3DO soundtrack imported: choose 3DO in Music and restart")
        self.assertEqual(m.selected_value(self.font, 0), "< 3DO >")
        self.assertEqual(ini_values(m.run.read("zndrx.ini")).get("musica"), "3")

    def test_damaged_disc_leaves_its_error_and_whole_pieces(self):
        m = MenuImport("menu_import_truncated", "truncated.iso")
        self.assertTrue(m.ended, m.log_now()[-3000:])
        self.assert_game_ran_on(m)
        log = m.run.log
        self.assertIn("cannot be read from the image, skipped\n", log)
        done = int(re.search(r"3DO import: (\d+) of 37 files from (.*)\n", log).group(1))
        self.assertIn("3DO import: %d of 37 files from %s\n" % (done, m.image), log)
        got = pieces_in(m.folder)
        self.assertEqual(len(got), done)
        self.assertTrue(0 < done < 32, got)
        for f in got:
            with open(os.path.join(m.folder, "music", "3do", f), "rb") as fh:
                self.assertEqual(wav_pcm(fh.read()), expected("full", f[:-4]), f)
        # the import item is still selected; the music choice keeps its value
        self.assert_picture(m, audio_rows("CD audio"), 3, "This is not the 3DO Zandorax disc")


if __name__ == "__main__":
    unittest.main()
