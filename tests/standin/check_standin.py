#!/usr/bin/env python3
"""Checks the three staged stand-in builds:  check_standin.py STANDIN_DIR WORKDIR

For each build: the exact size and CRC-32 of its profile; a PE image with base
0x100000 and SizeOfImage reaching game address 0x300000; a relocation table of
type-3 entries that, applied with a delta, turns the file into exactly what
NASM produces when the same source is assembled at that other base (so every
absolute address is covered and nothing else is); imports by name only; and at
every hooked or called routine address the routine prologue, not padding.
Prints one line per finding and exits non-zero on any failure."""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen_standin  # noqa: E402
import profiles  # noqa: E402

PROLOGUE = bytes([0x55, 0x89, 0xE5, 0x53, 0x56])  # push ebp; mov ebp,esp; push ebx; push esi
OTHER_BASE = 0x10000000
errors = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        errors.append(what)


def pe(img):
    pe_off = struct.unpack_from("<I", img, 0x3C)[0]
    opt = pe_off + 24
    return dict(sig=img[pe_off:pe_off + 4], nsect=struct.unpack_from("<H", img, pe_off + 6)[0],
                base=struct.unpack_from("<I", img, opt + 28)[0],
                size_img=struct.unpack_from("<I", img, opt + 56)[0],
                dirs=[struct.unpack_from("<II", img, opt + 96 + 8 * i) for i in range(16)])


def relocs(img, rva, size):
    """Offsets (RVAs) of the type-3 entries; other types except padding are errors."""
    out, pos = [], rva
    while pos < rva + size:
        page, bsize = struct.unpack_from("<II", img, pos)
        if bsize == 0:
            break
        for i in range((bsize - 8) // 2):
            e = struct.unpack_from("<H", img, pos + 8 + 2 * i)[0]
            if e >> 12 == 3:
                out.append(page + (e & 0xFFF))
            elif e >> 12 != 0:
                check(False, "relocation of type %d at page 0x%x" % (e >> 12, page))
        pos += bsize
    return out


def imports_by_name(img, rva):
    names, pos = [], rva
    while True:
        ilt, _, _, name, iat = struct.unpack_from("<IIIII", img, pos)
        if name == 0 and iat == 0:
            return names
        p = ilt or iat
        while True:
            entry = struct.unpack_from("<I", img, p)[0]
            if entry == 0:
                break
            if entry & 0x80000000:
                check(False, "import by ordinal")
            names.append(img[entry + 2:img.index(b"\0", entry + 2)].decode())
            p += 4
        pos += 20


def check_build(version, path, work):
    prof = profiles.PROFILES[version]
    img = open(path, "rb").read()
    check(len(img) == prof["size"], "%s: size %d (profile %d)" % (version, len(img), prof["size"]))
    crc = zlib.crc32(img)
    check(crc == prof["crc"], "%s: CRC32 %08X (profile %08X)" % (version, crc, prof["crc"]))
    h = pe(img)
    check(h["sig"] == b"PE\0\0" and h["base"] == 0x100000, "%s: PE image with base 0x100000" % version)
    check(h["size_img"] >= 0x200000, "%s: SizeOfImage 0x%x covers game addresses to 0x300000"
          % (version, h["size_img"]))
    names = imports_by_name(img, h["dirs"][1][0])
    check("ZndrxNoSuchFunction" in names and "GetCommandLineA" in names,
          "%s: %d imports by name, one of them missing everywhere" % (version, len(names)))

    # Relocations: apply them for OTHER_BASE and compare with a real assembly there.
    rva, rsize = h["dirs"][5]
    offs = relocs(img, rva, rsize)
    delta = OTHER_BASE - 0x100000
    moved = bytearray(img)
    for o in offs:
        v = struct.unpack_from("<I", moved, o)[0]
        struct.pack_into("<I", moved, o, (v + delta) & 0xFFFFFFFF)
    os.makedirs(work, exist_ok=True)
    gen_standin.write_sources(version, work)
    other = bytearray(gen_standin.assemble(work, OTHER_BASE, os.path.join(work, "other.bin")))
    # the generator's own patches: relocation table, its size, the CRC slot
    for start, length in ((rva, gen_standin.RELOC_MAX), (gen_standin.RELOC_DIR_OFF + 4, 4),
                          (gen_standin.CRC_SLOT_ADDR - 0x100000, 4)):
        other[start:start + length] = moved[start:start + length]
    diff = [i for i in range(len(img)) if moved[i] != other[i]] if len(other) == len(img) else [-1]
    check(not diff, "%s: %d relocations make the image equal to an assembly at base 0x%x%s"
          % (version, len(offs), OTHER_BASE, "" if not diff else " (first difference at 0x%x)" % diff[0]))

    # Routines at the hooked addresses
    hooked = profiles.hooked(version)
    bad = [n for n, a in hooked if img[a - 0x100000:a - 0x100000 + 5] != PROLOGUE]
    check(not bad, "%s: %d routines with their prologue at the profile addresses%s"
          % (version, len(hooked), "" if not bad else " (missing: %s)" % ", ".join(bad)))
    if prof["play_fmv"]:
        f = prof["play_fmv"] - 0x100000
        x = img.find(b"\xE8", f + 6, f + 48)
        setup = x + 5 + struct.unpack_from("<i", img, x + 1)[0] if x >= 0 else -1
        y = next((i for i in range(f + 64, f + 320)
                  if img[i] == 0xE8 and img[i + 5:i + 10] == b"\x5F\x5E\x5B\x5D\xC3"), -1)
        clean = y + 5 + struct.unpack_from("<i", img, y + 1)[0] if y >= 0 else -1
        check(x >= 0 and y >= 0 and img[setup] == 0xFF and img[clean] == 0xFF,
              "%s: play_fmv holds the film set-up and clean-up calls" % version)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_standin.py STANDIN_DIR WORKDIR")
    for v in profiles.VERSIONS:
        check_build(v, os.path.join(sys.argv[1], v, "ZANDORAX.EXE"), os.path.join(sys.argv[2], v))
    print("%d failure(s)" % len(errors))
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
