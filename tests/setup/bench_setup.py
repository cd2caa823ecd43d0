#!/usr/bin/env python3
"""Benchmark of the setup: a 650 MB cue/bin image of the fixture disc with 60 minutes of audio
in 12 raw tracks, installed by setup_from_image (native, optimised) and, on the same files in
the same run, extracted by bchunk (tracks to WAV files) plus isoinfo -x (each root file of the
data track). Prints both times, their ratio, and the audio conversion in seconds of audio per
second (the conversion alone: the setup without the extraction).

  bench_setup.py SETUP_BENCH IMPLODE STANDIN WORK"""
import os
import random
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_cd  # noqa: E402

bench, tool, standin, work = sys.argv[1:5]
MINUTES, TRACKS = 60, 12


def timed(cmd, **kw):
    t0 = time.monotonic()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, **kw)
    return time.monotonic() - t0


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
cd = make_cd.GameCd(os.path.join(work, "parts"), standin, tool)
rnd = random.Random(3)
block = bytes(rnd.getrandbits(8) for _ in range(2352 * 75))  # one second of noise
per_track = MINUTES * 60 // TRACKS
tracks = [block * per_track for _ in range(TRACKS)]
img, _ = cd.image("cue1", os.path.join(work, "img"), tracks=tracks)
binf = os.path.join(work, "img", "ZANDORAX.BIN")
size = os.path.getsize(binf)
audio_seconds = sum(len(t) for t in tracks) / 176400
extract = "1"

# warm the page cache once for both sides
subprocess.run(["cat", binf], check=True, stdout=subprocess.DEVNULL)

ours = timed([bench, img, os.path.join(work, "ours"), extract])
conv = timed([bench, img, os.path.join(work, "conv"), "0"])

ref = os.path.join(work, "ref")
os.makedirs(ref)
t0 = time.monotonic()
subprocess.run(["bchunk", "-w", binf, img, os.path.join(ref, "t")], check=True, stdout=subprocess.DEVNULL)
iso = [f for f in os.listdir(ref) if f.endswith(".iso")][0]
names = ["IMAGE.DAT;1", "ZANDORAX.1;1", "README.TXT;1", "INSTALL.BAT;1", "SETUP.EXE;1"]
for n in names:
    with open(os.path.join(ref, n.split(";")[0]), "wb") as f:
        subprocess.run(["isoinfo", "-i", os.path.join(ref, iso), "-x", "/" + n], check=True, stdout=f)
theirs = time.monotonic() - t0

print("image: %.0f MB, %d minutes of audio in %d tracks" % (size / 1e6, MINUTES, TRACKS))
print("setup_from_image: %.2f s; bchunk + isoinfo -x: %.2f s; ratio %.2f (goal <= 1.0)" % (ours, theirs, ours / theirs))
print("audio conversion: %.0f seconds of audio per second (%.2f s for %d s of audio)" % (
    audio_seconds / conv, conv, audio_seconds))
shutil.rmtree(work, ignore_errors=True)
