"""Save states end to end: the stand-in saves at frame 100 of one run (ZDRX_SAVESTATE) and a
second run loads that state at its own frame 50 (ZDRX_LOADSTATE); with the same keys fed at the
same game frames (ZDRX_FRAMEKEYS) the second run shows the pictures of the first (ZDRX_FRAMECRC
lists each picture's CRC-32 with its game frame) and plays on to the same end. States of another
build, of another format version, cut short, with one byte changed, and a missing slot are each
refused with their line, and the game runs on.
"""
import os
import shutil
import unittest

import bench

# Arrow presses and releases (E0-prefixed set-1 codes) at game frames after the save point.
KEYS = ",".join("%d:e0,%d:%s,%d:e0,%d:%s" % (f, f, c, f + 9, f + 9, r)
                for f, c, r in ((120, "48", "c8"), (150, "4d", "cd"), (200, "50", "d0"), (260, "4b", "cb"),
                                (330, "48", "c8")))


def crcs(path):
    """[(frame, crc)] of a ZDRX_FRAMECRC file, and the index of the line after a load (or None)."""
    out, after = [], None
    with open(path) as f:
        for line in f:
            w = line.split()
            if w[0] == "load":
                after = len(out)
            else:
                out.append((int(w[0]), w[1]))
    return out, after


def state_run(name, version="1.6", env=None, seconds=7, slot_from=None):
    folder = bench.layout(name, version=version)
    if slot_from:
        os.makedirs(os.path.join(folder, "saves"))
        shutil.copy(slot_from, os.path.join(folder, "saves", "slot1.state"))
    e = {"ZDRX_FRAMECRC": bench.windows_path(folder) + "crc.txt", "ZDRX_FRAMEKEYS": KEYS}
    e.update(env or {})
    r = bench.run(folder, ["seconds=%d" % seconds], env=e, timeout=40)
    r.folder = folder
    return r


class SaveAndLoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.a = state_run("state_save", env={"ZDRX_SAVESTATE": "100:1"})
        cls.slot = cls.a.path("saves", "slot1.state")

    def test_saved_with_its_lines(self):
        log = self.a.log
        self.assertRegex(log, r"state: slot 1 taken at frame 100 \(\d+ KB, [\d.]+ ms on the game thread")
        self.assertRegex(log, r"state: slot 1 saved, frame 100 \(\d+ bytes on disk")
        self.assertFalse(os.path.exists(self.slot + ".part"))
        with open(self.slot, "rb") as f:
            self.assertEqual(f.read(8), b"ZNDRXST\x1a")

    def test_load_shows_the_saved_runs_pictures(self):
        b = state_run("state_load", env={"ZDRX_LOADSTATE": "50:1"}, slot_from=self.slot)
        self.assertEqual(b.rc, 0)
        self.assertRegex(b.log, r"state: slot 1 loaded, frame 100 \([\d.]+ ms on the game thread")
        self.assertEqual(b.rep("end"), "seconds")
        saved = dict(crcs(self.a.path("crc.txt"))[0])
        lines, after = crcs(b.path("crc.txt"))
        self.assertIsNotNone(after)
        self.assertEqual(lines[after - 1][0], 50)  # the run's own frames up to the load
        loaded = lines[after:]
        self.assertGreaterEqual(len(loaded), 300)
        self.assertEqual([f for f, _ in loaded[:300]], list(range(101, 401)))
        same = [saved.get(f) == c for f, c in loaded[:300]]
        self.assertTrue(same[0], "the first picture after the load")
        # A timer interrupt that reaches the game just before or just after its snapshot of the
        # tick counter (the game thread woken late after a retrace on a loaded machine) changes
        # that one picture; a state that did not hold would differ from there on.
        runs = [i for i in range(1, 300) if not same[i] and not same[i - 1]]
        self.assertEqual(runs, [], "pictures differing twice in a row after the load")
        self.assertGreaterEqual(sum(same), 285, "".join(".x"[not s] for s in same))

    def test_refused_states_leave_the_game_running(self):
        other = state_run("state_other_build", version="1.5", env={"ZDRX_SAVESTATE": "40:1"}, seconds=2)
        with open(self.slot, "rb") as f:
            good = f.read()
        fmt = bytearray(good)
        fmt[8] = 9
        changed = bytearray(good)
        changed[len(good) // 2] ^= 0x40
        cases = [
            ("other", other.read("saves", "slot1.state", binary=True),
             "refused: taken from another build of the game (CRC32 "),
            ("format", bytes(fmt), "refused: another format version (9, this loader reads 1)"),
            ("cut", good[:len(good) - 1000], "refused: the file is cut short"),
            ("byte", bytes(changed), "refused: the file is damaged"),
            ("missing", None, "state: slot 1 is empty"),
        ]
        for name, data, line in cases:
            with self.subTest(name):
                folder = os.path.join(bench.WORK, "state_refused_" + name)
                src = None
                if data is not None:
                    src = os.path.join(bench.WORK, "slot_" + name)
                    with open(src, "wb") as f:
                        f.write(data)
                r = state_run("state_refused_" + name, env={"ZDRX_LOADSTATE": "30:1"}, seconds=2, slot_from=src)
                self.assertIn(line, r.log)
                self.assertNotIn("loaded, frame", r.log)
                self.assertEqual(r.rc, 0)
                self.assertEqual(r.rep("end"), "seconds")
                self.assertGreater(int(r.rep("frames")), 100)  # frames counted on from this run's own
                del folder


if __name__ == "__main__":
    unittest.main()
