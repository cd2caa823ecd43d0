#!/usr/bin/env python3
"""Benchmark: `zndrx-disc IMAGE --extract 1 OUT` of a 650 MB raw Mode 1 image, timed as a whole
process against bchunk converting the same image in the same run (both from a warm page cache,
best of three, interleaved), with the peak memory of each. Prints the figures; exits 1 only when
a run fails or the two outputs differ.
   bench_extract.py ZNDRX_DISC FOLDER"""
import os
import subprocess
import sys
import time

TOOL, DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
SECTORS = 650 * 1024 * 1024 // 2352
os.makedirs(DIR, exist_ok=True)
image, cue = os.path.join(DIR, "bench650.bin"), os.path.join(DIR, "bench650.cue")

if not os.path.exists(image) or os.path.getsize(image) != SECTORS * 2352:
    sync = b"\x00" + b"\xff" * 10 + b"\x00"
    with open(image, "wb") as f:
        for base in range(0, SECTORS, 1024):
            chunk = bytearray()
            for lba in range(base, min(base + 1024, SECTORS)):
                a = lba + 150
                head = sync + bytes([a // 4500 // 10 * 16 + a // 4500 % 10, 0, 0, 1])
                data = bytes([(lba * 31 + i) & 0xFF for i in range(0, 2048, 64)]) * 64
                chunk += head + data + b"\x00" * 288
            f.write(chunk)
with open(cue, "w") as f:
    f.write('FILE "bench650.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n')

with open(image, "rb") as f:  # warm the page cache
    while f.read(1 << 24):
        pass


def timed(cmd, cwd):
    # GNU time reports the peak resident size of the command alone (a child of this Python
    # process would count the interpreter's memory from before its exec).
    report = os.path.join(DIR, "time.txt")
    t0 = time.monotonic()
    p = subprocess.run(["/usr/bin/time", "-o", report, "-f", "%e %M", *cmd], cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    wall = time.monotonic() - t0
    if p.returncode != 0:
        print("failed:", cmd, p.stderr.decode(errors="replace"))
        sys.exit(1)
    with open(report) as f:
        _, kb = f.read().split()[-2:]
    os.remove(report)
    return wall, int(kb) / 1024.0


ours_out, theirs_base = os.path.join(DIR, "zndrx.iso"), os.path.join(DIR, "bchunk")
ours, theirs = [], []
for _ in range(3):
    for f in (ours_out, theirs_base + "01.iso"):
        if os.path.exists(f):
            os.remove(f)
    ours.append(timed([TOOL, cue, "--extract", "1", ours_out], DIR))
    theirs.append(timed(["bchunk", image, cue, theirs_base], DIR))

same = subprocess.run(["cmp", "-s", ours_out, theirs_base + "01.iso"]).returncode == 0
for f in (ours_out, theirs_base + "01.iso"):
    os.remove(f)
t_ours, t_theirs = min(t for t, _ in ours), min(t for t, _ in theirs)
m_ours, m_theirs = max(m for _, m in ours), max(m for _, m in theirs)
print("extract of a 650 MB raw Mode 1 image (%d sectors), best of 3:" % SECTORS)
print("  zndrx-disc %.3f s, peak memory %.1f MB" % (t_ours, m_ours))
print("  bchunk     %.3f s, peak memory %.1f MB" % (t_theirs, m_theirs))
print("  time ratio zndrx-disc / bchunk: %.2f; outputs identical: %s" % (t_ours / t_theirs, same))
sys.exit(0 if same else 1)
