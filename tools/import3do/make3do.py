#!/usr/bin/env python3
"""Fixture discs of the 3DO release for the soundtrack import.

Writes images of an Opera file system (the 3DO's own: a volume header in block 0 with the root
directory's copies, directories as chains of 2,048-byte blocks whose entries carry the block
numbers of every copy of a file, files and directories kept in more than one copy) holding a
"BGM" directory of AIFF-C music files compressed with SDX2, laid out as the 3DO's authoring
tools write them: FORM/AIFC, FVER with the AIFF-C version stamp, COMM with the 80-bit sample rate,
the compression type and its Pascal-string name, an odd-sized annotation padded to even, INST on
looping pieces, and SSND with its offset and block-size words.

    make3do.py OUT            every fixture disc and the expected samples of each piece
    make3do.py --bench OUT S  one disc of all 37 pieces of S seconds each (for the benchmark)

For every disc D.iso, OUT/D/<piece>.raw holds the samples each written piece must have: the
piece's SDX2 bytes decoded by this file's own decoder, as interleaved stereo 16-bit little-endian.
"""
import bisect
import math
import os
import struct
import subprocess
import sys

BLOCK = 2048

# The pieces in the import's order: (name, BGM number, channels).
STAGES = [("osk", 0x02), ("pelvo", 0x04), ("trune", 0x08), ("mavik", 0x0C), ("dib", 0x00), ("wessa", 0x06),
          ("lorbin", 0x0A), ("quenta", 0x0E), ("gorvex", 0x16), ("tilmo", 0x14), ("kresh", 0x10), ("nuvo", 0x12),
          ("ibbet", 0x1A), ("surrel", 0x1C), ("ashkin", 0x18), ("pormel", 0x1E)]
EXTRAS = [("intro", 0x35), ("select", 0x36), ("vs", 0x37), ("continue", 0x39), ("winlose", 0x38)]


def pieces():
    out = []
    for stem, n in STAGES:
        out.append((stem, n))
        out.append((stem + "_fast", n + 1))
    out += EXTRAS
    # every seventh piece is mono, as the 3DO's shorter jingles are
    return [(name, n, 1 if k % 7 == 3 else 2) for k, (name, n) in enumerate(out)]


# ---------------------------------------------------------------- SDX2

def sdx2_step(m, pred):
    """The decoder's rule for one signed byte m after the channel's last sample pred."""
    v = m * abs(m) * 2
    if m & 1:
        v += pred
    return max(-32768, min(32767, v))


_EVEN = sorted((m * abs(m) * 2, m) for m in range(-128, 128) if m % 2 == 0)
_ODD = sorted((m * abs(m) * 2, m) for m in range(-128, 128) if m % 2)
_EVEN_V = [v for v, _ in _EVEN]
_ODD_V = [v for v, _ in _ODD]


def _nearest(values, table, x):
    i = bisect.bisect_left(values, x)
    best = None
    for j in (i - 1, i):
        if 0 <= j < len(table) and (best is None or abs(table[j][0] - x) < abs(best[0] - x)):
            best = table[j]
    return best[1]


def sdx2_encode(channels):
    """Interleaved SDX2 bytes of one list of samples per channel: for each sample the byte whose
    decoded value comes nearest, either on its own (even) or added to the last sample (odd)."""
    n = len(channels[0])
    out = bytearray(n * len(channels))
    preds = [0] * len(channels)
    k = 0
    for i in range(n):
        for c, samples in enumerate(channels):
            x, p = samples[i], preds[c]
            me = _nearest(_EVEN_V, _EVEN, x)
            mo = _nearest(_ODD_V, _ODD, x - p)
            ve, vo = sdx2_step(me, p), sdx2_step(mo, p)
            m, v = (mo, vo) if abs(vo - x) <= abs(ve - x) else (me, ve)
            preds[c] = v
            out[k] = m & 0xFF
            k += 1
    return bytes(out)


def sdx2_decode(data, nch):
    """Interleaved stereo 16-bit little-endian samples of SDX2 bytes (mono on both sides)."""
    preds = [0, 0]
    out = []
    for i in range(0, len(data) - len(data) % nch, nch):
        for c in range(nch):
            m = data[i + c] - 256 if data[i + c] > 127 else data[i + c]
            preds[c] = sdx2_step(m, preds[c])
        out += (preds[0], preds[nch - 1])
    return struct.pack("<%dh" % len(out), *out)


# ---------------------------------------------------------------- AIFF-C

def ext80(rate):
    """An IEEE 754 80-bit extended value, as COMM holds the sample rate."""
    e = int(math.floor(math.log2(rate)))
    mant = int(rate * (1 << (63 - e)))
    return struct.pack(">HQ", 16383 + e, mant)


def chunk(cid, data):
    return cid + struct.pack(">I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def pstring(s):
    b = bytes([len(s)]) + s
    return b + (b"\0" if len(b) % 2 else b"")


def aifc(sdx2, nch, frames, loops=False, compression=b"SDX2", name=b"Squareroot Delta Exact 2:1"):
    comm = struct.pack(">hIh", nch, frames, 16) + ext80(44100) + compression + pstring(name)
    body = b"AIFC" + chunk(b"FVER", struct.pack(">I", 0xA2805140)) + chunk(b"COMM", comm)
    body += chunk(b"ANNO", b"3DO music")  # 9 bytes: padded to even
    if loops:
        body += chunk(b"INST", struct.pack(">bbbbbbh", 60, 0, 0, 127, 0, 127, 0) + struct.pack(">hhh", 1, 1, 2) * 2)
    body += chunk(b"SSND", struct.pack(">II", 0, 0) + sdx2)
    return b"FORM" + struct.pack(">I", len(body)) + body


def source(k, frames, nch):
    """Piece k's own audio: two tones that differ per piece and per side, rising from silence."""
    f1, f2 = 110.0 * (1 + k % 9), 97.0 * (1 + (k * 5) % 11)
    chans = []
    for c in range(nch):
        f = f1 if c == 0 else f2
        chans.append([int(24000 * min(1.0, i / 2000.0) * math.sin(2 * math.pi * f * i / 44100.0))
                      for i in range(frames)])
    return chans


def music_file(k, name, nch, seconds=None):
    frames = int(44100 * (seconds if seconds else 0.15 + 0.01 * k))
    if seconds and seconds > 1:
        # long pieces for the benchmark: one second encoded, its bytes repeated
        one = sdx2_encode(source(k, 44100, nch))
        data = (one * (frames // 44100 + 1))[:frames * nch]
    else:
        data = sdx2_encode(source(k, frames, nch))
    loops = name in ("select",) or not name.startswith(("intro", "vs", "continue", "winlose"))
    return aifc(data, nch, frames, loops), data


# ---------------------------------------------------------------- Opera file system

FLAG_LAST_IN_DIR, FLAG_LAST_IN_BLOCK = 0x80000000, 0x40000000
TYPE_FILE, TYPE_DIR = 2, 7


class Entry:
    def __init__(self, name, kind, size, blocks, avatars, ftype=b"\0\0\0\0", uid=0):
        self.name, self.kind, self.size, self.blocks, self.avatars = name, kind, size, blocks, avatars
        self.ftype, self.uid = ftype, uid

    def pack(self, flags):
        e = struct.pack(">I", flags | self.kind) + struct.pack(">I", self.uid) + self.ftype
        e += struct.pack(">IIIII", BLOCK, self.size, self.blocks, 1, 0)
        e += self.name.encode().ljust(32, b"\0")[:32]
        e += struct.pack(">I", len(self.avatars) - 1) + b"".join(struct.pack(">I", a) for a in self.avatars)
        return e


def dir_blocks(entries, per_block=None, nexts=None):
    """A directory's blocks: entries packed in order into 2,048-byte blocks (at most per_block in
    each), each block's header linking it to the next one by its offset from the first block."""
    groups, cur, size = [], [], 20
    for e in entries:
        n = 72 + 4 * (len(e.avatars) - 1)
        if cur and (size + n > BLOCK or (per_block and len(cur) == per_block)):
            groups.append(cur)
            cur, size = [], 20
        cur.append(e)
        size += n
    groups.append(cur)
    out = []
    for gi, g in enumerate(groups):
        body = b""
        for ei, e in enumerate(g):
            flags = 0
            if ei == len(g) - 1:
                flags |= FLAG_LAST_IN_BLOCK
                if gi == len(groups) - 1:
                    flags |= FLAG_LAST_IN_DIR
            body += e.pack(flags)
        nxt = gi + 1 if gi + 1 < len(groups) else -1
        if nexts and gi in nexts:
            nxt = nexts[gi]
        prev = gi - 1 if gi else -1
        head = struct.pack(">iiIII", nxt, prev, 0, 20 + len(body), 20)
        out.append((head + body).ljust(BLOCK, b"\0"))
    return out


DIR_AREA = 16  # blocks kept for the directories after the volume header


class Image:
    """Blocks of an Opera volume, laid out from block 1 on; block 0 is the volume header."""

    def __init__(self):
        self.blocks = {}
        self.dnext = 1  # directories first, as authoring tools place them
        self.next = 1 + DIR_AREA

    def alloc(self, n):
        at = self.next
        self.next += n
        return at

    def put(self, at, data):
        for i in range(0, max(len(data), 1), BLOCK):
            self.blocks[at + i // BLOCK] = data[i:i + BLOCK].ljust(BLOCK, b"\0")

    def add_file(self, name, data, copies=1, ftype=b"\0\0\0\0"):
        n = (len(data) + BLOCK - 1) // BLOCK
        avatars = [self.alloc(n) for _ in range(copies)]
        for a in avatars:
            self.put(a, data)
        return Entry(name, TYPE_FILE, len(data), n, avatars, ftype)

    def add_dir(self, name, entries, copies=1, per_block=None, nexts=None):
        blocks = dir_blocks(entries, per_block, nexts)
        avatars = []
        for _ in range(copies):
            avatars.append(self.dnext)
            self.dnext += len(blocks)
        assert self.dnext <= 1 + DIR_AREA
        for a in avatars:
            self.put(a, b"".join(blocks))
        return Entry(name, TYPE_DIR, len(blocks) * BLOCK, len(blocks), avatars, b"*dir")

    def volume(self, root, label=b"CD-ROM"):
        v = bytes([1]) + b"\x5a" * 5 + bytes([1, 0]) + b"".ljust(32, b"\0") + label.ljust(32, b"\0")
        v += struct.pack(">IIIIII", 0x2B3D7E1A, BLOCK, self.next, 0x3A1F00D, root.blocks, BLOCK)
        v += struct.pack(">I", len(root.avatars) - 1) + b"".join(struct.pack(">I", a) for a in root.avatars)
        self.blocks[0] = v.ljust(BLOCK, b"\0")

    def bytes(self):
        return b"".join(self.blocks.get(i, bytes(BLOCK)) for i in range(self.next))


def disc(music, bgm_name="BGM", per_block=None, nexts=None, order=None):
    """An Opera volume with a few launch files, a "BGM" directory of the given files (name ->
    bytes) in two copies, and the root in two copies. order: file names in directory order."""
    img = Image()
    launch = img.add_file("LaunchMe", b"\x00\x01" * 3000, copies=2, ftype=b"EXEC")
    boot = img.add_file("AppStartup", b"startup\n" * 10)
    names = order or sorted(music)
    files = [img.add_file(n, music[n], copies=2 if i % 5 == 0 else 1, ftype=b"AIFC") for i, n in enumerate(names)]
    bgm = img.add_dir(bgm_name, files, copies=2, per_block=per_block, nexts=nexts)
    sfx = img.add_dir("SFX", [img.add_file("HIT.AIFC", b"x" * 100)])
    root = img.add_dir("", [launch, boot, sfx, bgm], copies=2)
    img.volume(root)
    return img


# ---------------------------------------------------------------- the fixture set

def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def expect(out, disc_name, expected):
    for name, pcm in expected.items():
        write(os.path.join(out, disc_name, name + ".raw"), pcm)


def make_all(out):
    make_examples(out)
    files, decoded = {}, {}
    for k, (name, n, nch) in enumerate(pieces()):
        blob, data = music_file(k, name, nch)
        files["%02X.BGM" % n] = blob
        decoded[name] = sdx2_decode(data, nch)
    stage = {"%02X.BGM" % n for name, n, _ in pieces()[:32]}
    by_file = {"%02X.BGM" % n: name for name, n, _ in pieces()}

    # every piece
    write(os.path.join(out, "full.iso"), disc(files).bytes())
    expect(out, "full", decoded)
    # the 32 stage pieces only
    write(os.path.join(out, "stage32.iso"), disc({f: b for f, b in files.items() if f in stage}).bytes())
    expect(out, "stage32", {by_file[f]: decoded[by_file[f]] for f in stage})
    # lower-case directory and file names; the directory over three blocks, 0F.BGM alone in the third
    lower = {f.lower(): b for f, b in files.items() if f in stage}
    order = sorted(n for n in lower if n != "0f.bgm") + ["0f.bgm"]
    write(os.path.join(out, "lower.iso"), disc(lower, "bgm", per_block=16, order=order).bytes())
    expect(out, "lower", {by_file[f]: decoded[by_file[f]] for f in stage})

    # damaged discs
    full = disc(files).bytes()
    write(os.path.join(out, "truncated.iso"), full[:len(full) // 2])
    # the directory's second block leads back to its first: the five pieces of its third block
    # (35.BGM to 39.BGM) are never reached
    write(os.path.join(out, "loop.iso"), disc(files, per_block=16, nexts={1: 0}).bytes())
    # the directory's second block leads past the end of the image
    write(os.path.join(out, "past.iso"), disc(files, per_block=20, nexts={0: 0x100000}).bytes())
    # forged and foreign music files
    bad = dict(files)
    b = bytearray(files["03.BGM"])  # osk_fast: COMM claims 2 GiB
    i = b.find(b"COMM")
    b[i + 4:i + 8] = struct.pack(">I", 0x7FFFFFF0)
    bad["03.BGM"] = bytes(b)
    b = bytearray(files["05.BGM"])  # pelvo_fast: a compression the import does not know
    i = b.find(b"SDX2")
    b[i:i + 4] = b"ADP4"
    bad["05.BGM"] = bytes(b)
    b = bytearray(files["08.BGM"])  # trune: SSND claims more bytes than the file holds
    i = b.find(b"SSND")
    b[i + 4:i + 8] = struct.pack(">I", 0x10000000)
    bad["08.BGM"] = bytes(b)
    write(os.path.join(out, "badaifc.iso"), disc(bad).bytes())
    expect(out, "badaifc", {"trune": decoded["trune"]})

    # the PC CD: an ISO 9660 data track, written by genisoimage
    src = os.path.join(out, "pc-src")
    write(os.path.join(src, "ZANDORAX.1"), b"\0" * 5000)
    write(os.path.join(src, "IMAGE.DAT"), b"1\r\nA.TXT\r\n0\r\n10\r\n20\r\n")
    subprocess.check_call(["genisoimage", "-quiet", "-V", "ZANDORAX", "-o", os.path.join(out, "pc.iso"), src])


def make_examples(out):
    """Small files: SDX2 bytes chosen for the decoder's rule, AIFF and AIFF-C written by sox with
    the samples sox itself reads back from them, and the seeds of the fuzz targets."""
    ex = os.path.join(out, "examples")
    # mono: 7 -> 98, 1 -> 100 (odd: adds the last sample), 3 -> 118, 2 -> 8 (even: alone), 0 -> 0,
    # 0x81 (-127) -> -32258, again -> below -32768 (clamped), 0x7F -> 32258 - 32768 = -510
    write(os.path.join(ex, "sdx2_mono.aifc"), aifc(bytes([7, 1, 3, 2, 0, 0x81, 0x81, 0x7F]), 1, 8))
    # stereo: one predictor per side, left 1, 1 -> 2, 4; right 2, 3 -> 8, 26
    write(os.path.join(ex, "sdx2_stereo.aifc"), aifc(bytes([1, 2, 1, 3]), 2, 2))
    for name, args in (("pcm_stereo.aiff", ["-c", "2", "-b", "16"]), ("pcm_mono.aiff", ["-c", "1", "-b", "16"]),
                       ("pcm_stereo.aifc", ["-c", "2", "-b", "16"]), ("pcm8.aiff", ["-c", "2", "-b", "8"])):
        path = os.path.join(ex, name)
        subprocess.check_call(["sox", "-q", "-D", "-r", "44100", "-n"] + args + [path, "synth", "0.05",
                               "sine", "440", "sine", "660", "vol", "0.7"])
        subprocess.check_call(["sox", "-q", "-D", path, "-t", "raw", "-e", "signed", "-b", "16", "-L", "-c", "2",
                               path + ".raw"] + (["remix", "1", "1"] if "mono" in name else []))
    seeds = os.path.join(out, "seeds")
    for f in ("sdx2_mono.aifc", "sdx2_stereo.aifc", "pcm_stereo.aiff", "pcm_stereo.aifc"):
        with open(os.path.join(ex, f), "rb") as src:
            write(os.path.join(seeds, "aifc", f), src.read())
    tiny = {"02.BGM": aifc(bytes([1, 2, 3, 4]), 2, 2), "0f.bgm": aifc(bytes([5]), 1, 1)}
    write(os.path.join(seeds, "opera", "small.iso"), disc(tiny, "bgm", per_block=1).bytes())


def make_bench(out, seconds):
    files = {}
    for k, (name, n, nch) in enumerate(pieces()):
        files["%02X.BGM" % n] = music_file(k, name, nch, seconds)[0]
    write(os.path.join(out, "bench.iso"), disc(files).bytes())


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--bench":
        make_bench(sys.argv[2], float(sys.argv[3]))
    elif len(sys.argv) == 2:
        make_all(sys.argv[1])
    else:
        sys.exit(__doc__)
