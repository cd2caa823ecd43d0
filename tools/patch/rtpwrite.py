"""RTPatch writer for test fixtures: headers with or without a folder list, type-2 entries that
deliver a file whole, type-4 entries that rebuild a file from its old version with instructions
(every instruction of the format can be written), type-5 entries without data, long names.

    python3 rtpwrite.py diff OLD NEW NAME OUT.rtp   # one type-4 entry rebuilding NEW from OLD
    python3 rtpwrite.py new FILE NAME OUT.rtp       # one type-2 entry delivering FILE

As a library: `Patch`, `Entry`, `diff_ops`, `simulate`, `checksum`, `vli`.
"""
import struct
import sys

INSTR = {"end": 1, "rewind": 2, "copy": 3, "rcopy": 4, "lit": 5, "poke": 6, "addb": 7, "range": 8,
         "use": 9, "ruse": 10, "skip": 11, "rskip": 12, "pairs": 13, "addb14": 14, "addw": 15,
         "addd": 16, "fill1": 17, "fill2": 18, "fill4": 19, "rfill1": 20, "rfill2": 21, "rfill4": 22}


def checksum(data):
    """The 30-bit file checksum: s = rot8(s ^ c) in 30 bits per byte. Leading zero bytes do not
    change it and its rotation has period 15 bytes, so the bytes are folded by XOR in blocks that
    are multiples of 15 bytes long (fast on large files), and the last 15 bytes done one by one."""
    n = len(data)
    size = 15
    while size < n:
        size *= 2
    x = int.from_bytes(data, "big")  # as if zero-padded in front to `size` bytes
    while size > 15:
        size //= 2
        x = (x >> (8 * size)) ^ (x & ((1 << (8 * size)) - 1))
    s = 0
    for c in x.to_bytes(15, "big"):
        t = s ^ c
        s = ((t << 8) | (t >> 22)) & 0x3FFFFFFF
    return s


def checksum_slow(data):
    s = 0
    for c in data:
        t = s ^ c
        s = ((t << 8) | (t >> 22)) & 0x3FFFFFFF
    return s


def vli(v):
    """Variable-length signed integer: bit 7 the sign, bit 6 'more bytes'; k leading ones from
    bit 5 down give k + 1 little-endian bytes, the first byte's bits below the first zero on top."""
    neg = v < 0
    m = -v if neg else v
    sign = 0x80 if neg else 0
    if m < 0x40:
        return bytes([sign | m])
    for k in range(7):
        payload = 5 - k if k < 5 else 0
        if m < 1 << (8 * (k + 1) + payload):
            prefix = (0x3F << (6 - k)) & 0x3F if k else 0  # k ones from bit 5 down
            top = m >> (8 * (k + 1))
            return bytes([sign | 0x40 | prefix | top]) + (m & ((1 << (8 * (k + 1))) - 1)).to_bytes(k + 1, "little")
    raise ValueError("magnitude above 56 bits")


def lps(text):
    b = text.encode("latin-1") + b"\0"
    if len(b) < 255:
        return bytes([len(b)]) + b
    return b"\xff" + struct.pack("<H", len(b)) + b


def record(name, size, csum, top_bits=0):
    n = name.encode("latin-1")[:13]
    return n.ljust(13, b"\0") + b"\0\0\0" + struct.pack("<I", size) + b"\0" * 10 + \
        struct.pack("<I", (csum & 0x3FFFFFFF) | (top_bits << 30))


def encode_ops(ops):
    """Instructions as (name, operands...) tuples. Operands are variable-length integers except the
    raw element/byte/word/dword ones and the literal bytes of "lit" (a bytes value)."""
    out = bytearray()
    for op in ops:
        name, args = op[0], op[1:]
        code = INSTR[name]
        out.append(code)
        if code in (1, 5):
            if code == 5 and args:
                out += args[0]
        elif code in (7, 14):  # byte b, count, steps
            b, steps = args
            out.append(b)
            out += vli(len(steps)) + b"".join(vli(d) for d in steps)
        elif code == 6:  # step, byte
            out += vli(args[0]) + bytes([args[1]])
        elif code == 13:  # pairs (step, byte)
            out += vli(len(args[0]))
            for d, b in args[0]:
                out += vli(d) + bytes([b])
        elif code in (15, 16):  # word/dword value, count, steps
            v, steps = args
            out += struct.pack("<H" if code == 15 else "<I", v)
            out += vli(len(steps)) + b"".join(vli(d) for d in steps)
        elif code in (17, 18, 19):
            es = {17: 1, 18: 2, 19: 4}[code]
            out += args[0].to_bytes(es, "little") + vli(args[1])
        elif code in (20, 21, 22):
            es = {20: 1, 21: 2, 22: 4}[code]
            out += vli(args[0]) + args[1].to_bytes(es, "little") + vli(args[2])
        else:
            out += b"".join(vli(a) for a in args)
    return bytes(out)


def simulate(old, new_size, ops):
    """The new file those instructions build (for fixtures whose expected result is known)."""
    out = bytearray(new_size)
    st = {"pos": 0, "mark": 0}
    regions, ranges = [], []

    def reserve(k):
        regions.append((st["pos"], k))
        st["pos"] += k

    def copy(off, n):
        out[st["pos"]:st["pos"] + n] = old[off:off + n]
        st["pos"] += n

    def fill(es, v, count):
        for _ in range(count):
            out[st["pos"]:st["pos"] + es] = v.to_bytes(es, "little")
            st["pos"] += es

    def add(i, v, es):
        x = (int.from_bytes(out[i:i + es], "little") + v) % (1 << (8 * es))
        out[i:i + es] = x.to_bytes(es, "little")

    for op in ops:
        name, a = op[0], op[1:]
        code = INSTR[name]
        if code == 1:
            break
        if code == 2:
            st["pos"] = st["mark"] = 0
        elif code == 3:
            copy(*a)
        elif code == 4:
            reserve(a[0]); copy(a[1], a[2])
        elif code == 5:
            regions.append((st["pos"], new_size - st["pos"]))
            lit = a[0] if a else b""
            at = 0
            for p, n in regions:
                out[p:p + n] = lit[at:at + n]
                at += n
            regions.clear()
            st["pos"] = new_size
        elif code == 6:
            st["mark"] += a[0]; add(st["mark"], a[1], 1)
        elif code in (7, 14, 15, 16):
            es = {7: 1, 14: 1, 15: 2, 16: 4}[code]
            i = 0
            for d in a[1]:
                i += d; add(i, a[0], es)
            st["mark"] = i
        elif code == 13:
            i = 0
            for d, b in a[0]:
                i += d; add(i, b, 1)
            st["mark"] = i
        elif code == 8:
            ranges.append((a[0], a[1]))
        elif code == 9:
            copy(*ranges[a[0]])
        elif code == 10:
            reserve(a[0]); copy(*ranges[a[1]])
        elif code == 11:
            st["pos"] += a[0]
        elif code == 12:
            reserve(a[0]); st["pos"] += a[1]
        elif code in (17, 18, 19):
            fill({17: 1, 18: 2, 19: 4}[code], a[0], a[1])
        elif code in (20, 21, 22):
            reserve(a[0]); fill({20: 1, 21: 2, 22: 4}[code], a[1], a[2])
    return bytes(out)


def diff_ops(old, new, block=16):
    """Instructions that rebuild new from old: copies of matching old ranges (direct, or through
    the range table for long ones), fills for runs of one byte, single-byte additions for isolated
    differences inside a copy, and literals in reserved regions and the tail (instruction 5)."""
    index = {}
    for i in range(0, len(old) - block + 1, block):
        index.setdefault(old[i:i + block], i)
    ops, pokes = [], []
    lits = bytearray()
    pending = 0  # literal bytes owed before the next op
    nranges = 0
    p = 0
    n_new = len(new)

    def emit(kind, *args):
        nonlocal pending
        if pending:
            ops.append(("r" + kind, pending) + args)
            pending = 0
        else:
            ops.append((kind,) + args)

    while p < n_new:
        c = new[p]
        run = 1
        while p + run < n_new and new[p + run] == c and run < 1 << 20:
            run += 1
        if run >= 24:
            emit("fill1", c, run)
            p += run
            continue
        o = index.get(new[p:p + block])
        if o is None:
            lits.append(c)
            pending += 1
            p += 1
            continue
        n = 0
        while p + n < n_new and o + n < len(old):
            if new[p + n] == old[o + n]:
                n += 1
            elif new[p + n + 1:p + n + 9] == old[o + n + 1:o + n + 9] and len(new[p + n + 1:p + n + 9]) == 8:
                pokes.append((p + n, (new[p + n] - old[o + n]) & 0xFF))
                n += 1
            else:
                break
        if n > 4096:
            ops.append(("range", o, n))
            emit("use", nranges)
            nranges += 1
        else:
            emit("copy", o, n)
        p += n
    mark = 0
    for q, d in pokes:
        ops.append(("poke", q - mark, d))
        mark = q
    ops.append(("lit", bytes(lits)))
    ops.append(("end",))
    return ops


class Entry:
    def __init__(self, type, name, data=b"", old=None, new=None, folder=None, long_name=False,
                 word=None, extra_vli=False, extra2=False, strings=False, old_records=1, new_records=1,
                 top_bits=0, rec_name=None, forged_counts=None, forged_len=None):
        self.type = type
        self.name = name
        self.data = data
        self.old = old  # (size, checksum)
        self.new = new
        self.folder = folder
        self.long_name = long_name
        self.word = word
        self.extra_vli = extra_vli
        self.extra2 = extra2
        self.strings = strings
        self.old_records = old_records
        self.new_records = new_records
        self.top_bits = top_bits
        self.rec_name = rec_name
        self.forged_counts = forged_counts  # (old, new) counts written instead of the real ones
        self.forged_len = forged_len  # data length written instead of the real one

    def encode(self, default_word):
        f = self.type << 12
        if self.word is not None:
            f |= 2
        if self.long_name:
            f |= 4
        if self.extra_vli:
            f |= 0x80
        if self.extra2:
            f |= 0x100
        if self.strings:
            f |= 0x200
        out = struct.pack("<H", f)
        if self.word is not None:
            out += struct.pack("<H", self.word)
        if self.long_name:
            out += lps(self.name)
        has_folder = (self.word & 0xC0) if self.word is not None else default_word
        if has_folder:
            out += vli(-1 if self.folder is None else self.folder)
        if self.extra_vli:
            out += vli(1234)
        if self.extra2:
            out += b"\x11\x22"
        if self.strings and self.type != 5:
            out += lps("x") + lps("")
        if self.type == 5:
            return out + b"\0" * 16
        out += b"\0" * 10
        rn = self.rec_name or self.name
        counts = self.forged_counts or (self.old_records, self.new_records)
        if self.type == 4:
            out += b"\0\0" + vli(counts[0]) + vli(counts[1])
        else:
            out += vli(counts[1])
        length = len(self.data) if self.forged_len is None else self.forged_len
        out += b"\0" * 4 + struct.pack("<I", length)
        if self.type == 4:
            for i in range(self.old_records):
                out += record(rn, *(self.old if i == 0 else (7, 7)), top_bits=self.top_bits)
        for i in range(self.new_records):
            out += record(rn, *(self.new if i == 0 else (9, 9)), top_bits=self.top_bits)
        return out + self.data


class Patch:
    def __init__(self, folders=None, version=0x209, ext_flags=None, default_word=0, option_bit=False):
        self.folders = folders
        self.version = version
        self.ext_flags = ext_flags
        self.default_word = default_word
        self.option_bit = option_bit
        self.entries = []

    def add(self, e):
        self.entries.append(e)
        return e

    def changed(self, name, old, new, ops=None, **kw):
        ops = ops if ops is not None else diff_ops(old, new)
        return self.add(Entry(4, name, encode_ops(ops), old=(len(old), checksum(old)),
                              new=(len(new), checksum(new)), **kw))

    def whole(self, name, data, **kw):
        return self.add(Entry(2, name, data, new=(len(data), checksum(data)), **kw))

    def encode(self):
        h = 0x200 if self.folders is not None else 0
        if self.ext_flags is not None:
            h |= 0x8000
        out = b"K*" + struct.pack("<HH", self.version, h)
        if self.ext_flags is not None:
            out += struct.pack("<I", self.ext_flags)
        out += struct.pack("<H", self.default_word) + b"\0" * 12
        out += bytes([4 if self.option_bit else 0, 0])
        if self.option_bit:
            out += b"\0" * 4
        out += b"\0" * 4
        if self.folders is not None:
            out += struct.pack("<H", len(self.folders)) + b"".join(lps(f) for f in self.folders)
        for e in self.entries:
            out += e.encode(self.default_word)
        return out + struct.pack("<H", 1 << 12)


def main(argv):
    if len(argv) == 5 and argv[0] == "diff":
        old, new = open(argv[1], "rb").read(), open(argv[2], "rb").read()
        p = Patch()
        p.changed(argv[3], old, new)
    elif len(argv) == 4 and argv[0] == "new":
        p = Patch()
        p.whole(argv[2], open(argv[1], "rb").read())
    else:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[-1], "wb") as f:
        f.write(p.encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
