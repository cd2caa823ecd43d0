"""Timed run (not a test): the audio thread while the stand-in plays its sound script (CD music
from two track files, 23 effects, pauses and stops), once with the bench's ALSA file device and
once without a device. The loader measures itself (ZDRX_AUDIOSTAT): its CPU time a 20 ms block,
and how long after each snd_play call the device reached the effect's first sample. Prints the
figures; fails only if the run itself does not work.

The file device takes samples about 2.7 times faster than real time, so the thread fills blocks
faster than it would at a real device: the CPU figure is per block and scaled to the 50 blocks a
second of real time; the latency is counted in samples of the stream (the device's play position
at the call against the effect's first sample), which is what a real-time device would take to
reach it."""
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
    lat = re.findall(r"CDDA: (\d+) effects, first sample at the device after p50 ([\d.]+) ms, p99 ([\d.]+) ms, "
                     r"max ([\d.]+) ms; in a block handed over after p50 ([\d.]+) ms, p99 ([\d.]+) ms, max ([\d.]+) ms",
                     r.log)
    if not cpu:
        print("%s: no figures in the log\n%s" % (name, r.log))
        return 1
    blocks = sum(n for _, _, n in cpu)
    us = sum(a * n for a, _, n in cpu) / blocks
    busy = sum(b * n for _, b, n in cpu) / blocks
    print("audio thread, %s: %.1f us CPU (%.1f us busy) a 20 ms block over %d blocks = %.2f %% of a core "
          "at 50 blocks a second (goal <= 2 %%)" % ("ALSA file device" if device else "no device", us, busy, blocks,
                                                    us * 50 / 1e4))
    if lat:
        n, p50, p99, mx, h50, h99, hmx = lat[-1]
        if device:
            print("  snd_play to its first sample at the device: %s effects, p50 %s ms, p99 %s ms, max %s ms "
                  "(goal p99 <= 80 ms)" % (n, p50, p99, mx))
        print("  snd_play to the block holding its first sample, handed %s: p50 %s ms, p99 %s ms, max %s ms"
              % ("to the device" if device else "to the 20 ms clock", h50, h99, hmx))
    return 0 if r.rep("sound") == "done" else 1


def main():
    return run("bench_audio_device", True) | run("bench_audio_nodevice", False)


if __name__ == "__main__":
    sys.exit(main())
