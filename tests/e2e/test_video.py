"""The game on screen: pictures taken at emulated seconds match the stand-in's test card, the
game is paced to 70 frames per second, keys reach its keyboard handler, and closing lets it save."""
import os
import re
import sys
import unittest

import bench
from formats import read_bmp8

sys.path.insert(0, os.path.join(bench.TOP, "tests", "standin"))
import testcard  # noqa: E402


class Pictures(unittest.TestCase):
    def test_shots_match_the_test_card_and_the_game_runs_at_70_fps(self):
        folder = bench.layout("shots")
        r = bench.run(folder, ["seconds=6"], env={"ZDRX_SHOT": "70"}, timeout=40)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        shots = sorted(f for f in os.listdir(r.path("game")) if re.match(r"shot_\d{5}\.bmp$", f))
        self.assertGreaterEqual(len(shots), 4, shots)
        numbers = [int(s[5:10]) for s in shots]
        self.assertNotIn(0, numbers)  # the first pass takes no picture
        for a, b in zip(numbers, numbers[1:]):
            self.assertEqual(b // 70 - a // 70, 1, numbers)  # one per emulated second
        card = testcard.card()
        want_rgb = [tuple(v * 255 // 63 for v in c) for c in testcard.palette()]
        self.assertEqual(want_rgb[1], (255, 255, 255))
        self.assertEqual(want_rgb[8], (129, 129, 129))
        n = testcard.STATIC_ROWS * 320
        for s in shots:
            px, table = read_bmp8(r.read("game", s, binary=True))
            self.assertEqual(px[:n], card[:n], s)
            self.assertEqual(table, want_rgb, s)
        frames = int(r.rep("frames"))
        ms = int(r.rep("elapsed_ms"))
        self.assertGreaterEqual(ms, 5000)
        fps = frames * 1000.0 / ms
        self.assertTrue(70 * 0.97 <= fps <= 70 * 1.03, "%.2f frames/s" % fps)

    def test_every_build_shows_the_card_through_its_scroll_blit(self):
        # With the whole-frame blit left to the game, every picture comes from the scroll blit
        # (and the rectangle blit of the changing band), read through that build's background
        # variables.
        for version in bench.VERSIONS:
            with self.subTest(version=version):
                folder = bench.layout("shots_" + version, version)
                r = bench.run(folder, ["seconds=3"], env={"ZDRX_SHOT": "35", "ZDRX_SKIPHOOK": "blit_full"},
                              timeout=30)
                self.assertEqual(r.rc, 0, r.log[-2000:])
                shots = sorted(f for f in os.listdir(r.path("game")) if re.match(r"shot_\d{5}\.bmp$", f))
                self.assertGreaterEqual(len(shots), 4, shots)
                n = testcard.STATIC_ROWS * 320
                for s in shots:
                    px, _ = read_bmp8(r.read("game", s, binary=True))
                    self.assertEqual(px[:n], testcard.card()[:n], s)
                self.assertEqual(r.rep("unhooked_blit_scroll"), "0")
                self.assertGreater(int(r.rep("unhooked_blit_full")), 0)


class Keys(unittest.TestCase):
    def watch_samples(self, r):
        """(loader frame, stand-in frame) pairs from the watch lines on the low byte of the
        stand-in's frame counter, the stand-in's count unwrapped past 255."""
        var = int(r.rep("frame_var"), 16)
        out, high, last = [], 0, None
        for m in re.finditer(r"WATCH f(\d+) ([0-9a-f]{6})=([0-9a-f]{2})", r.log):
            if int(m.group(2), 16) != var:
                continue
            b = int(m.group(3), 16)
            if last is not None and b < last:
                high += 256
            last = b
            out.append((int(m.group(1)), high + b))
        return out

    def loader_frame_of(self, samples, standin_frame):
        """The loader frame at which the stand-in was in the given frame. The two counts advance in
        step but not locked (a frame can miss a retrace), so the difference is taken from samples
        near that frame; a UI pass sees a change at its frame or later, never earlier, so the
        smallest nearby difference is the true one."""
        near = [f - b for f, b in samples if abs(b - standin_frame) <= 3]
        self.assertTrue(near, standin_frame)
        return standin_frame + min(near)

    def check_keys_arrive(self, env, due, expect):
        folder = bench.layout("keys")
        probe = bench.run(folder, ["quit"])
        var = probe.rep("frame_var")
        self.assertTrue(var)
        env = dict(env, ZDRX_WATCH=var.replace("0x", ""))
        r = bench.run(folder, ["seconds=5"], env=env, timeout=40)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        keys = r.rep_all("key")
        self.assertEqual([k.split()[0] for k in keys], expect, keys)
        samples = self.watch_samples(r)
        for (k, want) in zip(keys, due):
            frame = int(re.search(r"frame=(\d+)", k).group(1))
            got = self.loader_frame_of(samples, frame)
            self.assertLessEqual(abs(got - want), 1, (k, want, got, [x for x in samples if abs(x[1] - frame) < 6]))
        return r

    def test_autokey(self):
        r = self.check_keys_arrive({"ZDRX_AUTOKEY": "100:1e,150:2c"}, [100, 100, 150, 150],
                                   ["1e", "9e", "2c", "ac"])
        self.assertIn("AUTOKEY frame 100: scancode 0x1e", r.log)

    def test_autovk_and_keys_the_loader_keeps(self):
        # A (0x41), then F1 twice (the options menu opens and closes), F12, Pause, which never
        # reach the game, then right Ctrl... via VK only the left variant exists, so Z (0x5a)
        # stands for the last one.
        env = {"ZDRX_AUTOVK": "100:41,120:70,122:70,130:7b,140:13,150:5a"}
        r = self.check_keys_arrive(env, [100, 100, 150, 150], ["1e", "9e", "2c", "ac"])
        self.assertIn("AUTOVK frame 100: vk 0x41", r.log)
        self.assertRegex(r.log, r"screenshot: .*\\screenshots\\zndrx_\d{8}_\d{6}\.bmp")

    def test_raw_scan_codes_keep_their_order(self):
        self.check_keys_arrive({"ZDRX_RAWSC": "100:e0,100:1d,110:e0,110:9d"}, [100, 100, 110, 110],
                               ["e0", "1d", "e0", "9d"])


class Closing(unittest.TestCase):
    def test_close_saves_at_the_next_frame_hook(self):
        folder = bench.layout("close")
        r = bench.run(folder, [], env={"ZDRX_CLOSEAT": "140"}, timeout=30)
        self.assertFalse(r.timed_out, r.log[-2000:])
        self.assertEqual(r.rc, 0)
        log = r.log
        self.assertIn("window closed", log)
        self.assertIn("closing: saving high scores and configuration", log)
        self.assertIn("\nclosed\n", log)
        self.assertNotIn("did not answer", log)
        self.assertTrue(r.read("game", "SCORES.DAT"))
        self.assertTrue(r.read("game", "CONFIG.DAT"))

    def test_a_game_that_stops_answering_is_ended_by_the_timer(self):
        folder = bench.layout("close_hang")
        r = bench.run(folder, ["hang"], env={"ZDRX_CLOSEAT": "400"}, timeout=30)
        self.assertFalse(r.timed_out, r.log[-2000:])
        self.assertEqual(r.rc, 0)
        self.assertIn("closing: the game did not answer, quitting without saving", r.log)
        self.assertNotIn("closing: saving", r.log)
        self.assertIsNone(r.read("game", "SCORES.DAT"))
        self.assertIsNone(r.read("game", "CONFIG.DAT"))

    def test_a_second_close_ends_at_once(self):
        folder = bench.layout("close_twice")
        r = bench.run(folder, ["hang"], timeout=30, posts=[5000, 500])
        self.assertFalse(r.timed_out, r.log[-2000:])
        self.assertEqual(r.rc, 0)
        self.assertEqual(r.log.count("window closed"), 2, r.log[-1000:])
        self.assertNotIn("did not answer", r.log)
        self.assertIsNone(r.read("game", "SCORES.DAT"))


class ExitSwitch(unittest.TestCase):
    def test_exit_after_seconds_leaves_the_last_picture(self):
        folder = bench.layout("exit")
        r = bench.run(folder, [], env={"ZDRX_EXIT": "2"}, timeout=30)
        self.assertFalse(r.timed_out)
        self.assertEqual(r.rc, 0)
        m = re.search(r"ZDRX_EXIT: uscita dopo 2 s \(frame (\d+), eccezioni (\d+)\)", r.log)
        self.assertTrue(m, r.log[-1500:])
        self.assertGreater(int(m.group(1)), 140)
        self.assertGreater(int(m.group(2)), 0)
        px, _ = read_bmp8(r.read("game", "ultimo_frame.bmp", binary=True))
        n = testcard.STATIC_ROWS * 320
        self.assertEqual(px[:n], testcard.card()[:n])


if __name__ == "__main__":
    unittest.main()


class WindowKeys(unittest.TestCase):
    def test_alt_enter_and_alt_f4_stay_with_the_window(self):
        WM_SYSKEYDOWN, WM_SYSKEYUP = 0x104, 0x105
        alt_enter = "%x:%x:%x" % (WM_SYSKEYDOWN, 0x0D, 0x201C0001)
        alt_enter_repeat = "%x:%x:%x" % (WM_SYSKEYDOWN, 0x0D, 0x601C0001)
        enter_up = "%x:%x:%x" % (WM_SYSKEYUP, 0x0D, 0xE01C0001)
        alt_f4 = "%x:%x:%x" % (WM_SYSKEYDOWN, 0x73, 0x203E0001)
        WM_KEYDOWN, WM_KEYUP = 0x100, 0x101
        a_down = "%x:%x:%x" % (WM_KEYDOWN, 0x41, 0x001E0001)
        a_repeat = "%x:%x:%x" % (WM_KEYDOWN, 0x41, 0x401E0001)
        a_up = "%x:%x:%x" % (WM_KEYUP, 0x41, 0xC01E0001)
        folder = bench.layout("altkeys")
        steps = ["2000:" + alt_enter, "50:" + alt_enter_repeat, "50:" + enter_up,
                 "300:" + a_down, "30:" + a_repeat, "30:" + a_repeat, "30:" + a_up, "1500:" + alt_f4]
        r = bench.run(folder, [], timeout=30, posts=steps)
        self.assertFalse(r.timed_out, r.log[-2000:])
        self.assertEqual(r.rc, 0)
        # Only the A key reached the game's keyboard handler, once pressed and once released:
        # its auto-repeats were dropped, the window's own keys never arrived.
        self.assertEqual([k.split()[0] for k in r.rep_all("key")], ["1e", "9e"])
        ini = r.read("zndrx.ini") or ""
        self.assertRegex(ini, r"schermo_intero=1")  # toggled once: the repeat did nothing
        self.assertIn("window closed", r.log)
        self.assertIn("closing: saving high scores and configuration", r.log)


class MemorySwitches(unittest.TestCase):
    def test_poke_then_memdump_and_refused_addresses(self):
        folder = bench.layout("poke")
        env = {
            "ZDRX_POKE": "50:2ff000:beef,60:50000000:1",
            "ZDRX_MEMDUMP": "100,150",
            "ZDRX_WATCH": "2ff001,60000000",
        }
        r = bench.run(folder, ["seconds=3"], env=env, timeout=30)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        self.assertRegex(r.log, r"POKE f50 2ff000=beef")
        self.assertNotRegex(r.log, r"POKE f60 ")
        self.assertIn("0x50000000", r.log)
        self.assertRegex(r.log, r"WATCH f\d+ 2ff001=00")
        self.assertRegex(r.log, r"WATCH f\d+ 2ff001=be")
        for f in (100, 150):
            dump = r.read("game", "memdump_%05d.bin" % f, binary=True)
            self.assertEqual(len(dump), 983040)
            self.assertEqual(dump[0x2FF000 - 0x210000:0x2FF000 - 0x210000 + 2], b"\xef\xbe")
