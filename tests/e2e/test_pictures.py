"""The README's pictures: each one in docs/pictures/ is shown by the README and each one the
README shows is there; made again by `make pictures`' own code from the current zndrx.exe,
each equals the committed one but for the stand-in's counters (so a change of what a picture
shows fails here until the pictures are made again)."""
import os
import re
import subprocess
import unittest

import bench
import pictures

DOCS = os.path.join(bench.TOP, "docs", "pictures")
# Pixels that may differ between two runs: the stand-in's frame and tick counters (under 0.5 %
# of a picture in runs here), the setup's progress at the moment of the capture. Anything else
# that changes is a stale picture.
MAX_CHANGED = {"setup.png": 0.08}
CHANNEL_STEP = 8


def decode(path):
    """(width, height, RGB bytes) of a PNG file, through netpbm's pngtopnm."""
    data = subprocess.run(["pngtopnm", path], capture_output=True, check=True).stdout
    magic, size, maxval, px = data.split(b"\n", 3)
    w, h = map(int, size.split())
    assert magic == b"P6" and maxval == b"255", path
    return w, h, px


def changed_share(a, b):
    """The share of pixels of two equal-sized pictures that differ by more than CHANNEL_STEP in
    a channel (the down-scaled pictures differ by a few steps where an edge falls differently)."""
    n = len(a) // 3
    changed = sum(1 for i in range(0, len(a), 3)
                  if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > CHANNEL_STEP)
    return changed / n


class Pictures(unittest.TestCase):
    def test_the_readme_shows_every_picture(self):
        with open(os.path.join(bench.TOP, "README.md"), encoding="utf-8") as f:
            shown = set(re.findall(r"!\[[^\]]+\]\(docs/pictures/([^)]+)\)", f.read()))
        self.assertEqual(shown, set(os.listdir(DOCS)))
        self.assertEqual(shown, set(pictures.PICTURES))

    def test_the_committed_pictures_are_what_the_code_shows_now(self):
        made = pictures.make(os.path.join(bench.WORK, "pictures"))
        for path in made:
            name = os.path.basename(path)
            with self.subTest(name):
                w, h, now = decode(path)
                cw, ch, committed = decode(os.path.join(DOCS, name))
                self.assertEqual((w, h), (cw, ch), name)
                self.assertLessEqual(changed_share(now, committed), MAX_CHANGED.get(name, 0.02), name)


if __name__ == "__main__":
    unittest.main()
