"""Timed runs (not a test): save states of the stand-in in play (the word `play`), five saves and
five loads, each in its own run (ZDRX_SAVESTATE at frame 107, ZDRX_LOADSTATE at frame 50). Prints
the time each took on the game thread as the loader logs it (goals: a save 2 ms or less, a load 5 ms
or less), the time the worker took to pack and write, and the state's size in memory and on disk.
Fails only if the runs themselves do not work."""
import re
import statistics
import sys

import test_state


def figures(name, values, unit):
    return "%s min %.2f, median %.2f, max %.2f %s" % (name, min(values), statistics.median(values), max(values),
                                                      unit)


def main():
    saves, writes, loads, kb, disk = [], [], [], [], []
    for i in range(5):
        a = test_state.state_run("bench_state_save", env={"ZDRX_SAVESTATE": "107:1"}, seconds=3)
        m = re.search(r"taken at frame 107 \((\d+) KB, ([\d.]+) ms on the game thread", a.log)
        w = re.search(r"saved, frame 107 \((\d+) bytes on disk, ([\d.]+) ms on the worker", a.log)
        if not m or not w:
            print("run %d: no state saved" % i)
            return 1
        kb.append(int(m.group(1)))
        saves.append(float(m.group(2)))
        disk.append(int(w.group(1)))
        writes.append(float(w.group(2)))
        for _ in range(3):  # a run whose memory lies elsewhere refuses the state: made again
            b = test_state.state_run("bench_state_load", env={"ZDRX_LOADSTATE": "50:1"}, seconds=2,
                                     slot_from=a.path("saves", "slot1.state"))
            m = re.search(r"loaded, frame 107 \(([\d.]+) ms on the game thread", b.log)
            if m:
                loads.append(float(m.group(1)))
                break
    print(figures("save on the game thread:", saves, "ms"))
    print(figures("pack and write on the worker:", writes, "ms"))
    print(figures("load on the game thread:", loads, "ms") if loads else "no state loaded")
    print("state: %d KB in memory, %d to %d bytes on disk" % (max(kb), min(disk), max(disk)))
    return 0 if len(loads) == 5 else 1


if __name__ == "__main__":
    sys.exit(main())
