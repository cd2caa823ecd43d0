"""Timed runs (not a test) of the picture path on the stand-in under Wine, at timer rates of
18.2, 100 and 120 Hz: the intervals between presents (p50, p99, max), the pictures the game
completed that never reached the window, key press to the first picture that can show it
(100 Hz run), and over the frame loop (from the third second) the CPU share of the UI thread,
of the game and timer threads and of all others, with the mean GDI present time at 960x720. Prints the figures; fails only if a run itself does not work."""
import random
import re
import sys
import threading
import time

import bench
from test_window import presents

RATES = [("18.2", ["timer18"]), ("100", []), ("120", ["timer120"])]


def key_posts():
    """The key presses of the 100 Hz run, posted from another process as a player's keys arrive:
    at times that fall anywhere in a frame (a press timed by the loader's own frame clock would
    always come just after the game has read its keys, the worst case every time)."""
    rnd = random.Random(70)
    posts = ["2500:100:41:1e0001", "40:101:41:c01e0001"]
    for _ in range(24):
        posts += ["%d:100:41:1e0001" % rnd.randint(280, 340), "40:101:41:c01e0001"]
    return posts


def pct(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, int(round(p / 100.0 * (len(v) - 1))))]


def one(rate, words):
    folder = bench.layout("bench_present_" + rate)
    env = {"ZDRX_PRESENTLIST": "presents.txt", "ZDRX_EXIT": "11"}
    # Each named thread's CPU time, exactly, from the scheduler, over six seconds of the frame loop.
    samples = []
    timers = [threading.Timer(t, lambda: samples.append((time.monotonic(), bench.thread_cpu(folder)))) for t in (4.0, 10.0)]
    for t in timers:
        t.start()
    r = bench.run(folder, words, env=env, timeout=60, posts=key_posts() if rate == "100" else None)
    for t in timers:
        t.cancel()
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
    # From the retrace to the picture in the window, for the pictures the game completed at that
    # retrace (published in the tick they are presented in): what the loader adds to the game's
    # own timing.
    # (Whole-frame pictures only: the game's blit waits for the retrace and completes it there.)
    after_rt, to_start, took, prev_whole = [], [], [], None
    for line in (r.read("game", "presents.txt") or "").splitlines():
        f = line.split()
        if not f or f[0] != "p" or len(f) < 8:
            continue
        us, whole, tick, now, rt, dur = int(f[1]), int(f[3]), int(f[4]), int(f[5]), int(f[6]), int(f[7])
        if prev_whole is not None and whole != prev_whole and tick == now and 0 <= us - rt < 14300:
            after_rt.append((us - rt) / 1000.0)
            to_start.append((us - dur - rt) / 1000.0)
            took.append(dur / 1000.0)
        prev_whole = whole
    if after_rt:
        print("         retrace to picture in the window: p50 %.2f ms, p99 %.2f ms, max %.2f ms "
              "(to the present's start p50 %.2f, p99 %.2f; the present p50 %.2f, p99 %.2f)"
              % (pct(after_rt, 50), pct(after_rt, 99), max(after_rt), pct(to_start, 50), pct(to_start, 99),
                 pct(took, 50), pct(took, 99)))
    m = re.search(r"cpu: .*", r.log)
    if m:
        print("         %s" % m.group(0))
    if len(samples) == 2 and samples[1][1]:
        (ta, a), (tb, b) = samples
        share = {n.split(" ", 1)[1]: 100.0 * (b[n] - a.get(n, 0)) / 1e9 / (tb - ta) for n in b}
        print("         threads (scheduler's accounting): " + ", ".join("%s %.2f %%" % (n, share[n]) for n in sorted(share)) +
              "; game + timer %.2f %%" % (share.get("game", 0) + share.get("timer", 0)))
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
