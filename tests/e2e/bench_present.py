"""Timed runs (not a test) of the picture path on the stand-in under Wine, at timer rates of
18.2, 100 and 120 Hz: the intervals between presents (p50, p99, max), the pictures the game
completed that never reached the window, key press to the first picture that can show it
(100 Hz run), and over the frame loop (from the third second) the CPU share of the UI thread,
of the game and timer threads and of all others, with the mean GDI present time at 960x720. Prints the figures; fails only if a run itself does not work."""
import re
import sys

import bench
from test_window import presents

RATES = [("18.2", ["timer18"]), ("100", []), ("120", ["timer120"])]
KEY_FRAMES = list(range(140, 700, 23))


def pct(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, int(round(p / 100.0 * (len(v) - 1))))]


def one(rate, words):
    folder = bench.layout("bench_present_" + rate)
    env = {"ZDRX_PRESENTLIST": "presents.txt", "ZDRX_EXIT": "11"}
    if rate == "100":
        env["ZDRX_AUTOVK"] = ",".join("%d:41" % f for f in KEY_FRAMES)
    r = bench.run(folder, words, env=env, timeout=60)
    if r.rc != 0:
        print("%s Hz: run failed (rc %s)" % (rate, r.rc))
        return 1
    ps, ks = presents(r)
    t0 = ps[0][0]
    win = [p for p in ps if t0 + 1000000 <= p[0] <= t0 + 11000000]
    iv = [(b[0] - a[0]) / 1000.0 for a, b in zip(win, win[1:])]
    shown = {p[2] for p in win}
    lo, hi = min(shown), max(shown)
    unshown = sum(1 for w in range(lo, hi + 1) if w not in shown)
    print("%5s Hz: presents %d, interval p50 %.2f ms, p99 %.2f ms, max %.2f ms; pictures %d, unshown %d"
          % (rate, len(win), pct(iv, 50), pct(iv, 99), max(iv), hi - lo + 1, unshown))
    m = re.search(r"cpu: .*", r.log)
    if m:
        print("         %s" % m.group(0))
    if ks:
        # The stand-in records the frame in which its handler got each make code; the picture of
        # the next frame is the first that can show it (whole-frame number = frame + 2).
        makes = [int(re.search(r"frame=(\d+)", v).group(1)) for v in r.rep_all("key") if v.startswith("1e ")]
        lat = []
        for (t_key, _), frame in zip([k for k in ks if k[1] == 0x1E], makes):
            after = [p[0] for p in ps if p[2] >= frame + 2 and p[0] >= t_key]
            if after:
                lat.append((after[0] - t_key) / 1000.0)
        if lat:
            print("         key to picture: %d presses, p50 %.1f ms, p99 %.1f ms, max %.1f ms (2 frames = 28.6 ms)"
                  % (len(lat), pct(lat, 50), pct(lat, 99), max(lat)))
    return 0


def main():
    return max(one(rate, words) for rate, words in RATES)


if __name__ == "__main__":
    sys.exit(main())
