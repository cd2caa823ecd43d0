#!/usr/bin/env python3
"""Makes DCL streams with StormLib (Debian's libstorm, through ctypes) in one folder (argument 1):

  <kind>-<mode>-<dict>.bin   the data: text or binary, 20,000 bytes
  <kind>-<mode>-<dict>.imp   StormLib's implode of it, mode binary or ascii, dictionary 1024,
                             2048 or 4096 bytes
  scomp-<size>.bin/.imp      SCompImplode of 1,024, 2,048 and 32,768 bytes (it picks the
                             dictionary by the size)

For the builds that cannot link StormLib (win32). Rebuilt on every run; nothing is committed."""
import ctypes
import ctypes.util
import os
import random
import shutil
import sys

OUT = os.path.abspath(sys.argv[1])
shutil.rmtree(OUT, ignore_errors=True)
os.makedirs(OUT)
storm = ctypes.CDLL(ctypes.util.find_library("storm") or "libstorm.so")

READ = ctypes.CFUNCTYPE(ctypes.c_uint, ctypes.POINTER(ctypes.c_char), ctypes.POINTER(ctypes.c_uint), ctypes.c_void_p)
WRITE = ctypes.CFUNCTYPE(None, ctypes.POINTER(ctypes.c_char), ctypes.POINTER(ctypes.c_uint), ctypes.c_void_p)
storm.implode.argtypes = [READ, WRITE, ctypes.c_char_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint),
                          ctypes.POINTER(ctypes.c_uint)]


def implode(data, mode, dict_size):
    pos = [0]
    out = bytearray()

    def rd(buf, size, _):
        n = min(size[0], len(data) - pos[0])
        ctypes.memmove(buf, data[pos[0]:pos[0] + n], n)
        pos[0] += n
        return n

    def wr(buf, size, _):
        out.extend(ctypes.string_at(buf, size[0]))

    work = ctypes.create_string_buffer(36312)
    storm.implode(READ(rd), WRITE(wr), work, None, ctypes.byref(ctypes.c_uint(mode)),
                  ctypes.byref(ctypes.c_uint(dict_size)))
    return bytes(out)


def scomp_implode(data):
    out = ctypes.create_string_buffer(len(data) * 2 + 64)
    n = ctypes.c_int(len(out))
    if not storm.SCompImplode(out, ctypes.byref(n), data, len(data)):
        raise SystemExit("SCompImplode failed")
    return out.raw[:n.value]


def save(name, data, stream):
    for ext, b in ((".bin", data), (".imp", stream)):
        with open(os.path.join(OUT, name + ext), "wb") as f:
            f.write(b)


rnd = random.Random(5)
words = [b"the ", b"fighter ", b"Zandorax ", b"round ", b"one\r\n", b"wins ", b"FIGHT! "]
text = b"".join(rnd.choice(words) for _ in range(4000))[:20000]
block = bytes(rnd.randrange(64) for _ in range(3000))
binary = bytearray()
while len(binary) < 20000:
    a = rnd.randrange(1500)
    binary += block[a:a + rnd.randrange(1500)] + bytes(rnd.randrange(256) for _ in range(30))
binary = bytes(binary[:20000])
for kind, data in (("text", text), ("binary", binary)):
    for mode, mname in ((0, "binary"), (1, "ascii")):
        for d in (1024, 2048, 4096):
            save("%s-%s-%d" % (kind, mname, d), data, implode(data, mode, d))
for size in (1024, 2048, 32768):
    save("scomp-%d" % size, binary[:size], scomp_implode(binary[:size]))
