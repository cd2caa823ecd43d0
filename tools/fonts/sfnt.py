"""Reading and writing sfnt (TrueType) font files and unpacking WOFF 1.0 files into them.

A WOFF 1.0 file is an sfnt whose tables are stored one by one, each zlib-compressed unless
compression would not make it smaller, behind a 44-byte header and a 20-byte directory entry
per table (tag, offset, compressed length, original length, original checksum). Unpacking
rebuilds what the sfnt needs that WOFF drops: the 12-byte offset table with its binary-search
fields, the 16-byte table records sorted by tag, each table on a 4-byte boundary padded with
zeros, and head.checkSumAdjustment so that the whole file sums to 0xB1B0AFBA."""
import struct
import zlib

WHOLE_FILE_SUM = 0xB1B0AFBA


class FontError(Exception):
    pass


def checksum(data):
    """The sfnt checksum: the sum of the data as big-endian 32-bit words, zero-padded."""
    data = bytes(data) + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def read_woff(data):
    """(flavor, {tag: table bytes}) of a WOFF 1.0 file; FontError when it is not one or is damaged."""
    if len(data) < 44 or data[:4] != b"wOFF":
        raise FontError("not a WOFF 1.0 file")
    flavor, length, ntables = struct.unpack_from(">IIH", data, 4)
    if length != len(data):
        raise FontError("WOFF length %d, file %d bytes" % (length, len(data)))
    if 44 + 20 * ntables > len(data):
        raise FontError("WOFF table directory past the end")
    tables = {}
    for i in range(ntables):
        tag, off, clen, olen, osum = struct.unpack_from(">4sIIII", data, 44 + 20 * i)
        if off + clen > len(data) or clen > olen:
            raise FontError("table %r outside the file" % tag)
        raw = data[off:off + clen]
        if clen < olen:
            try:
                raw = zlib.decompress(raw)
            except zlib.error as e:
                raise FontError("table %r: %s" % (tag, e))
        if len(raw) != olen:
            raise FontError("table %r: %d bytes, %d expected" % (tag, len(raw), olen))
        want = osum
        got = checksum(head_zeroed(raw) if tag == b"head" else raw)
        if got != want:
            raise FontError("table %r: checksum %08x, %08x expected" % (tag, got, want))
        tables[tag] = raw
    return flavor, tables


def head_zeroed(head):
    """The head table with checkSumAdjustment (offset 8) set to 0."""
    return head[:8] + b"\0\0\0\0" + head[12:]


def write_sfnt(flavor, tables):
    """The bytes of an sfnt file holding tables, with every checksum set."""
    tags = sorted(tables)
    n = len(tags)
    es = n.bit_length() - 1 if n else 0
    sr = (1 << es) * 16
    out = bytearray(struct.pack(">IHHHH", flavor, n, sr, es, n * 16 - sr))
    off = 12 + 16 * n
    body = bytearray()
    records = []
    head_at = None
    for tag in tags:
        t = tables[tag]
        if tag == b"head":
            if len(t) < 54:
                raise FontError("head table too short")
            t = head_zeroed(t)
            head_at = off + len(body)
        records.append(struct.pack(">4sIII", tag, checksum(t), off + len(body), len(t)))
        body += t + b"\0" * (-len(t) % 4)
    for r in records:
        out += r
    out += body
    if head_at is not None:
        adj = (WHOLE_FILE_SUM - checksum(out)) & 0xFFFFFFFF
        struct.pack_into(">I", out, head_at + 8, adj)
    return bytes(out)


def read_sfnt(data):
    """(flavor, {tag: table bytes}) of an sfnt file; FontError when its structure is broken."""
    if len(data) < 12:
        raise FontError("shorter than an sfnt header")
    flavor, n = struct.unpack_from(">IH", data, 0)
    if flavor not in (0x00010000, 0x74727565):
        raise FontError("not a TrueType file (version %08x)" % flavor)
    if 12 + 16 * n > len(data):
        raise FontError("table records past the end")
    tables = {}
    for i in range(n):
        tag, _, off, ln = struct.unpack_from(">4sIII", data, 12 + 16 * i)
        if off + ln > len(data):
            raise FontError("table %r outside the file" % tag)
        tables[tag] = data[off:off + ln]
    return flavor, tables


def names(tables):
    """{(platform, encoding, language, name id): text} of the name table (Unicode and Windows
    platforms decoded from UTF-16BE, Macintosh Roman as Latin-1)."""
    t = tables.get(b"name")
    if t is None:
        raise FontError("no name table")
    _, count, soff = struct.unpack_from(">HHH", t, 0)
    out = {}
    for i in range(count):
        pid, eid, lid, nid, ln, off = struct.unpack_from(">HHHHHH", t, 6 + 12 * i)
        raw = t[soff + off:soff + off + ln]
        out[(pid, eid, lid, nid)] = raw.decode("utf-16-be" if pid in (0, 3) else "latin-1", "replace")
    return out


def cmap(tables):
    """{code point: glyph} of the Windows Unicode subtable (format 4 or 12)."""
    t = tables[b"cmap"]
    _, n = struct.unpack_from(">HH", t, 0)
    best = None
    for i in range(n):
        pid, eid, off = struct.unpack_from(">HHI", t, 4 + 8 * i)
        fmt = struct.unpack_from(">H", t, off)[0]
        if pid == 3 and eid in (1, 10) and fmt in (4, 12):
            if best is None or fmt == 12:
                best = (fmt, off)
    if best is None:
        raise FontError("no Windows Unicode cmap")
    fmt, off = best
    m = {}
    if fmt == 4:
        segx2 = struct.unpack_from(">H", t, off + 6)[0]
        ends = struct.unpack_from(">%dH" % (segx2 // 2), t, off + 14)
        starts = struct.unpack_from(">%dH" % (segx2 // 2), t, off + 16 + segx2)
        deltas = struct.unpack_from(">%dh" % (segx2 // 2), t, off + 16 + 2 * segx2)
        ro_at = off + 16 + 3 * segx2
        ros = struct.unpack_from(">%dH" % (segx2 // 2), t, ro_at)
        for s in range(segx2 // 2):
            for c in range(starts[s], ends[s] + 1):
                if c == 0xFFFF:
                    continue
                if ros[s] == 0:
                    g = (c + deltas[s]) & 0xFFFF
                else:
                    at = ro_at + 2 * s + ros[s] + 2 * (c - starts[s])
                    g = struct.unpack_from(">H", t, at)[0]
                    if g:
                        g = (g + deltas[s]) & 0xFFFF
                if g:
                    m[c] = g
    else:
        ngroups = struct.unpack_from(">I", t, off + 12)[0]
        for i in range(ngroups):
            a, b, g = struct.unpack_from(">III", t, off + 16 + 12 * i)
            for c in range(a, b + 1):
                m[c] = g + c - a
    return m
