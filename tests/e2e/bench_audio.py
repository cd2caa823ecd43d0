"""Timed run (not a test): the audio thread while the stand-in plays its sound script (CD music
from two track files, 23 effects, pauses and stops), once with the bench's ALSA file device and
once without a device. The loader measures itself (ZDRX_AUDIOSTAT): its CPU time a 20 ms block,
and the way from each snd_play call to the effect's first sample. Prints the figures; fails only
if the run itself does not work.

The file device takes samples about 2.7 times faster than real time, so the thread fills blocks
faster than it would at a real device: the CPU figure is per block and scaled to the 50 blocks a
second of real time. For the same reason that device hands blocks back every 7 ms or so, its
queue is nearly empty and its play position runs ahead: its latency figures are printed as
measured, but they are not a real-time device's.

The latency at a device that plays in real time is put together from two parts that can be
measured as they are. (1) From the call until the block carrying the effect's first sample is
handed over: without a device the thread hands a block to its own clock every 20 ms of real
time, as a real-time device hands one back every 20 ms, so the no-device run measures this part.
(2) The blocks queued ahead of it: a block is refilled when the device hands it back, so the
other three are queued, 3 x 20 ms = 60 ms, less what the device has already played of the first
of them. Latency = (1) + 60 ms at most; with four 20 ms blocks the worst case is 20 + 60 = 80 ms
plus the thread's wake-up and the refill itself."""
import os
import re
import sys

import bench
import test_sound


def run(name, device):
    folder = bench.layout(name, ini=test_sound.SETTINGS)
    audio = os.path.join(folder, "audio")
    for n, synth in (("track02.wav", "sine 440"), ("track03.wav", "square 660")):
        test_sound.sox(os.path.join(audio, n), 150 * 588, synth)
    with open(os.path.join(audio, "disc.txt"), "w", newline="\n") as f:
        f.write("data 1000\ntrack 2 track02.wav\ntrack 3 track03.wav\n")
    env = {"ZDRX_AUDIOSTAT": "1"}
    if device:
        env["ZNDRX_ALSA_OUT"] = os.path.join(folder, "alsa.raw")
    r = bench.run(folder, ["sound", "seconds=14"], env=env, timeout=80)
    cpu = [(float(a), float(b), int(n)) for a, b, n in
           re.findall(r"CDDA: audio thread ([\d.]+) us CPU, ([\d.]+) us busy a block over (\d+) blocks", r.log)]
    dev = re.findall(r"CDDA: (\d+) effects, snd_play to the block handed to waveOutWrite p50 ([\d.]+) ms, "
                     r"p99 ([\d.]+) ms, max ([\d.]+) ms; with the blocks queued ahead of it \(at most (\d+)\) at 20 ms "
                     r"each p50 ([\d.]+) ms, p99 ([\d.]+) ms, max ([\d.]+) ms; with the stream ahead of it by the "
                     r"device's position p50 ([\d.]+) ms, p99 ([\d.]+) ms, max ([\d.]+) ms", r.log)
    clock = re.findall(r"CDDA: (\d+) effects, snd_play to the block handed to the 20 ms clock p50 ([\d.]+) ms, "
                       r"p99 ([\d.]+) ms, max ([\d.]+) ms", r.log)
    if not cpu:
        print("%s: no figures in the log\n%s" % (name, r.log))
        return 1
    blocks = sum(n for _, _, n in cpu)
    us = sum(a * n for a, _, n in cpu) / blocks
    busy = sum(b * n for _, b, n in cpu) / blocks
    print("audio thread, %s: %.1f us CPU (%.1f us busy) a 20 ms block over %d blocks = %.2f %% of a core "
          "at 50 blocks a second (goal <= 2 %%)" % ("ALSA file device" if device else "no device", us, busy, blocks,
                                                    us * 50 / 1e4))
    if dev:
        n, h50, h99, hmx, most, q50, q99, qmx, d50, d99, dmx = dev[-1]
        print("  at this file device, %s effects: snd_play to the block carrying the first sample handed to "
              "waveOutWrite p50 %s ms, p99 %s ms, max %s ms; plus the blocks queued ahead of it then (at most %s) at "
              "20 ms each p50 %s ms, p99 %s ms, max %s ms; plus the stream ahead of it by the device's own position "
              "p50 %s ms, p99 %s ms, max %s ms" % (n, h50, h99, hmx, most, q50, q99, qmx, d50, d99, dmx))
    if clock:
        n, h50, h99, hmx = (float(x) for x in clock[-1])
        print("  on the 20 ms clock, %d effects: snd_play to the block carrying the first sample handed over "
              "p50 %.1f ms, p99 %.1f ms, max %.1f ms" % (n, h50, h99, hmx))
        print("  at a real-time device (that + the three 20 ms blocks queued ahead): p50 %.1f ms, p99 %.1f ms, "
              "max %.1f ms (goal p99 <= 80 ms; bound of four 20 ms blocks: 20 + 3 x 20 = 80 ms plus the wake-up)"
              % (h50 + 60, h99 + 60, hmx + 60))
    return 0 if r.rep("sound") == "done" else 1


def main():
    return run("bench_audio_device", True) | run("bench_audio_nodevice", False)


if __name__ == "__main__":
    sys.exit(main())
