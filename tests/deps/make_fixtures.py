#!/usr/bin/env python3
"""Makes the fixtures of the dependency tests in one folder (argument 1), with 7-Zip itself:

  lzma2.7z   two files, LZMA2 (7z's default)
  ppmd.7z    the same two files, PPMd
  bcj2.7z    the same two files, LZMA with the BCJ2 filter
  files/     the two files: a.txt (text) and b.bin (65,536 pseudo-random bytes)

Rebuilt from scratch on every run; nothing here is committed."""
import os
import random
import shutil
import subprocess
import sys

OUT = os.path.abspath(sys.argv[1])
shutil.rmtree(OUT, ignore_errors=True)
os.makedirs(os.path.join(OUT, "files"))
with open(os.path.join(OUT, "files", "a.txt"), "w") as f:
    f.write("the quick brown fox jumps over the lazy dog\n" * 200)
rnd = random.Random(7)
with open(os.path.join(OUT, "files", "b.bin"), "wb") as f:
    f.write(bytes(rnd.randrange(256) for _ in range(65536)))
for name, method in (("lzma2", ["-m0=LZMA2"]), ("ppmd", ["-m0=PPMd"]), ("bcj2", ["-m0=LZMA", "-mf=BCJ2"])):
    subprocess.run(["7z", "a", "-t7z", "-bd", *method, os.path.join(OUT, name + ".7z"), "a.txt", "b.bin"],
                   cwd=os.path.join(OUT, "files"), check=True, stdout=subprocess.DEVNULL)
