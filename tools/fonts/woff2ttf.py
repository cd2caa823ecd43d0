#!/usr/bin/env python3
"""Turns a WOFF 1.0 font into the TrueType file that the program embeds, and checks the result.

With --arrows, two glyphs are added that the packaged Latin subsets lack and the options menu
draws as its scroll marks: U+25B2 (black up-pointing triangle) and U+25BC (black down-pointing
triangle), solid triangles on the baseline as tall as the font's capitals. The family name and
every other glyph stay as they are.

usage: woff2ttf.py [--arrows] IN.woff OUT.ttf"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sfnt  # noqa: E402

UP, DOWN = 0x25B2, 0x25BC


def triangle(points):
    """A simple glyph of one contour through points (on-curve, clockwise, font units)."""
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    g = struct.pack(">hhhhh", 1, min(xs), min(ys), max(xs), max(ys))
    g += struct.pack(">HH", len(points) - 1, 0)  # end point of the contour, no instructions
    g += bytes([1] * len(points))  # every point on the curve, coordinates as 16-bit deltas
    px = py = 0
    dx, dy = b"", b""
    for x, y in points:
        dx += struct.pack(">h", x - px)
        dy += struct.pack(">h", y - py)
        px, py = x, y
    return g + dx + dy


def format4(mapping):
    """A cmap format 4 subtable for the BMP code points of mapping, one segment per run of
    consecutive code points with consecutive glyphs."""
    segs = []
    for c in sorted(k for k in mapping if k < 0xFFFF):
        g = mapping[c]
        if segs and c == segs[-1][1] + 1 and g - c == segs[-1][2]:
            segs[-1][1] = c
        else:
            segs.append([c, c, g - c])
    segs.append([0xFFFF, 0xFFFF, 1])
    n = len(segs)
    es = n.bit_length() - 1
    sr = 2 * (1 << es)
    body = struct.pack(">HHHH", 2 * n, sr, es, 2 * n - sr)
    body += b"".join(struct.pack(">H", s[1]) for s in segs) + b"\0\0"
    body += b"".join(struct.pack(">H", s[0]) for s in segs)
    body += b"".join(struct.pack(">H", s[2] & 0xFFFF) for s in segs)
    body += b"\0\0" * n  # no glyph-index arrays
    return struct.pack(">HHH", 4, 6 + len(body), 0) + body


def glyph_offsets(tables, nglyphs):
    loca = tables[b"loca"]
    if struct.unpack_from(">h", tables[b"head"], 50)[0] == 0:
        return [2 * v for v in struct.unpack_from(">%dH" % (nglyphs + 1), loca)]
    return list(struct.unpack_from(">%dI" % (nglyphs + 1), loca))


def add_arrows(tables):
    """tables with U+25B2 and U+25BC added as two new glyphs."""
    t = dict(tables)
    head = bytearray(t[b"head"])
    maxp = bytearray(t[b"maxp"])
    hhea = bytearray(t[b"hhea"])
    os2 = bytearray(t[b"OS/2"])
    n = struct.unpack_from(">H", maxp, 4)[0]
    nhm = struct.unpack_from(">H", hhea, 34)[0]
    em = struct.unpack_from(">H", head, 18)[0]
    cap = struct.unpack_from(">h", os2, 88)[0] if len(os2) >= 90 else em * 7 // 10
    mapping = sfnt.cmap(t)
    if UP in mapping or DOWN in mapping:
        raise sfnt.FontError("the font already has the arrows")

    w, side = cap * 9 // 10, em // 12  # triangle width and the room on either side
    up = triangle([(side, 0), (side + w // 2, cap), (side + w, 0)])
    down = triangle([(side, cap), (side + w, cap), (side + w // 2, 0)])

    # glyf and loca, written in the long format so that the offsets never overflow
    offs = glyph_offsets(t, n)
    glyf = bytearray(t[b"glyf"][:offs[-1]])
    for g in (up, down):
        glyf += b"\0" * (-len(glyf) % 4)
        offs.append(len(glyf) + len(g))
        offs[-2] = len(glyf)
        glyf += g
    glyf += b"\0" * (-len(glyf) % 4)
    offs[-1] = len(glyf)
    t[b"glyf"] = bytes(glyf)
    t[b"loca"] = struct.pack(">%dI" % len(offs), *offs)
    struct.pack_into(">h", head, 50, 1)

    # hmtx: every glyph with its own advance, the two new ones last
    hm = t[b"hmtx"]
    metrics = [struct.unpack_from(">Hh", hm, 4 * i) for i in range(nhm)]
    lsbs = struct.unpack_from(">%dh" % (n - nhm), hm, 4 * nhm)
    metrics += [(metrics[-1][0], l) for l in lsbs]
    metrics += [(w + 2 * side, side), (w + 2 * side, side)]
    t[b"hmtx"] = b"".join(struct.pack(">Hh", a, l) for a, l in metrics)
    struct.pack_into(">H", hhea, 34, n + 2)
    adv_max = struct.unpack_from(">H", hhea, 10)[0]
    struct.pack_into(">H", hhea, 10, max(adv_max, w + 2 * side))

    struct.pack_into(">H", maxp, 4, n + 2)
    if len(maxp) >= 10:  # version 1: at least 3 points in 1 contour
        pts, cont = struct.unpack_from(">HH", maxp, 6)
        struct.pack_into(">HH", maxp, 6, max(pts, 3), max(cont, 1))

    # cmap: the Unicode and the Windows Unicode subtables, both the same format 4 table
    mapping[UP], mapping[DOWN] = n, n + 1
    sub = format4(mapping)
    t[b"cmap"] = struct.pack(">HHHHIHHI", 0, 2, 0, 3, 20, 3, 1, 20) + sub

    # post format 2: names for the new glyphs
    post = t[b"post"]
    if struct.unpack_from(">I", post, 0)[0] == 0x00020000:
        pn = struct.unpack_from(">H", post, 32)[0]
        idx = list(struct.unpack_from(">%dH" % pn, post, 34))
        strings = post[34 + 2 * pn:]
        nstr, p = 0, 0
        while p < len(strings):
            p += 1 + strings[p]
            nstr += 1
        idx += [258 + nstr, 258 + nstr + 1]
        names = b"".join(bytes([len(s)]) + s for s in (b"triagup", b"triagdn"))
        t[b"post"] = post[:32] + struct.pack(">H", pn + 2) + struct.pack(">%dH" % len(idx), *idx) + strings + names

    # OS/2: the last character and the Geometric Shapes range (bit 45)
    last = struct.unpack_from(">H", os2, 66)[0]
    struct.pack_into(">H", os2, 66, max(last, DOWN))
    r2 = struct.unpack_from(">I", os2, 46)[0]
    struct.pack_into(">I", os2, 46, r2 | (1 << (45 - 32)))

    t[b"head"], t[b"maxp"], t[b"hhea"], t[b"OS/2"] = bytes(head), bytes(maxp), bytes(hhea), bytes(os2)
    for tag in (b"hdmx", b"LTSH", b"VDMX"):  # per-glyph device tables would no longer match
        t.pop(tag, None)
    return t


def verify(data):
    """Reads the written file back: structure, every table's checksum, the whole-file sum."""
    _, tables = sfnt.read_sfnt(data)
    n = struct.unpack_from(">H", data, 4)[0]
    for i in range(n):
        tag, want, off, ln = struct.unpack_from(">4sIII", data, 12 + 16 * i)
        body = data[off:off + ln]
        if tag == b"head":
            body = sfnt.head_zeroed(body)
        if sfnt.checksum(body) != want:
            raise sfnt.FontError("table %r checksum" % tag)
        if off % 4:
            raise sfnt.FontError("table %r not on a 4-byte boundary" % tag)
    if sfnt.checksum(data) != sfnt.WHOLE_FILE_SUM:
        raise sfnt.FontError("whole-file checksum")
    return tables


def main(argv):
    arrows = "--arrows" in argv
    args = [a for a in argv if a != "--arrows"]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(args[0], "rb") as f:
        flavor, tables = sfnt.read_woff(f.read())
    if arrows:
        tables = add_arrows(tables)
    data = sfnt.write_sfnt(flavor, tables)
    verify(data)
    tmp = args[1] + ".part"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args[1])
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except sfnt.FontError as e:
        print("woff2ttf: %s: %s" % (sys.argv[-2] if len(sys.argv) > 2 else "?", e), file=sys.stderr)
        sys.exit(1)
