"""The Direct3D 11 presenter end to end under Wine (llvmpipe): the swap-chain model and feature
level in the log, the switches that force GDI or the "blit" model, the fallback when the shader
compiler is missing, back-buffer captures (ZDRX_SHOTFINAL, F12) that show the test card in whole
pixels, presenting through maximise, minimise and restore, at most one present per retrace tick
while the game blits faster, and every second tick while the game is frozen."""
import os
import re
import sys
import unittest

import bench
from formats import read_bmp24
from test_window import presents

sys.path.insert(0, os.path.join(bench.TOP, "tests", "standin"))
import testcard  # noqa: E402

MODELS = ["flip discard + tearing", "flip discard", "flip sequential", "blit"]
WM_SYSCOMMAND, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE = 0x112, 0xF020, 0xF030, 0xF120


def swap_lines(log):
    return [l for l in log.splitlines() if l.startswith("video: swap chain")]


def check_integer_scale(test, data, name):
    """A 960x720 capture of the card with Sharp and integer scale (3x): every pixel of the static
    rows is its source pixel's colour, exactly."""
    w, h, row, px = read_bmp24(data)
    test.assertEqual((w, h), (960, 720), name)
    card = testcard.rgb_card()
    bad = 0
    for y in range(h):
        sy = (2 * y + 1) * 200 // 1440
        if sy >= testcard.STATIC_ROWS:
            break
        for x in range(0, w):
            b, g, r = px[y * row + 3 * x: y * row + 3 * x + 3]
            if (r, g, b) != card[sy * 320 + x // 3]:
                bad += 1
    test.assertEqual(bad, 0, name)


class Startup(unittest.TestCase):
    def test_direct3d_starts_on_the_first_model_that_works_and_logs_its_presents(self):
        folder = bench.layout("d3d_start")
        r = bench.run(folder, env={"ZDRX_EXIT": "5", "ZDRX_PRESENTLOG": "1"}, timeout=60, d3d=True)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        lines = swap_lines(r.log)
        self.assertEqual(len(lines), 1, r.log)
        self.assertIn(lines[0][len("video: swap chain "):], MODELS)
        # Wine with llvmpipe offers the first model.
        self.assertEqual(lines[0], "video: swap chain flip discard + tearing")
        m = re.search(r"^video: Direct3D 11 attivo \(livello 0x([0-9a-f]+)\)$", r.log, re.M)
        self.assertTrue(m, r.log)
        self.assertGreaterEqual(int(m.group(1), 16), 0xA000)
        counts = [(int(a), int(b)) for a, b in re.findall(r"^present: (\d+) in 2 s, (\d+) ticks without a picture$",
                                                          r.log, re.M)]
        self.assertTrue(counts, r.log)
        for n, missed in counts:
            # 2 s are 140 retrace ticks, each one presented or counted as without a picture
            # (the software renderer of a loaded machine may draw only a few of them).
            self.assertGreater(n, 5)
            self.assertGreaterEqual(n + missed, 100)
            self.assertLessEqual(n + missed, 150)

    def test_blit_model_switch_tries_only_blit(self):
        folder = bench.layout("d3d_blit")
        r = bench.run(folder, env={"ZDRX_EXIT": "2", "ZDRX_BLITMODEL": "1"}, timeout=40, d3d=True)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        self.assertEqual(swap_lines(r.log), ["video: swap chain blit"])
        self.assertIn("video: Direct3D 11 attivo (livello 0x", r.log)

    def test_gdi_switch_and_a_missing_compiler_leave_the_game_to_gdi(self):
        cases = [
            ("d3d_gdi", {"ZDRX_GDI": "1"}, {}, "video: GDI forzato (ZDRX_GDI)"),
            ("d3d_nocompiler", {}, {"ZNDRX_DLLOVERRIDES": "d3dcompiler_47,d3dcompiler_43=d"},
             "video: d3d11/d3dcompiler non disponibili -> GDI"),
        ]
        for name, env, outer, line in cases:
            folder = bench.layout(name)
            env = dict(env, ZDRX_EXIT="3", ZDRX_AUTOVK="100:7b")
            saved = {k: os.environ.get(k) for k in outer}
            os.environ.update(outer)
            try:
                r = bench.run(folder, env=env, timeout=40, d3d=True)
            finally:
                for k, v in saved.items():
                    if v is None:
                        os.environ.pop(k, None)
                    else:
                        os.environ[k] = v
            self.assertEqual(r.rc, 0, r.log[-2000:])
            self.assertIn(line, r.log.splitlines(), name)
            self.assertEqual(swap_lines(r.log), [], name)
            self.assertNotIn("Direct3D 11 attivo", r.log, name)
            # F12 saves the game's own 8-bit picture, as GDI shows it.
            shots = os.listdir(r.path("screenshots"))
            self.assertEqual(len(shots), 1, name)
            self.assertEqual(len(r.read("screenshots", shots[0], binary=True)), 65078, name)


class Captures(unittest.TestCase):
    def test_shotfinal_and_f12_capture_the_back_buffer_in_whole_pixels(self):
        folder = bench.layout("d3d_capture", ini="[zndrx]\nproporzioni=1\nfiltro=0\n")
        env = {"ZDRX_SHOT": "70", "ZDRX_SHOTFINAL": "1", "ZDRX_EXIT": "4", "ZDRX_AUTOVK": "100:7b"}
        r = bench.run(folder, env=env, timeout=60, d3d=True)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        finals = sorted(f for f in os.listdir(r.path("game")) if re.match(r"final_\d{5}\.bmp$", f))
        self.assertTrue(finals, os.listdir(r.path("game")))
        numbers = [int(f[6:11]) for f in finals]
        for a, b in zip(numbers, numbers[1:]):
            self.assertGreater(b // 70, a // 70, numbers)  # one per run of 70 frames
        for f in finals:
            check_integer_scale(self, r.read("game", f, binary=True), f)
        shots = os.listdir(r.path("screenshots"))
        self.assertEqual(len(shots), 1)
        self.assertIn("screenshot: ", r.log)
        check_integer_scale(self, r.read("screenshots", shots[0], binary=True), shots[0])
        # ZDRX_SHOT's own pictures stay the game's 8-bit frame.
        shots8 = [f for f in os.listdir(r.path("game")) if re.match(r"shot_\d{5}\.bmp$", f)]
        self.assertTrue(shots8)
        for f in shots8:
            self.assertEqual(len(r.read("game", f, binary=True)), 65078, f)

    def test_maximised_minimised_and_restored_windows_keep_presenting(self):
        folder = bench.layout("d3d_sizes")
        env = {"ZDRX_SHOT": "14", "ZDRX_SHOTFINAL": "1", "ZDRX_EXIT": "8", "ZDRX_PRESENTLIST": "presents.txt"}
        posts = ["1500:%x:%x:0" % (WM_SYSCOMMAND, SC_MAXIMIZE), "1500:%x:%x:0" % (WM_SYSCOMMAND, SC_MINIMIZE),
                 "1500:%x:%x:0" % (WM_SYSCOMMAND, SC_RESTORE), "1000:%x:%x:0" % (WM_SYSCOMMAND, SC_RESTORE)]
        r = bench.run(folder, env=env, timeout=60, posts=posts, d3d=True)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        sizes = []
        for f in sorted(f for f in os.listdir(r.path("game")) if re.match(r"final_\d{5}\.bmp$", f)):
            w, h, _, _ = read_bmp24(r.read("game", f, binary=True))
            if not sizes or sizes[-1] != (w, h):
                sizes.append((w, h))
        self.assertEqual(sizes[0], (960, 720), sizes)
        self.assertTrue(any(w > 960 for w, _ in sizes), sizes)  # maximised
        self.assertIn((1, 1), sizes)  # minimised: 1x1 back buffers
        self.assertEqual(sizes[-1], (960, 720), sizes)  # restored (maximised first, as it was)
        ps, _ = presents(r)
        last = max(p[0] for p in ps)
        # Presents went on through all of it: no gap of a second anywhere.
        times = sorted(p[0] for p in ps)
        gaps = [b - a for a, b in zip(times, times[1:])]
        self.assertLess(max(gaps), 1000000, max(gaps))
        self.assertGreater(last - times[0], 6000000)
        self.assertNotRegex(r.log, r"perso|abbandonato|errore")


class Menu(unittest.TestCase):
    def test_the_options_menu_is_shown_over_the_direct3d_picture_only(self):
        # 1920x1080 full screen, 4:3: the picture is 1440 wide from x = 240, bars beside it. The
        # 640x400 Overlay menu (ZDRX_OLDMENU; the high-resolution one is test_hdmenu.py's).
        folder = bench.layout("d3d_menu", ini="[zndrx]\nschermo_intero=1\n")
        env = {"ZDRX_SHOT": "70", "ZDRX_SHOTFINAL": "1", "ZDRX_EXIT": "4", "ZDRX_AUTOVK": "150:70", "ZDRX_OLDMENU": "1"}
        r = bench.run(folder, env=env, timeout=60, d3d=True)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        finals = sorted(f for f in os.listdir(r.path("game")) if re.match(r"final_\d{5}\.bmp$", f))
        before = [f for f in finals if int(f[6:11]) < 150]
        after = [f for f in finals if int(f[6:11]) >= 180]
        self.assertTrue(before and after, finals)
        card = testcard.rgb_card()

        def at(f, x, y):
            w, h, row, px = read_bmp24(r.read("game", f, binary=True))
            self.assertEqual((w, h), (1920, 1080), f)
            b, g, red = px[y * row + 3 * x: y * row + 3 * x + 3]
            return (red, g, b)

        # Card pixels (source column x * 320 / 1440, row y * 200 / 1080) before F1, not after.
        spots = [(240 + 1440 * i // 8 + 30, 1080 * j // 6 + 20) for i in range(8) for j in range(4)]
        want = [card[(y * 200 // 1080) * 320 + (x - 240) * 320 // 1440] for x, y in spots]
        self.assertEqual([at(before[-1], x, y) for x, y in spots], want)
        shown = [at(after[-1], x, y) for x, y in spots]
        self.assertGreater(sum(1 for a, b in zip(shown, want) if a != b), len(spots) // 2, shown)
        for y in range(0, 1080, 90):
            self.assertEqual(at(after[-1], 100, y), (0, 0, 0))  # the bars stay black
            self.assertEqual(at(after[-1], 1800, y), (0, 0, 0))


class Pacing(unittest.TestCase):
    def test_at_most_one_present_per_tick_while_the_game_blits_faster(self):
        folder = bench.layout("d3d_fast")
        env = {"ZDRX_FRAMELIMIT": "0", "ZDRX_EXIT": "4", "ZDRX_PRESENTLIST": "presents.txt"}
        r = bench.run(folder, env=env, timeout=60, d3d=True)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        ps, _ = presents(r)
        ps = ps[35:]  # past the start
        ticks = [p[4] for p in ps]
        self.assertEqual(len(ticks), len(set(ticks)), "two presents in one retrace tick")
        skipped = sum(1 for a, b in zip(ps, ps[1:]) if b[2] - a[2] > 1)
        self.assertGreater(skipped, len(ps) // 2, "the game was not blitting faster than the retrace")

    def test_a_frozen_game_is_presented_every_second_tick(self):
        folder = bench.layout("d3d_frozen")
        env = {"ZDRX_EXIT": "8", "ZDRX_PRESENTLIST": "presents.txt"}
        r = bench.run(folder, ["hang"], env=env, timeout=60, d3d=True)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        self.assertEqual(r.rep("hang"), "frame 200")
        ps, _ = presents(r)
        last_seq = max(p[1] for p in ps)
        frozen = [p for p in ps if p[1] == last_seq]
        ticks = [p[4] for p in frozen]
        self.assertGreater(ticks[-1] - ticks[0], 140, "frozen for at least 2 s")
        gaps = [b - a for a, b in zip(ticks, ticks[1:])]
        # Never two ticks in a row for the same picture; every second tick when the device
        # keeps up (a loaded machine's software renderer sometimes takes longer).
        self.assertGreaterEqual(min(gaps), 2, gaps[:40])
        self.assertGreater(gaps.count(2), len(gaps) // 3, gaps[:40])
        self.assertGreater(len(frozen), (ticks[-1] - ticks[0]) // 6)


if __name__ == "__main__":
    unittest.main()
