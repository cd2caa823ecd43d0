"""Timed runs (not tests): the audio thread while the stand-in plays its sound script (CD music
from two track files, 23 effects, pauses and stops), once with the bench's ALSA file device,
which the loader plays through the audio session in 10 ms blocks, and once without a device,
where the wave output's 20 ms clock keeps the time. The loader measures itself (ZDRX_AUDIOSTAT):
its CPU time a block, and the way from each snd_play call to the effect's first sample. Prints
the figures; fails only if the run itself does not work.

The way to a device that plays in real time is the hand-over plus what is queued ahead of it:
(1) from the call until the block carrying the effect's first sample is handed to the session
(the thread writes at the session's events, every period); (2) the stream queued ahead of that
block in the session then. With a 10 ms period and at most 1.5 periods queued ahead, (1) + (2)
is at most 25 ms plus the thread's wake-up. Under Wine the session's events come from Wine's
own timer, one period every 10 ms (two at a time every 20 ms with this device), so (1) runs up
to 20 ms here; what the ALSA file device itself holds beyond the session is not counted (a real
device's driver adds its own).

With --minutes N the device run lasts N minutes (the script plays in its first seconds, then the
stream goes on, silent): the underruns the loader counted (the thread came back later than its
queue could last, so a device playing in real time ran dry), how late the thread's wakes came
after the device's period, the changes of the slack (one period more queued after a late wake)
and the dumped first 120 s against the device file, where a silence the device put in between
two blocks would show."""
import argparse
import os
import re
import sys
import unittest

import bench
import test_sound

SESSION = (r"CDDA: (\d+) effects, snd_play to the block handed to the audio session p50 ([\d.]+) ms, p99 ([\d.]+) ms, "
           r"max ([\d.]+) ms; with the stream queued ahead of it in the session p50 ([\d.]+) ms, p99 ([\d.]+) ms, "
           r"max ([\d.]+) ms; with the stream ahead of it by the device's position p50 ([\d.]+) ms, p99 ([\d.]+) ms, "
           r"max ([\d.]+) ms; (\d+) underruns")
CLOCK = r"CDDA: (\d+) effects, snd_play to the block handed to the 20 ms clock p50 ([\d.]+) ms, p99 ([\d.]+) ms, max ([\d.]+) ms"
WAKES = (r"audio: (\d+) wakes of the audio thread, late after the device's period p50 ([\d.]+) ms, p99 ([\d.]+) ms, "
         r"max ([\d.]+) ms; (\d+) later than half a period")
CPU = r"CDDA: audio thread ([\d.]+) us CPU, ([\d.]+) us busy a block over (\d+) blocks \([\d.]+ % of a core at (\d+) blocks"


def run(name, device, seconds=14):
    folder = bench.layout(name, ini=test_sound.SETTINGS)
    audio = os.path.join(folder, "audio")
    for n, synth in (("track02.wav", "sine 440"), ("track03.wav", "square 660")):
        test_sound.sox(os.path.join(audio, n), 150 * 588, synth)
    with open(os.path.join(audio, "disc.txt"), "w", newline="\n") as f:
        f.write("data 1000\ntrack 2 track02.wav\ntrack 3 track03.wav\n")
    env = {"ZDRX_AUDIOSTAT": "1", "ZDRX_CDDUMP": bench.windows_path(folder) + "dump.wav"}
    raw = os.path.join(folder, "alsa.raw")
    if device:
        env["ZNDRX_ALSA_OUT"] = raw
    r = bench.run(folder, ["sound", "seconds=%d" % seconds], env=env, timeout=seconds + 60)
    cpu = [(float(a), float(b), int(n), int(k)) for a, b, n, k in re.findall(CPU, r.log)]
    if not cpu:
        print("%s: no figures in the log\n%s" % (name, r.log))
        return 1
    blocks = sum(n for _, _, n, _ in cpu)
    us = sum(a * n for a, _, n, _ in cpu) / blocks
    busy = sum(b * n for _, b, n, _ in cpu) / blocks
    per_second = cpu[-1][3]
    print("audio thread, %s, %d s: %.1f us CPU (%.1f us busy) a block over %d blocks = %.2f %% of a core at %d "
          "blocks a second (goal <= 2 %%)" % ("ALSA file device, audio session" if device else "no device, 20 ms clock",
                                            seconds, us, busy, blocks, us * per_second / 1e4, per_second))
    ses = re.findall(SESSION, r.log)
    if ses:
        n, h50, h99, hmx, q50, q99, qmx, d50, d99, dmx, under = ses[-1]
        print("  %s effects: snd_play to the block carrying the first sample handed to the session p50 %s ms, "
              "p99 %s ms, max %s ms" % (n, h50, h99, hmx))
        print("  plus the stream queued ahead of it in the session (the accounting of a real-time device): p50 %s ms, "
              "p99 %s ms, max %s ms (goal p99 <= 30 ms)" % (q50, q99, qmx))
        print("  plus the stream ahead of it by the device's position instead: p50 %s ms, p99 %s ms, max %s ms"
              % (d50, d99, dmx))
    if device:
        lines = [l for l in r.log_lines() if l.startswith("audio: underrun ")]
        counted = max(([int(ses[-1][10])] if ses else []) + [int(l.split()[2].rstrip(":")) for l in lines] + [0])
        print("  underruns the loader counted: %d%s" % (counted, "".join("\n    " + l for l in lines[:5])))
        wakes = re.findall(WAKES, r.log)
        if wakes:
            print("  %s wakes of the audio thread, late after the device's period p50 %s ms, p99 %s ms, max %s ms; "
                  "%s later than half a period" % wakes[-1])
        slack = [l for l in r.log_lines() if l.startswith("audio: the audio thread ")]
        print("  one period more queued after late wakes: %d changes%s"
              % (len(slack), "".join("\n    " + l for l in slack[:6])))
        check_device(raw, r.read("dump.wav", binary=True) or b"", r.log)
    clock = re.findall(CLOCK, r.log)
    if clock:
        n, h50, h99, hmx = (float(x) for x in clock[-1])
        print("  on the 20 ms clock, %d effects: snd_play to the block carrying the first sample handed over "
              "p50 %.1f ms, p99 %.1f ms, max %.1f ms" % (n, h50, h99, hmx))
    return 0 if r.rep("sound") == "done" else 1


def check_device(raw, dump, log):
    """The dumped blocks against the device file: the silences the device put in between two."""
    m = re.search(r"blocks of (\d+) frames", log)
    size = 4 * int(m.group(1)) if m else test_sound.BLOCK
    with open(raw, "rb") as f:
        device = f.read()
    t = unittest.TestCase()
    try:
        found, gaps = test_sound.device_gaps(t, device, dump[44:], 10 * 44100 * 4, size)
    except AssertionError as e:
        print("  device file: %s" % e)
        return
    print("  device file: %d of the %d dumped blocks (%.1f s) in order, %d silences of more than a block "
          "between two of them%s" % (found, len(dump[44:]) // size, len(dump[44:]) / 4 / 44100.0, len(gaps),
                                     ": %s" % gaps[:5] if gaps else ""))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--minutes", type=float, default=0)
    a = ap.parse_args()
    if a.minutes:
        return run("bench_audio_long", True, int(a.minutes * 60))
    return run("bench_audio_device", True) | run("bench_audio_nodevice", False)


if __name__ == "__main__":
    sys.exit(main())
