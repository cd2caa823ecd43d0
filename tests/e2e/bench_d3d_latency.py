"""Timed runs (not a test) of key latency on the stand-in under Wine, with the Direct3D presenter
and with GDI, each with the frame delay on (ritardo_frame=1) and off (0): 200 key presses posted
to the window from another process, each measured to the game's IRQ 1 handler seeing its make
code and to the first present whose picture shows the game's answer (the stand-in lights the
key's cell in its band in the next frame it draws), in frames at 70 Hz: p50, p99 and maximum;
and the pictures' pacing over the run: the interval between presents (p99), the whole-frame
pictures that never reached the window, the frames the delay logged as late. Prints the
figures; fails only if a run itself does not work."""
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


def one(name, d3d, delay):
    folder = bench.layout("bench_latency_%s_%d" % (name, delay), ini="[zndrx]\nritardo_frame=%d\n" % delay)
    name = "%s, delay %s" % (name, "on" if delay else "off")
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
    print("%-19s %d presses: to the game's handler p50 %d, p99 %d, max %d frames; to the picture p50 %.2f, "
          "p99 %.2f, max %.2f frames (goal with the delay: p50 <= 0.8, p99 <= 1.3)"
          % (name, len(picture), pct(handler, 50), pct(handler, 99), max(handler), pct(picture, 50),
             pct(picture, 99), max(picture)))
    # From the first second on: the presents' spacing and the whole-frame pictures none showed.
    win = [p for p in ps if p[0] >= ps[0][0] + 1000000]
    iv = [(b[0] - a[0]) / 1000.0 for a, b in zip(win, win[1:])]
    shown = {p[2] for p in win}
    unshown = sum(1 for w in range(min(shown), max(shown) + 1) if w not in shown)
    late = len(re.findall(r"frame delay: a frame missed", r.log))
    print("%-19s presents %d, interval p50 %.2f ms, p99 %.2f ms, max %.2f ms; pictures %d, unshown %d; "
          "late frames logged %d" % ("", len(win), pct(iv, 50), pct(iv, 99), max(iv), max(shown) - min(shown) + 1,
                                      unshown, late))
    return 0


def main():
    return max(one(n, d3d, delay) for n, d3d in (("Direct3D", True), ("GDI", False)) for delay in (1, 0))


if __name__ == "__main__":
    sys.exit(main())
