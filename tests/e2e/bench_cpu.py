"""Timed run (not a test): the CPU share of the loader process while the stand-in runs its
idle loop (100 Hz timer ticks, 70 frames a second drawn by GDI), over 10 seconds of wall time,
with the frame delay on (ritardo_frame=1, the default) and off. Prints the figures; fails only if
a run itself does not work."""
import os
import subprocess
import sys
import time

import bench


def one(delay):
    folder = bench.layout("bench_cpu_%d" % delay, ini="[zndrx]\nritardo_frame=%d\n" % delay)
    print("frame delay %s:" % ("on" if delay else "off"))
    cmd = [bench.WINE_RUN, os.path.join(folder, "zndrx.exe"), "seconds=10"]
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         env=bench.wine_env({"ZDRX_GDI": "1"}))  # llvmpipe's Direct3D would be the measure
    # Each thread's share over the frame loop, from the third to the ninth second.
    time.sleep(3.0)
    a, ta = bench.thread_cpu(folder), time.monotonic()
    time.sleep(6.0)
    b, tb = bench.thread_cpu(folder), time.monotonic()
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.monotonic() - t0
    cpu = ru.ru_utime + ru.ru_stime
    r = bench.Run(folder, os.waitstatus_to_exitcode(status), False, "", wall)
    ticks, ms = int(r.rep("ticks", 0)), int(r.rep("elapsed_ms", 1))
    print("loader process: %.2f s CPU in %.2f s wall = %.1f %% of one core "
          "(user %.2f s, system %.2f s); game ticks %.1f/s, frames %s"
          % (cpu, wall, 100.0 * cpu / wall, ru.ru_utime, ru.ru_stime, ticks * 1000.0 / ms, r.rep("frames")))
    share = {n.split(" ", 1)[1]: 100.0 * (b[n] - a.get(n, 0)) / 1e9 / (tb - ta) for n in b}
    if share:
        print("threads over the frame loop: " + ", ".join("%s %.2f %%" % (n, share[n]) for n in sorted(share)) +
              "; game + timer %.2f %% of one core" % (share.get("game", 0) + share.get("timer", 0)))
    return 0 if r.rc == 0 else 1


def main():
    return max(one(1), one(0))


if __name__ == "__main__":
    sys.exit(main())
