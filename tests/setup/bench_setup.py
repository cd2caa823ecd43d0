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
# a data track of about 15 MB (a film file beside the installer's), so the image is 650 MB
iso = make_cd.make_iso(os.path.join(work, "big"), cd.archive, cd.index,
                       extra={"INTRO.FLI": bytes(rnd.getrandbits(8) for _ in range(1 << 20)) * 14})
img, _ = cd.image("cue1", os.path.join(work, "img"), iso=iso, tracks=tracks)
binf = os.path.join(work, "img", "ZANDORAX.BIN")
size = os.path.getsize(binf)
audio_seconds = sum(len(t) for t in tracks) / 176400
extract = "1"

# warm the page cache once for both sides
subprocess.run(["cat", binf], check=True, stdout=subprocess.DEVNULL)

names = ["IMAGE.DAT;1", "ZANDORAX.1;1", "README.TXT;1", "INSTALL.BAT;1", "SETUP.EXE;1", "INTRO.FLI;1"]


def reference(n):
    """bchunk (data track to an ISO file, audio tracks to WAV files) and isoinfo -x for each root file."""
    ref = os.path.join(work, "ref%d" % n)
    os.makedirs(ref)
    t0 = time.monotonic()
    subprocess.run(["bchunk", "-w", binf, img, os.path.join(ref, "t")], check=True, stdout=subprocess.DEVNULL)
    iso = [f for f in os.listdir(ref) if f.endswith(".iso")][0]
    for name in names:
        with open(os.path.join(ref, name.split(";")[0]), "wb") as f:
            subprocess.run(["isoinfo", "-i", os.path.join(ref, iso), "-x", "/" + name], check=True, stdout=f)
    t = time.monotonic() - t0
    shutil.rmtree(ref)
    return t


def ours(n, extract):
    out = os.path.join(work, "ours%d" % n)
    t = timed([bench, img, out, extract])
    shutil.rmtree(out)
    return t


# three rounds, each side in turn; the median of each
runs = [(ours(i, extract), reference(i)) for i in range(3)]
mine = sorted(r[0] for r in runs)[1]
theirs = sorted(r[1] for r in runs)[1]
conv = sorted(ours(10 + i, "0") for i in range(3))[1]
print("image: %.0f MB, %d minutes of audio in %d tracks" % (size / 1e6, MINUTES, TRACKS))
print("setup_from_image: %.2f s; bchunk + isoinfo -x: %.2f s; ratio %.2f (goal <= 1.0)" % (mine, theirs, mine / theirs))
print("audio conversion: %.0f seconds of audio per second (%.2f s for %d s of audio)" % (
    audio_seconds / conv, conv, audio_seconds))
shutil.rmtree(work, ignore_errors=True)
