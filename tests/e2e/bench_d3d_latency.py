"""Timed runs (not a test) of key latency on the stand-in under Wine, with the Direct3D presenter
and with GDI: 200 key presses posted to the window, each measured to the game's IRQ 1 handler
seeing its make code and to the first present whose picture shows the game's answer (the
stand-in lights the key's cell in its band in the next frame it draws), in frames at 70 Hz:
p50, p99 and maximum. Prints the figures; fails only if a run itself does not work."""
import re
import sys

import bench
from test_window import presents

PRESSES = 200
WM_KEYDOWN, WM_KEYUP = 0x100, 0x101
FRAME_MS = 1000.0 / 70.0


def pct(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, int(round(p / 100.0 * (len(v) - 1))))]


def one(name, d3d):
    folder = bench.layout("bench_latency_" + name)
    posts = ["2000:%x:41:1e0001" % WM_KEYDOWN, "25:%x:41:c01e0001" % WM_KEYUP]
    for _ in range(PRESSES - 1):
        posts += ["45:%x:41:1e0001" % WM_KEYDOWN, "25:%x:41:c01e0001" % WM_KEYUP]
    env = {"ZDRX_PRESENTLIST": "presents.txt", "ZDRX_EXIT": str(int(2 + PRESSES * 0.07 + 3))}
    r = bench.run(folder, env=env, timeout=90, posts=posts, d3d=d3d)
    if r.rc != 0:
        print("%s: run failed (rc %s)" % (name, r.rc))
        return 1
    ps, ks = presents(r)
    makes = [int(re.search(r"frame=(\d+)", v).group(1)) for v in r.rep_all("key") if v.startswith("1e ")]
    downs = [k for k in ks if k[1] == 0x1E]
    handler, picture = [], []
    for (t_key, _), frame in zip(downs, makes):
        before = [p for p in ps if p[0] <= t_key]
        if before:
            # The picture of stand-in frame F has whole-frame number F + 1; the frame in progress
            # when the key came is at least the newest one presented then.
            drawing = before[-1][2]
            handler.append(max(0, frame - drawing))
        after = [p[0] for p in ps if p[2] >= frame + 2 and p[0] >= t_key]
        if after:
            picture.append((after[0] - t_key) / 1000.0 / FRAME_MS)
    if not picture:
        print("%s: no key reached a picture" % name)
        return 1
    print("%-8s %d presses: to the game's handler p50 %d, p99 %d, max %d frames; to the picture p50 %.1f, "
          "p99 %.1f, max %.1f frames (goal: handler same or next frame, picture within 2)"
          % (name, len(picture), pct(handler, 50), pct(handler, 99), max(handler), pct(picture, 50),
             pct(picture, 99), max(picture)))
    return 0


def main():
    return max(one("Direct3D", True), one("GDI", False))


if __name__ == "__main__":
    sys.exit(main())
