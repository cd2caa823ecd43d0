"""Readers of the files the end-to-end tests look into: the loader's BMP pictures (its 8-bit
screenshots, the Direct3D 24-bit captures, grabwin's 32-bit window grabs), WAV files, zndrx.ini and
the resources of a PE file. Each reader checks the layout it expects and fails loudly on anything
else, so a test never compares pixels or samples read from the wrong place."""
import collections
import re
import struct

SHOT_W, SHOT_H = 320, 200
BMP8_SIZE = 14 + 40 + 256 * 4 + SHOT_W * SHOT_H  # 65,078: what the loader writes


def read_bmp8(data):
    """(indices, colour table as (r, g, b) triples) of the loader's 8-bit picture: a 320x200
    top-down BMP of exactly 65,078 bytes, its 256 colours right after the 40-byte header."""
    assert data[:2] == b"BM", data[:2]
    size, _, off = struct.unpack_from("<IIi", data, 2)
    hsize, w, h, planes, bpp = struct.unpack_from("<IiiHH", data, 14)
    assert (hsize, w, h, planes, bpp) == (40, SHOT_W, -SHOT_H, 1, 8), (hsize, w, h, planes, bpp)
    assert size == len(data) == BMP8_SIZE and off == 1078, (size, len(data), off)
    table = [(data[54 + 4 * i + 2], data[54 + 4 * i + 1], data[54 + 4 * i]) for i in range(256)]
    return data[off:off + SHOT_W * SHOT_H], table


def bmp8_colours(data):
    """The 320x200 pixels of the loader's 8-bit picture, each as (blue, green, red) bytes (the
    byte order of a 32-bit window pixel)."""
    px, table = read_bmp8(data)
    bgr = [bytes((b, g, r)) for r, g, b in table]
    return [bgr[i] for i in px]


def read_bmp24(data):
    """(width, height, row size, pixel bytes) of a 24-bit top-down BMP (the Direct3D captures:
    the pixels right after the 54 bytes of headers, rows padded to four bytes)."""
    assert data[:2] == b"BM", data[:2]
    size, _, off = struct.unpack_from("<IIi", data, 2)
    _, w, h, planes, bpp = struct.unpack_from("<IiiHH", data, 14)
    row = 3 * w + (w & 3)
    assert (planes, bpp, off) == (1, 24, 54) and h < 0, (planes, bpp, off, h)
    assert size == len(data) == 54 - h * row, (size, len(data))
    return w, -h, row, data[54:]


def read_bmp32(data):
    """(width, height, pixel bytes) of a 32-bit top-down BMP (grabwin's window grab), each pixel
    (blue, green, red, unused)."""
    assert data[:2] == b"BM", data[:2]
    off = struct.unpack_from("<I", data, 10)[0]
    w, h, planes, bpp = struct.unpack_from("<iiHH", data, 18)
    assert (planes, bpp, off) == (1, 32, 54) and h < 0, (planes, bpp, off, h)
    assert len(data) >= off + 4 * w * -h, (len(data), w, h)
    return w, -h, data[off:off + 4 * w * -h]


def wav_pcm(data):
    """The bytes of the data chunk of a RIFF WAVE file's contents (chunks of odd size are
    followed by a pad byte)."""
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", data[:12]
    off = 12
    while off + 8 <= len(data):
        cid, size = data[off:off + 4], struct.unpack_from("<I", data, off + 4)[0]
        if cid == b"data":
            return data[off + 8:off + 8 + size]
        off += 8 + size + (size & 1)
    raise AssertionError("no data chunk")


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def ini_values(text):
    """key -> value of every `key=value` line of an ini file's text (None: no file, no keys)."""
    return dict(re.findall(r"^(\w+)=(.*?)\r?$", text or "", re.M))


Resource = collections.namedtuple("Resource", "entry offset size")


def pe_resource(exe, type_id, res_id):
    """Where resource (type_id, res_id) of a PE file lies, first language: the file offset of its
    id entry in the resource tree (to renumber it), and the file offset and size of its data."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    nsec, optsize = struct.unpack_from("<H", exe, pe + 6)[0], struct.unpack_from("<H", exe, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", exe, opt)[0]
    rsrc_rva = struct.unpack_from("<I", exe, opt + (96 if magic == 0x10B else 112) + 8 * 2)[0]
    secs = [struct.unpack_from("<IIII", exe, opt + optsize + 40 * i + 8) for i in range(nsec)]

    def off(rva):
        for vsize, va, rawsize, raw in secs:
            if va <= rva < va + max(vsize, rawsize):
                return rva - va + raw
        raise KeyError(hex(rva))
    root = off(rsrc_rva)

    def entries(d):
        named, ids = struct.unpack_from("<HH", exe, root + d + 12)
        at = root + d + 16
        return [(at + 8 * i,) + struct.unpack_from("<II", exe, at + 8 * i) for i in range(named + ids)]

    def find(d, key):
        for at, name, target in entries(d):
            if name == key:
                return at, target & 0x7FFFFFFF
        raise KeyError(key)
    _, types = find(0, type_id)
    entry, langs = find(types, res_id)
    rva, size = struct.unpack_from("<II", exe, root + entries(langs)[0][2])
    return Resource(entry, off(rva), size)


def pe_resource_data(exe, type_id, res_id):
    """The bytes of resource (type_id, res_id) of a PE file, first language."""
    r = pe_resource(exe, type_id, res_id)
    return exe[r.offset:r.offset + r.size]
