"""The 3DO soundtrack end to end: ZDRX_IMPORT3DO makes the real zndrx.exe under Wine import the
pieces of a fixture 3DO disc (tools/import3do/make3do.py) before the stand-in starts; each WAV file
it writes holds exactly the disc's SDX2 audio decoded. With "musica" = 3 the stand-in's CD requests
(its `sound` script) play the pieces in place of the track files, as the dump of the mixed stream
shows; discs that are not the 3DO disc are refused.
"""
import os
import shutil
import struct
import sys
import unittest

import bench
from formats import wav_pcm
from test_sound import sox

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "import3do"))
import make3do  # noqa: E402

FX = os.path.join(bench.WORK, "fixtures")
NAMES = [name for name, _, _ in make3do.pieces()]


def fixtures():
    if not os.path.exists(os.path.join(FX, "full.iso")):
        make3do.make_all(FX)


def expected(disc, name):
    with open(os.path.join(FX, disc, name + ".raw"), "rb") as f:
        return f.read()


def image_path(disc):
    return bench.windows_path(FX) + disc


def import_run(name, disc, ini=None):
    folder = bench.layout(name, ini=ini)
    r = bench.run(folder, ["quit"], env={"ZDRX_IMPORT3DO": image_path(disc)}, timeout=60)
    return folder, r


def pieces_in(folder):
    d = os.path.join(folder, "music", "3do")
    return sorted(os.listdir(d)) if os.path.isdir(d) else []


class Import3doTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        fixtures()

    def test_all_37_pieces(self):
        folder, r = import_run("import_full", "full.iso")
        self.assertFalse(r.timed_out)
        self.assertEqual(r.rc, 0)
        self.assertEqual(r.rep("end"), "quit")  # the game still starts after the import
        self.assertEqual(r.log.count("3DO import: 37 of 37 files from %s\n" % image_path("full.iso")), 1)
        self.assertEqual(pieces_in(folder), sorted(n + ".wav" for n in NAMES))
        for n in NAMES:
            with open(os.path.join(folder, "music", "3do", n + ".wav"), "rb") as f:
                data = f.read()
            # 44.1 kHz stereo 16-bit, whatever the piece's channels on the disc
            self.assertEqual(data[20:36], struct.pack("<HHIIHH", 1, 2, 44100, 176400, 4, 16), n)
            self.assertEqual(wav_pcm(data), expected("full", n), n)

    def test_32_stage_pieces_from_lower_case_names(self):
        folder, r = import_run("import_lower", "lower.iso")
        self.assertEqual(r.log.count("3DO import: 32 of 37 files from %s\n" % image_path("lower.iso")), 1)
        self.assertIn("3DO import: 35.BGM (intro) is not on the disc\n", r.log)
        self.assertEqual(pieces_in(folder), sorted(n + ".wav" for n in NAMES[:32]))

    def test_not_the_3do_disc(self):
        for disc in ("pc.iso", "missing.iso"):
            folder, r = import_run("import_refused", disc)
            self.assertEqual(r.rc, 0)
            self.assertEqual(r.rep("end"), "quit")
            self.assertIn("3DO import: %s is not a 3DO ZNDRX disc\n" % image_path(disc), r.log)
            self.assertEqual(pieces_in(folder), [])

    def test_truncated_disc_keeps_whole_pieces(self):
        folder, r = import_run("import_truncated", "truncated.iso")
        self.assertEqual(r.rc, 0)
        got = pieces_in(folder)
        self.assertTrue(0 < len(got) < 32, got)
        self.assertIn("cannot be read from the image, skipped\n", r.log)
        for f in got:
            with open(os.path.join(folder, "music", "3do", f), "rb") as fh:
                self.assertEqual(wav_pcm(fh.read()), expected("full", f[:-4]), f)


BLOCK = 882 * 4


def scaled(pcm, f):
    """The music layer at CD volume x music volume below full: each sample times f / 255."""
    n = len(pcm) // 2
    s = struct.unpack("<%dh" % n, pcm[:2 * n])
    return struct.pack("<%dh" % n, *[(abs(v) * f // 255) * (1 if v >= 0 else -1) for v in s])


class Play3doTest(unittest.TestCase):
    """The stand-in's CD script with "musica" = 3: its first request plays the whole of the TOC's
    second entry, at CD volume 200; after pauses and stops, its last request plays from one second
    into that entry to one second into the next, at full volume, and polls until the CD is idle."""

    @classmethod
    def setUpClass(cls):
        fixtures()
        cls.pieces, r = import_run("play_import", "full.iso")
        assert r.log.count("3DO import: 37 of 37 files") == 1, r.log

    def play(self, name, first_track):
        folder = bench.layout(name, ini="[zndrx]\nmusica=3\nvolume_musica=100\n")
        shutil.copytree(os.path.join(self.pieces, "music"), os.path.join(folder, "music"))
        audio = os.path.join(folder, "audio")
        for n in (first_track, first_track + 1):
            sox(os.path.join(audio, "track%02d.wav" % n), 150 * 588, "sine 440")
        with open(os.path.join(audio, "disc.txt"), "w", newline="\n") as f:
            f.write("data 1000\ntrack %d track%02d.wav\ntrack %d track%02d.wav\n" %
                    (first_track, first_track, first_track + 1, first_track + 1))
        r = bench.run(folder, ["sound", "seconds=10"], env={"ZDRX_CDDUMP": bench.windows_path(folder) + "dump.wav"},
                      timeout=90)
        self.assertFalse(r.timed_out)
        self.assertEqual(r.rep("end"), "seconds")
        self.assertIn("music: 3DO soundtrack for the stages (music\\3do)\n", r.log)
        return r, (r.read("dump.wav", binary=True) or b"")[44:]

    def piece(self, name):
        with open(os.path.join(self.pieces, "music", "3do", name + ".wav"), "rb") as f:
            return wav_pcm(f.read())

    def test_stage_track_plays_its_piece_and_the_fast_one_mid_track_looping(self):
        r, dump = self.play("play_stage", 6)  # track 6: the third stage, "trune"
        self.assertEqual(r.log.count("3DO: trune\n"), 1)
        self.assertEqual(r.log.count("3DO: trune_fast (fast)\n"), 1)
        self.assertNotIn("3DO: end of the piece", r.log)
        # the first request at CD volume 200: the piece's first block, scaled
        normal = self.piece("trune")
        self.assertIn(scaled(normal[:BLOCK], 200), dump)
        # the last one never ends: from where the fast piece starts, the dump is that piece, looped
        fast = self.piece("trune_fast")
        at = dump.find(fast[:BLOCK])
        self.assertGreater(at, 0)
        tail = dump[at:]
        self.assertGreater(len(tail), 3 * len(fast), "the piece did not loop")
        loops = (fast * (len(tail) // len(fast) + 1))[:len(tail)]
        self.assertEqual(tail, loops)
        self.assertIsNone(r.rep("cd_piece"))  # the CD kept playing until the run ended

    def test_vs_plays_once_then_the_cd_is_idle(self):
        r, dump = self.play("play_vs", 41)  # track 41: "vs", not looped
        self.assertEqual(r.log.count("3DO: vs\n"), 2)
        self.assertGreaterEqual(r.log.count("3DO: end of the piece\n"), 1)
        self.assertEqual(r.rep("sound"), "done")
        # the 2-second range ends with the piece (about half a second), not by its own length
        vs = self.piece("vs")
        ticks = int(r.rep("cd_piece").split()[1])
        seconds = len(vs) / 4 / 44100
        self.assertTrue(seconds * 100 - 10 <= ticks <= seconds * 100 + 40, (ticks, seconds))
        at = dump.find(vs[:BLOCK])
        self.assertGreater(at, 0)
        self.assertEqual(dump[at:at + len(vs)], vs)
        self.assertFalse(any(dump[at + len(vs):at + len(vs) + 20 * BLOCK]), "silence after the piece")


if __name__ == "__main__":
    unittest.main()
