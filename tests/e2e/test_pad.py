"""Gamepads on the real loader, fed by ZDRX_FAKEPAD scripts: the keys the stand-in game's
keyboard handler receives, the menu shortcut, the button capture saved in zndrx.ini, and a pad
unplugged with a button held."""
import os
import sys
import unittest

import bench
from formats import ini_values

sys.path.insert(0, os.path.join(bench.TOP, "tests", "standin"))
import profiles  # noqa: E402


def keys(run):
    """The bytes the stand-in's keyboard handler received, in order."""
    return [int(v.split()[0], 16) for v in run.rep_all("key")]


class Pad(unittest.TestCase):
    def test_attack_button_gives_player_1s_key_make_and_break(self):
        folder = bench.layout("pad_attack")
        r = bench.run(folder, ["seconds=3"], env={"ZDRX_FAKEPAD": "100:4000,120:0,140:20000,160:0"}, timeout=40)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        # X is light punch, the stand-in's player 1 has it on A (1E); RT is heavy kick, on C (2E).
        self.assertEqual(keys(r), [0x1E, 0x9E, 0x2E, 0xAE])
        self.assertEqual(r.rep("held"), "none")
        self.assertIn("FAKEPAD frame", r.log)
        self.assertIn("gamepad 1 collegato -> giocatore", r.log)
        self.assertIn("pad 1: pulsanti 0x04000", r.log)

    def test_dpad_up_gives_the_cursor_key_too(self):
        folder = bench.layout("pad_dpad")
        # Player 1's up and down moved off the cursor keys, to W and S, before the pad moves.
        p1 = profiles.PROFILES["1.6"]["p1_keys"]
        r = bench.run(folder, ["seconds=3"], env={"ZDRX_POKE": "20:%x:1f11" % p1,
                                                  "ZDRX_FAKEPAD": "100:1,120:0"}, timeout=40)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        self.assertEqual(keys(r), [0x11, 0xE0, 0x48, 0x91, 0xE0, 0xC8])

    def test_back_alone_is_escape_for_the_game(self):
        folder = bench.layout("pad_back")
        r = bench.run(folder, ["seconds=6"], env={"ZDRX_FAKEPAD": "100:20,110:0"}, timeout=40)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        self.assertEqual(keys(r)[:1], [0x01])
        self.assertEqual(r.rep("end"), "escape")

    def test_start_with_back_toggles_the_menu_and_the_game_gets_neither(self):
        folder = bench.layout("pad_menu")
        script = "100:30,110:0,200:30,210:20,220:0"
        r = bench.run(folder, ["seconds=3"], env={"ZDRX_FAKEPAD": script}, timeout=40)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        self.assertIn("menu aperto", r.log)
        self.assertIn("menu chiuso", r.log)
        self.assertNotIn(0x1C, keys(r))  # no Enter press
        self.assertNotIn(0x01, keys(r))  # no Escape press
        self.assertEqual(r.rep("end"), "seconds")

    def test_capture_swaps_buttons_and_is_saved(self):
        folder = bench.layout("pad_capture")
        steps = ["100:30", "110:0"]  # the menu opens on the Video tab
        f = 120
        for _ in range(5):  # RB to the Controls tab, the sixth ("Light punch" selected)
            steps += ["%d:200" % f, "%d:0" % (f + 10)]
            f += 20
        for w in ("2", "2", "1000", "1000", "2000"):  # down twice to "Heavy punch", A captures, A, B closes
            steps += ["%d:%s" % (f, w), "%d:0" % (f + 10)]
            f += 20
        r = bench.run(folder, ["seconds=3"], env={"ZDRX_FAKEPAD": ",".join(steps)}, timeout=50)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        ini = ini_values(r.read("zndrx.ini"))
        self.assertEqual(ini.get("pad1_colpo3"), str(0x1000))  # heavy punch now on A
        self.assertEqual(ini.get("pad1_colpo4"), str(0x200))  # light kick took heavy punch's RB
        # Nothing pressed in the menu reached the game (B, still held as the menu closed, gives
        # the game its release only).
        self.assertEqual([k for k in keys(r) if k < 0x80], [])

    def test_unplugging_with_a_button_held_releases_it(self):
        folder = bench.layout("pad_unplug")
        r = bench.run(folder, ["seconds=3"], env={"ZDRX_FAKEPAD": "100:0:1000,130:0:-"}, timeout=40)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        self.assertEqual(keys(r), [0x25, 0xA5])  # player 2's light kick (K), released
        self.assertIn("gamepad 2 scollegato", r.log)
        self.assertEqual(r.rep("held"), "none")


if __name__ == "__main__":
    unittest.main()
