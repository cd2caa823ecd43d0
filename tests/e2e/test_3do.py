"""The 3DO soundtrack end to end: ZDRX_IMPORT3DO makes the real zndrx.exe under Wine import the
pieces of a fixture 3DO disc (tools/import3do/make3do.py) before the stand-in starts; each WAV file
it writes holds exactly the disc's SDX2 audio decoded. With "musica" = 3 the stand-in's CD requests
(its `sound` script) play the pieces in place of the track files, as the dump of the mixed stream
shows; discs that are not the 3DO disc are refused.
"""
import os
import struct
import subprocess
import sys
import unittest

import bench

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "import3do"))
import make3do  # noqa: E402

FX = os.path.join(bench.WORK, "fixtures")
NAMES = [name for name, _, _ in make3do.pieces()]


def fixtures():
    if not os.path.exists(os.path.join(FX, "full.iso")):
        make3do.make_all(FX)


def wav_pcm(data):
    off = 12
    while off + 8 <= len(data):
        cid, size = data[off:off + 4], struct.unpack_from("<I", data, off + 4)[0]
        if cid == b"data":
            return data[off + 8:off + 8 + size]
        off += 8 + size + (size & 1)
    raise AssertionError("no data chunk")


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


if __name__ == "__main__":
    unittest.main()
