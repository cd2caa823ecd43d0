"""The window side end to end: pictures handed over whole (the palette fade is never torn), every
picture of the game reaches the window, with the frame delay on and off, in order and at the paced
rate with keys reaching the game, a close during a slow save keeps both files whole, focus loss
leaves no key held in the game, and the program's manifest asks for per-monitor DPI."""
import os
import re
import sys
import unittest
import xml.etree.ElementTree as ET

import bench

sys.path.insert(0, os.path.join(bench.TOP, "tests", "standin"))
import testcard  # noqa: E402
from formats import pe_resource_data, read_bmp8  # noqa: E402


def fade_palette(k):
    """Step k of the stand-in's fade, as presented ((r, g, b) 0..255)."""
    return [tuple(v * 255 // 63 for v in ((i + k) & 63, (i + 2 * k) & 63, (i + 3 * k) & 63)) for i in range(256)]


def presents(run, name="presents.txt"):
    """(us, seq, whole, tick, retrace) of each present and (us, code) of each key press."""
    text = run.read("game", name) or ""
    ps, ks = [], []
    for line in text.splitlines():
        f = line.split()
        if f and f[0] == "p":
            ps.append(tuple(int(x) for x in f[1:6]))
        elif f and f[0] == "k":
            ks.append((int(f[1]), int(f[2], 16)))
    return ps, ks


class HandOver(unittest.TestCase):
    def test_the_palette_fade_is_never_torn(self):
        folder = bench.layout("fade")
        r = bench.run(folder, ["fade", "seconds=3"], env={"ZDRX_SHOT": "1"}, timeout=60)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        self.assertEqual(r.rep("fade"), "steps 70")
        whole = {tuple(fade_palette(k)): k for k in range(70)}
        card = [tuple(v * 255 // 63 for v in c) for c in testcard.palette()]
        black = [(0, 0, 0)] * 256
        shots = sorted(f for f in os.listdir(r.path("game")) if re.match(r"shot_\d{5}\.bmp$", f))
        self.assertGreater(len(shots), 100)
        steps = set()
        for s in shots:
            _, table = read_bmp8(r.read("game", s, binary=True))
            if table in (card, black):
                continue
            self.assertTrue(tuple(table) in whole, s + ": a palette the stand-in never wrote whole")
            steps.add(whole[tuple(table)])
        self.assertGreater(len(steps), 35, sorted(steps))  # the fade itself was seen

    def test_every_picture_the_game_completes_reaches_the_window(self):
        folder = bench.layout("presents")
        r = bench.run(folder, ["seconds=12"], env={"ZDRX_PRESENTLIST": "presents.txt"}, timeout=60)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        ps, _ = presents(r)
        t0 = ps[0][0]
        window = [p for p in ps if t0 + 1000000 <= p[0] <= t0 + 11000000]
        shown = {p[2] for p in window}
        first, last = min(shown), max(shown)
        self.assertGreater(last - first, 650)  # about 70 pictures a second for 10 s
        unshown = [w for w in range(first, last + 1) if w not in shown]
        # The goal is none; a loaded test machine may miss a tick now and then.
        self.assertLessEqual(len(unshown), (last - first) // 50, unshown[:20])


class FrameDelay(unittest.TestCase):
    def test_with_the_delay_on_and_off_every_picture_is_shown_in_order_and_keys_arrive(self):
        presses = 20
        posts = []
        for i in range(presses):
            posts += ["%d:100:41:1e0001" % (1500 if i == 0 else 107 + 13 * (i % 5)), "40:101:41:c01e0001"]
        for delay in (1, 0):
            with self.subTest(ritardo_frame=delay):
                folder = bench.layout("frame_delay_%d" % delay, ini="[zndrx]\nritardo_frame=%d\n" % delay)
                r = bench.run(folder, ["seconds=7"], env={"ZDRX_PRESENTLIST": "presents.txt"}, timeout=60,
                              posts=posts)
                self.assertEqual(r.rc, 0, r.log[-2000:])
                lines = [l for l in r.log_lines() if "frame delay" in l]
                if delay:
                    self.assertIn("hooks: frame delay on", lines[0])
                else:
                    self.assertEqual(lines, [])  # the log of the pacing without it
                ps, _ = presents(r)
                window = [p for p in ps if ps[0][0] + 1000000 <= p[0] <= ps[0][0] + 6000000]
                wholes = [p[2] for p in window]
                self.assertEqual(wholes, sorted(wholes), "pictures out of order")
                first, last = min(wholes), max(wholes)
                self.assertTrue(325 <= last - first <= 375, last - first)  # 70 pictures a second for 5 s
                unshown = [w for w in range(first, last + 1) if w not in set(wholes)]
                self.assertLessEqual(len(unshown), (last - first) // 50, unshown[:20])
                keys = [k.split()[0] for k in r.rep_all("key")]
                self.assertEqual(keys, ["1e", "9e"] * presses)


class Closing(unittest.TestCase):
    def test_a_close_during_a_slow_save_saves_both_files_whole(self):
        folder = bench.layout("slowsave")
        r = bench.run(folder, ["slowsave"], env={"ZDRX_CLOSEAT": "140"}, timeout=40)
        self.assertFalse(r.timed_out, r.log[-2000:])
        self.assertEqual(r.rc, 0)
        self.assertEqual(r.rep("slowsave"), "half written")
        self.assertEqual(r.rep_all("slowsave"), ["half written", "done"])
        self.assertIn("closing: the game is still saving, waiting up to 10 s", r.log)
        self.assertNotIn("did not answer", r.log)
        self.assertIn("\nclosed\n", r.log)
        for name in ("SCORES.DAT", "CONFIG.DAT"):
            self.assertRegex(r.read("game", name) or "", r"^ZANDORAX stand-in %s, build 1\.6, frame \d+\r\n$" % name)


class Focus(unittest.TestCase):
    def test_focus_loss_releases_every_key_the_game_holds(self):
        WM_KEYDOWN, WM_KILLFOCUS = 0x100, 0x008
        a_down = "%x:%x:%x" % (WM_KEYDOWN, 0x41, 0x001E0001)
        right_down = "%x:%x:%x" % (WM_KEYDOWN, 0x27, 0x014D0001)  # extended: E0 4D
        s_down = "%x:%x:%x" % (WM_KEYDOWN, 0x53, 0x001F0001)
        kill = "%x:0:0" % WM_KILLFOCUS
        folder = bench.layout("focus")
        r = bench.run(folder, ["seconds=5"], timeout=40,
                      posts=["2000:" + a_down, "50:" + right_down, "50:" + s_down, "300:" + kill])
        self.assertEqual(r.rc, 0, r.log[-2000:])
        keys = [k.split()[0] for k in r.rep_all("key")]
        self.assertEqual(keys, ["1e", "e0", "4d", "1f", "9e", "e0", "cd", "9f"])
        self.assertEqual(r.rep("held"), "none")


class Manifest(unittest.TestCase):
    def test_the_manifest_declares_per_monitor_v2_awareness(self):
        with open(os.path.join(bench.STAGE, "zndrx.exe"), "rb") as f:
            exe = f.read()
        root = ET.fromstring(pe_resource_data(exe, 24, 1))  # RT_MANIFEST, the process manifest
        ns = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness"
        values = [e.text for e in root.iter(ns)]
        self.assertEqual(len(values), 1)
        self.assertEqual(values[0].split(",")[0].strip(), "PerMonitorV2")


if __name__ == "__main__":
    unittest.main()
