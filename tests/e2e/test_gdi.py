"""The GDI presenter on the real loader: while the stand-in draws its band of changing rows,
presents redraw only those rows, and the window then shows exactly the picture presented last,
every pixel as a whole present would draw it."""
import os
import subprocess
import unittest

import bench
from formats import bmp8_colours, file_bytes, read_bmp32


class GdiPresents(unittest.TestCase):
    def test_the_window_shows_the_last_picture_after_presents_of_changed_rows(self):
        folder = bench.layout("gdi_bands")
        grab = subprocess.Popen([bench.WINE_RUN, os.path.join(bench.STAGE, "tools", "grabwin.exe"),
                                 bench.windows_path(folder), "4500", bench.windows_path(folder) + "window.bmp"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=bench.wine_env())
        # The game draws its band every frame up to frame 200, then hangs: the picture of that
        # frame stays, and the shot at tick 420 (6 s) is the one the window shows.
        r = bench.run(folder, ["hang"], env={"ZDRX_GDI": "1", "ZDRX_SHOT": "420", "ZDRX_EXIT": "7"}, timeout=60)
        out, _ = grab.communicate(timeout=30)
        self.assertEqual(r.rc, 0, r.log[-2000:])
        self.assertEqual(r.rep("hang"), "frame 200")
        self.assertIn(b"grab 960 720", out)
        shot = bmp8_colours(r.read("game", "shot_00420.bmp", binary=True))
        w, h, px = read_bmp32(file_bytes(os.path.join(folder, "window.bmp")))
        bad, first = 0, None
        for y in range(h):
            sy = (2 * y + 1) * 200 // (2 * h)
            for x in range(w):
                sx = (2 * x + 1) * 320 // (2 * w)
                got = px[(y * w + x) * 4:(y * w + x) * 4 + 3]
                if got != shot[sy * 320 + sx]:
                    bad += 1
                    first = first or (x, y, got.hex(), shot[sy * 320 + sx].hex())
        self.assertEqual(bad, 0, first)


if __name__ == "__main__":
    unittest.main()
