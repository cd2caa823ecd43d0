"""Fixtures of the patch tests, made at test time into the folder given: RTPatch files from our
writer (tools/patch/rtpwrite.py), ZIP archives and self-extracting files made by `zip`, 7z archives
made by `7z`, and the game files the patches apply to.

    python3 make_fixtures.py OUT
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "patch"))
import rtpwrite as rw  # noqa: E402

OUT = sys.argv[1]


def put(rel, data):
    p = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    with open(p, "wb") as f:
        f.write(data)
    return p


def rnd(n, seed):
    r = random.Random(seed)
    return bytes(r.getrandbits(8) for _ in range(n))


def game_versions():
    """Three builds of a made-up game file: 1.5 changes 1.0, 1.6 changes 1.5 and is shorter."""
    v10 = rnd(300000, 10)
    v15 = bytearray(v10[:100000] + b"version 1.5" + bytes(5000) + v10[100000:290000] + rnd(3000, 15))
    for i in range(120000, 120400, 37):
        v15[i] ^= 0x5A
    v16 = bytes(v15[:50000]) + rnd(777, 16) + bytes(v15[51000:250000]) + b"\xCC" * 4000
    return v10, bytes(v15), v16


def every_instruction():
    """One entry that uses every instruction from 2 to 22; returns (old, new, ops)."""
    old = bytes((i * 7 + 3) & 0xFF for i in range(256))
    ops = [
        ("copy", 0, 10), ("rewind", 0),
        ("copy", 0, 10), ("rcopy", 4, 20, 6), ("range", 100, 8), ("use", 0), ("ruse", 2, 0),
        ("fill1", 0x41, 3), ("fill2", 0x1234, 2), ("fill4", 0xDEADBEEF, 1),
        ("rfill1", 1, 0x7E, 2), ("rfill2", 1, 0xABCD, 1), ("rfill4", 1, 0x01020304, 1),
        ("skip", 4), ("rskip", 2, 3), ("copy", 150, 20),
        ("poke", 5, 0x10), ("addb", 0xF0, [1, 2, 3]), ("addb14", 0x01, [70, 1]),
        ("pairs", [(2, 0x05), (10, 0xFF)]), ("addw", 0xFFFF, [41, 2]), ("addd", 0x80000001, [45]),
        ("lit", bytes(range(200, 242))), ("end",),
    ]
    new = rw.simulate(old, 120, ops)
    return old, new, ops


def rtp_fixtures():
    old, new, ops = every_instruction()
    put("every/OLD.BIN", old)
    put("every/NEW.BIN", new)
    p = rw.Patch()
    p.changed("EVERY.BIN", old, new, ops, rec_name="EVERY.BIN")
    put("every/every.rtp", p.encode())

    v10, v15, v16 = game_versions()
    put("game/1.0/GAME.EXE", v10)
    put("game/1.5/GAME.EXE", v15)
    put("game/1.6/GAME.EXE", v16)
    readme15, readme16 = b"Patch 1.5 notes\r\n" * 20, b"Patch 1.6 notes\r\n" * 25
    put("game/1.5/DATA/README.TXT", readme15)
    put("game/1.6/DATA/README.TXT", readme16)
    p = rw.Patch(folders=["DATA"])
    p.changed("GAME.EXE", v10, v15)
    p.whole("README.TXT", readme15, folder=0, word=0xC0)
    put("rtp/p15.rtp", p.encode())
    p = rw.Patch()
    p.changed("GAME.EXE", v15, v16)
    p.changed("README.TXT", readme15, readme16)
    put("rtp/p16.rtp", p.encode())

    # A patch whose second file does not rebuild (wrong new checksum): nothing may be written.
    a_old, a_new = rnd(5000, 1), rnd(5200, 2)
    put("bad/game/A.DAT", a_old)
    put("bad/game/B.DAT", b"B" * 300)
    p = rw.Patch()
    p.changed("A.DAT", a_old, a_new)
    e = p.changed("B.DAT", b"B" * 300, b"b" * 300)
    e.new = (300, e.new[1] ^ 1)
    p.whole("C.DAT", b"never written")
    put("bad/bad.rtp", p.encode())

    # Names that must not leave the game folder, next to good ones.
    p = rw.Patch(folders=["DATA", "..", "C:\\x", "SUB\\DEEP"])
    for name in ["..\\EVIL1.TXT", "C:\\EVIL2.TXT", "\\\\server\\share\\EVIL3.TXT", "\\EVIL4.TXT", "CON",
                 "nul.txt", "x\\..\\..\\EVIL5.TXT", "GOOD.TXT:stream", "com1.dat"]:
        p.whole(name, b"evil", long_name=True)
    p.whole("GOOD1.TXT", b"good 1", long_name=True)
    p.whole("GOOD2.TXT", b"good 2", folder=0, word=0xC0)
    p.whole("EVIL6.TXT", b"evil", folder=1, word=0xC0)
    p.whole("EVIL7.TXT", b"evil", folder=2, word=0xC0)
    p.whole("GOOD3.TXT", b"good 3", folder=3, word=0xC0)
    p.whole("GOOD4.TXT", b"good 4", folder=7, word=0xC0)  # beyond the list: the game folder
    put("unsafe/unsafe.rtp", p.encode())

    # Reader cases: a good patch with every optional field, header variants, forged entries.
    def sample(**hdr):
        p = rw.Patch(**hdr)
        p.whole("PLAIN.TXT", b"plain")
        return p

    p = rw.Patch(folders=["F%d" % i for i in range(8)], default_word=1, option_bit=True,
                 ext_flags=0xFFFEFFF8)
    p.whole("A" * 70, b"long", long_name=True, folder=5, extra_vli=True, extra2=True, strings=True)
    p.add(rw.Entry(5, "NODATA", strings=True, word=0))
    p.changed("OLD.DAT", b"o" * 10, b"n" * 12, old_records=3, new_records=2, top_bits=3, word=0)
    p.whole("FOLD.TXT", b"f", word=0x40, folder=-7)
    p.whole("NOFOLD.TXT", b"nf", word=0x30)
    put("reader/full.rtp", p.encode())
    put("reader/v209.rtp", sample(version=0x209).encode())
    put("reader/v20a.rtp", sample(version=0x20A).encode())
    put("reader/ext_ok.rtp", sample(ext_flags=0xFFFEFFF8).encode())
    put("reader/ext_bit0.rtp", sample(ext_flags=1).encode())
    put("reader/ext_bit16.rtp", sample(ext_flags=0x10000).encode())
    put("reader/folders9.rtp", sample(folders=["D%d" % i for i in range(9)]).encode())
    put("reader/empty.rtp", rw.Patch().encode())
    put("reader/noend.rtp", sample().encode()[:-2])
    p = sample()
    p.entries[0].forged_len = 1000
    put("reader/datalen.rtp", p.encode())
    for tag, counts in (("huge", (0, 1 << 50)), ("negative", (0, -1))):
        p = sample()
        p.entries[0].forged_counts = counts
        put("reader/count_%s.rtp" % tag, p.encode())


def archive(work, kind, name, files, cmd, paths=None):
    """Writes the files into a folder of their own under work and runs the archiver there; the
    archive is OUT/kind/name. Returns its bytes."""
    folder = os.path.join(work, name + ".d")
    for n, d in files.items():
        p = os.path.join(folder, n)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(d)
    out = os.path.join(OUT, kind, name)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(cmd + [out] + (paths or list(files)), cwd=folder, check=True)
    with open(out, "rb") as f:
        return f.read()


def zip_fixtures():
    work = os.path.join(OUT, "zipwork")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    p15 = open(os.path.join(OUT, "rtp/p15.rtp"), "rb").read()
    p16 = open(os.path.join(OUT, "rtp/p16.rtp"), "rb").read()

    def zipit(name, files, opts=()):
        return archive(work, "zip", name, files, ["zip", "-q", "-X"] + list(opts))

    zipit("stored.zip", {"P15.RTP": p15, "readme.txt": b"x" * 100}, ["-0"])
    zipit("deflated.zip", {"P16.RTP": p16}, ["-9"])
    inner = zipit("b.zip", {"PATCH.RTP": p15})
    zipit("a.zip", {"b.zip": inner, "notes.txt": b"n"})
    # Member with method 12 (bzip2) before a deflated one that must still be found.
    zipit("method12.zip", {"A.RTP": p16 + b"pad" * 1000, "Z.RTP": p15}, ["-Z", "bzip2"])
    subprocess.run(["zip", "-q", "-X", "-Z", "deflate", os.path.join(OUT, "zip", "method12.zip"), "Z.RTP"],
                   cwd=os.path.join(work, "method12.zip.d"), check=True)
    # Self-extracting files: a stub program with the archive appended, offsets as the archive had
    # them (zip's own -A, which corrects them, makes the other one).
    stub = b"MZ" + b"\x90" * 58 + struct.pack("<I", 64) + rnd(12000, 3)
    sfx = stub + zipit("for_sfx.zip", {"P15.RTP": p15}, ["-9"])
    put("zip/sfx.exe", sfx)
    put("zip/sfxa.exe", sfx)
    subprocess.run(["zip", "-q", "-A", os.path.join(OUT, "zip", "sfxa.exe")], check=True)
    # A stored member whose compressed size was changed in both headers (sizes no longer equal).
    data = bytearray(zipit("sizes.zip", {"P15.RTP": p15}, ["-0"]))
    csize = struct.pack("<I", len(p15))
    for sig, off in ((b"PK\x03\x04", 18), (b"PK\x01\x02", 20)):
        at = data.index(sig)
        assert data[at + off:at + off + 4] == csize
        data[at + off:at + off + 4] = struct.pack("<I", len(p15) - 1)
    put("zip/sizes.zip", bytes(data))
    # Hostile member names: zip refuses to store them, so a real archive's names are replaced
    # in both headers by names of the same length.
    renames = ((b"aaaEVIL.RTP", b"..\\EVIL.RTP"), (b"bbbEVIL.RTP", b"../EVIL.RTP"),
               (b"cccccEVIL.RTP", b"C:\\x\\EVIL.RTP"), (b"ddd.RTP", b"NUL.RTP"))
    files = {a.decode(): p15 + bytes([i]) for i, (a, _) in enumerate(renames)}
    files["GOOD.RTP"] = p16
    data = zipit("names.zip", files)
    for a, b in renames:
        assert len(a) == len(b) and data.count(a) == 2, (a, b)  # local and central header
        data = data.replace(a, b)
    put("zip/names.zip", bytes(data))
    shutil.rmtree(work)


def raw_zip(members, entries=None):
    """A ZIP archive written field by field: members is a list of (name, method, packed, size,
    crc) laid out one after the other; entries lists (name, member index) for the central
    directory (by default one per member), so several entries may share one local header."""
    out, offsets = bytearray(), []
    for name, method, packed, size, crc in members:
        offsets.append(len(out))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0, crc, len(packed), size, len(name), 0)
        out += name + packed
    cd = bytearray()
    for name, k in entries if entries is not None else [(m[0], i) for i, m in enumerate(members)]:
        _, method, packed, size, crc = members[k]
        cd += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0, crc, len(packed), size,
                          len(name), 0, 0, 0, 0, 0, offsets[k])
        cd += name
    n = len(entries) if entries is not None else len(members)
    eocd = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, min(n, 0xFFFF), min(n, 0xFFFF), len(cd), len(out), 0)
    return bytes(out + cd + eocd)


def deflated(name, data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = c.compress(data) + c.flush()
    return (name, 8, packed, len(data), zlib.crc32(data))


def hostile_fixtures():
    """Archives that would cost a start-up minutes or gigabytes: 65,535 directory entries over one
    64 KB member that inflates to 64 MB; two entries of one local header; a member whose bytes
    hold another member; nested archives that together unpack to more than 256 MB."""
    bomb = deflated(b"BOMB.ZIP", bytes(64 << 20))
    put("hostile/bomb.zip", raw_zip([bomb], [(b"B%05d.ZIP" % i, 0) for i in range(65535)]))
    p15 = open(os.path.join(OUT, "rtp/p15.rtp"), "rb").read()
    one = deflated(b"P15.RTP", p15)
    put("hostile/twice.zip", raw_zip([one], [(b"A.RTP", 0), (b"B.RTP", 0)]))
    inner = raw_zip([(b"IN.RTP", 0, p15, len(p15), zlib.crc32(p15))])
    cut = inner.index(b"PK\x01\x02")  # the inner local header and data, inside the outer member
    outer = bytearray(raw_zip([(b"OUT.ZIP", 0, inner[:cut], cut, zlib.crc32(inner[:cut]))]))
    # A second directory entry whose local header lies inside the first member's bytes.
    first_data = 30 + len(b"OUT.ZIP")
    eocd = outer.rindex(b"PK\x05\x06")
    cd_at = struct.unpack_from("<I", outer, eocd + 16)[0]
    extra = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0, zlib.crc32(p15), len(p15),
                        len(p15), 6, 0, 0, 0, 0, 0, first_data) + b"IN.RTP"
    cd = bytes(outer[cd_at:eocd]) + extra
    tail = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, len(cd), cd_at, 0)
    put("hostile/overlap.zip", bytes(outer[:cd_at]) + cd + tail)
    # Three stored inner archives of two 50 MB members each: 300 MB unpacked in all.
    inners = []
    for i in range(3):
        z = raw_zip([deflated(b"X%d%d.ZIP" % (i, k), bytes([i * 2 + k + 1]) * (50 << 20)) for k in range(2)])
        inners.append((b"N%d.ZIP" % i, 0, z, len(z), zlib.crc32(z)))
    put("hostile/nested.zip", raw_zip(inners + [one]))


def sevenz_fixtures():
    """7z archives as 7z writes them."""
    work = os.path.join(OUT, "7zwork")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    p15 = open(os.path.join(OUT, "rtp/p15.rtp"), "rb").read()
    p16 = open(os.path.join(OUT, "rtp/p16.rtp"), "rb").read()

    def sz(name, files, opts=(), paths=None):
        return archive(work, "7z", name, files, ["7z", "a", "-bd", "-bso0", "-bsp0"] + list(opts), paths)

    sz("plain.7z", {"P15.RTP": p15})
    sz("ppmd.7z", {"P16.RTP": p16}, ["-m0=PPMd"])
    sz("nonascii.7z", {"P\u00c4TCH\u20ac.RTP": p15})
    stub = b"MZ" + b"\x90" * 58 + struct.pack("<I", 64) + rnd(9000, 4)
    zipped = open(os.path.join(OUT, "zip", "deflated.zip"), "rb").read()
    sz("exe.7z", {"update.exe": stub + zipped})
    # A solid archive with a folder, files that are not patches, a patch and an archive.
    sz("mixed.7z", {"notes.txt": b"n" * 500, "sub/P15.RTP": p15, "sub/more.zip": zipped, "x.rtp.txt": p16})
    # 7z keeps an absolute path with -spf: a name that must not be taken.
    good = os.path.join(work, "abs.7z.d", "GOOD.RTP")
    sz("abs.7z", {"GOOD.RTP": p15}, ["-spf"], [os.path.abspath(good)])
    # Four members of 64 MiB and a patch archive, each a block of its own (-ms=off): the four
    # fill the unpacking budget of 256 MiB to the byte, the fifth passes it.
    zero = bytes(64 << 20)
    sz("budget.7z", {"A0.ZIP": zero, "A1.ZIP": zero, "A2.ZIP": zero, "A3.ZIP": zero, "ZZ.ZIP": zipped},
       ["-ms=off"])
    data = open(os.path.join(OUT, "7z", "plain.7z"), "rb").read()
    put("7z/damaged.7z", data[:len(data) // 2])
    shutil.rmtree(work)


def main():
    os.makedirs(OUT, exist_ok=True)
    rtp_fixtures()
    zip_fixtures()
    hostile_fixtures()
    sevenz_fixtures()


main()
