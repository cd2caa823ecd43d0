#!/usr/bin/env python3
"""The fixture game CD: a mixed-mode disc of our own, laid out as the game's CD is.

Data track: an ISO 9660 file system made by genisoimage whose root holds "IMAGE.DAT" and
"ZANDORAX.1" (members imploded by StormLib through zndrx-implode, among them the 1.0 stand-in as
"ZANDORAX.EXE" and "DEFAULT.CFG"), a few loose files and a subfolder. Then audio tracks made
by sox. The disc is written as every image kind the loader reads:

  cue1      cue sheet, one raw file (Mode 1 data, 2-second pregap, audio)
  cuen      cue sheet, one raw file per track
  cuecodec  cue sheet, raw data file and audio as WAVE (44.1 kHz stereo and 22,050 Hz mono),
            MP3 (lame), FLAC (flac), Ogg Vorbis (oggenc) and Opus (opusenc) files
  ccd       CloneCD (.ccd, .img, .sub)
  mds       Alcohol (.mds, .mdf)
  nrg       Nero (.nrg with a DAOX chunk)
  iso       plain ISO with sibling audio files (WAVE, FLAC, and an Opus file as track 5)

Used as a module by the setup tests; run alone, `make_cd.py OUT STANDIN IMPLODE` writes them all.
"""
import os
import random
import shutil
import struct
import subprocess
import sys

SYNC = b"\x00" + b"\xff" * 10 + b"\x00"
PREGAP = 150
FORMATS = ["cue1", "cuen", "cuecodec", "ccd", "mds", "nrg", "iso"]

DEFAULT_CFG = bytes([0x04, 0xDC, 0x00, 0x07, 0x01, 0x04, 0xDC, 0x00, 0x07, 0x01]) + b"\x00" * 22
LOOSE = {
    "README.TXT": b"Zandorax - fixture CD\r\n" * 30,
    "INSTALL.BAT": b"@echo off\r\nSETUP.EXE\r\n",
    "SETUP.EXE": bytes(random.Random(7).getrandbits(8) for _ in range(5000)),
}
# Audio tracks: (seconds, sox synth arguments), the two channels different.
TONES = [(1.0, ["sine", "300", "sine", "500"]), (0.6, ["square", "220", "sine", "880"]),
         (0.8, ["sine", "150", "triangle", "400"])]


def run(*cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---------------------------------------------------------------- the game's files

def game_members(standin):
    """The archive's members in order: (name, bytes)."""
    rnd = random.Random(11)
    # Without a stand-in build (a host-only build) any executable-sized file takes its place.
    exe = read(standin) if os.path.exists(standin) else b"MZ" + bytes(rnd.getrandbits(4) for _ in range(200000))
    members = [("ZANDORAX.EXE", exe), ("DEFAULT.CFG", DEFAULT_CFG)]
    for i in range(28):
        words = [b"FIGHTER", b"STAGE", b"PUNCH", b"KICK", b"COMBO", b"%d" % i]
        body = b" ".join(rnd.choice(words) for _ in range(200 + 50 * i))
        members.append(("FIGHT%02d.DAT" % i, body))
    return members


def pack(work, tool, members):
    """ZANDORAX.1 and IMAGE.DAT for the members; returns (archive, index text)."""
    src = os.path.join(work, "members")
    shutil.rmtree(src, ignore_errors=True)
    args = []
    for i, (name, data) in enumerate(members):
        p = os.path.join(src, "%03d" % i)
        write(p, data)
        args.append("%s=%s" % (name, p))
    arc, idx = os.path.join(work, "ZANDORAX.1"), os.path.join(work, "IMAGE.DAT")
    run(tool, arc, idx, *args)
    return read(arc), read(idx)


def make_iso(work, archive, index, extra=None, loose=None):
    """The data track's file system, as genisoimage writes it; returns its bytes."""
    root = os.path.join(work, "root")
    shutil.rmtree(root, ignore_errors=True)
    write(os.path.join(root, "IMAGE.DAT"), index)
    if archive is not None:
        write(os.path.join(root, "ZANDORAX.1"), archive)
    for n, d in (LOOSE if loose is None else loose).items():
        write(os.path.join(root, n), d)
    write(os.path.join(root, "DRIVERS", "SB16.DRV"), b"driver" * 100)
    for n, d in (extra or {}).items():
        write(os.path.join(root, n), d)
    out = os.path.join(work, "data.iso")
    run("genisoimage", "-quiet", "-V", "ZANDORAX", "-o", out, root)
    return read(out)


def audio_pcm(work):
    """The audio tracks as CD samples (16-bit little-endian stereo), each padded with silence to
    whole sectors as rippers write them."""
    out = []
    for i, (secs, synth) in enumerate(TONES):
        p = os.path.join(work, "tone%d.raw" % i)
        run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", "-t", "raw", p,
            "synth", str(secs), *synth, "vol", "0.6")
        pcm = read(p)
        out.append(pcm + b"\x00" * (-len(pcm) % 2352))
    return out


# ---------------------------------------------------------------- sector layouts

def bcd(v):
    return ((v // 10) << 4) | (v % 10)


def mode1(iso, start=0):
    """Raw 2,352-byte Mode 1 sectors: sync, header, user data, EDC/ECC area (left zero)."""
    out = bytearray()
    for i in range(0, len(iso), 2048):
        a = start + i // 2048 + 150
        out += SYNC + bytes([bcd(a // 4500), bcd(a // 75 % 60), bcd(a % 75), 1]) + iso[i:i + 2048] + b"\x00" * 288
    return bytes(out)


def msf(lba):
    return "%02d:%02d:%02d" % (lba // 4500, lba // 75 % 60, lba % 75)


def mds(tracks, session_end, names):
    """Alcohol descriptor; tracks: (mode, point, sector_size, first_sector, byte_offset, name)."""
    blocks = [(0xAA, p, 0, 0, 0, None) for p in (0xA0, 0xA1, 0xA2)] + tracks
    head = bytearray(88)
    head[0:16] = b"MEDIA DESCRIPTOR"
    head[16:18] = b"\x01\x05"
    sess_off, blk_off = 88, 112
    fnb_off = blk_off + 80 * len(blocks)
    name_off = fnb_off + 16 * len(names)
    struct.pack_into("<I", head, 80, sess_off)
    sess = bytearray(24)
    struct.pack_into("<iIH", sess, 0, -150, session_end, 1)
    sess[10], sess[11] = len(blocks), 3
    struct.pack_into("<I", sess, 20, blk_off)
    fnbs, name_data = bytearray(), bytearray()
    for text in names:
        fnbs += struct.pack("<II", name_off + len(name_data), 0) + b"\x00" * 8
        name_data += text.encode("ascii") + b"\x00"
    body = bytearray()
    for mode, point, ss, first, off, ni in blocks:
        b = bytearray(80)
        b[0], b[4] = mode, point
        struct.pack_into("<H", b, 16, ss)
        struct.pack_into("<IQ", b, 36, first, off)
        if ni is not None:
            struct.pack_into("<I", b, 52, fnb_off + 16 * ni)
        body += b
    return bytes(head + sess + body + fnbs + name_data)


def nrg_chunk(ident, data):
    return ident + struct.pack(">I", len(data)) + data


def nrg(payload, tracks):
    """Nero image (new footer, DAOX); tracks: (sector_size, mode, start, end) in bytes."""
    d = bytearray(struct.pack(">I", 0) + b"\x00" * 16 + bytes([1, len(tracks)]))
    for ss, mode, start, end in tracks:
        # the mode is one byte (entry byte 14); byte 15 and the two after it are another field
        d += b"\x00" * 12 + struct.pack(">HBB", ss, mode, 1) + b"\x00\x01" + struct.pack(">QQQ", start, start, end)
    at = len(payload)
    body = payload + nrg_chunk(b"CUEX", b"\x00" * 16) + nrg_chunk(b"DAOX", bytes(d)) + nrg_chunk(b"END!", b"")
    return body + b"NER5" + struct.pack(">Q", at)


def encode(work, pcm, fmt, name, rate=44100, channels=2):
    """A track file from CD samples, by the real encoder of its kind."""
    raw = os.path.join(work, name + ".raw")
    write(raw, pcm)
    wav = os.path.join(work, name + ".src.wav")
    run("sox", "-D", "-t", "raw", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", raw,
        "-r", str(rate), "-c", str(channels), wav)
    out = os.path.join(work, name)
    if fmt == "wav":
        shutil.copy(wav, out)
    elif fmt == "flac":
        run("flac", "-s", "-f", "-o", out, wav)
    elif fmt == "mp3":
        run("lame", "--quiet", wav, out)
    elif fmt == "ogg":
        run("oggenc", "-Q", "-o", out, wav)
    elif fmt == "opus":
        run("opusenc", "--quiet", wav, out)
    return out


def write_format(fmt, iso, tracks, out):
    """Writes the disc in one image kind into folder out; returns the path to open and the data
    track's length in sectors as the image gives it."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    n = len(iso) // 2048
    m1 = mode1(iso)
    if fmt == "cue1":
        body = m1 + b"\x00" * (PREGAP * 2352)
        cue = 'FILE "ZANDORAX.BIN" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n'
        at = n + PREGAP
        for i, pcm in enumerate(tracks):
            cue += '  TRACK %02d AUDIO\r\n' % (i + 2)
            if i == 0:
                cue += '    INDEX 00 %s\r\n' % msf(n)
            cue += '    INDEX 01 %s\r\n' % msf(at)
            body += pcm
            at += len(pcm) // 2352
        write(os.path.join(out, "ZANDORAX.BIN"), body)
        write(os.path.join(out, "ZANDORAX.cue"), cue.encode())
        return os.path.join(out, "ZANDORAX.cue"), n + PREGAP
    if fmt == "cuen":
        write(os.path.join(out, "Zandorax (Track 01).bin"), m1)
        cue = 'FILE "Zandorax (Track 01).bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n'
        for i, pcm in enumerate(tracks):
            name = "Zandorax (Track %02d).bin" % (i + 2)
            write(os.path.join(out, name), b"\x00" * (PREGAP * 2352) + pcm)
            cue += 'FILE "%s" BINARY\n  TRACK %02d AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n' % (
                name, i + 2)
        write(os.path.join(out, "Zandorax.cue"), cue.encode())
        return os.path.join(out, "Zandorax.cue"), n
    if fmt == "cuecodec":
        write(os.path.join(out, "data.bin"), m1)
        cue = 'FILE "data.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n'
        kinds = [("wav", 44100, 2), ("wav", 22050, 1), ("mp3", 44100, 2), ("flac", 44100, 2), ("ogg", 44100, 2),
                 ("opus", 22050, 1)]
        for i, (kind, rate, ch) in enumerate(kinds):
            name = "track%02d.%s" % (i + 2, kind)
            encode(out, tracks[i % len(tracks)], kind, name, rate, ch)
            cue += 'FILE "%s" %s\n  TRACK %02d AUDIO\n    INDEX 01 00:00:00\n' % (
                name, "MP3" if kind == "mp3" else "WAVE", i + 2)
        for f in os.listdir(out):
            if f.endswith(".raw") or f.endswith(".src.wav"):
                os.remove(os.path.join(out, f))
        write(os.path.join(out, "game.cue"), cue.encode())
        return os.path.join(out, "game.cue"), n
    if fmt == "ccd":
        body, entries, at = m1, "", n
        for i, pcm in enumerate(tracks):
            entries += "[TRACK %d]\r\nMODE=0\r\nINDEX 1=%d\r\n" % (i + 2, at)
            body += pcm
            at += len(pcm) // 2352
        write(os.path.join(out, "zandorax.img"), body)
        write(os.path.join(out, "zandorax.sub"), b"\x00" * (96 * at))
        write(os.path.join(out, "zandorax.ccd"), (
            "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=%d\r\nSessions=1\r\nDataTracksScrambled=0\r\n"
            "CDTextLength=0\r\n[Session 1]\r\nPreGapMode=1\r\nPreGapSubC=0\r\n"
            "[TRACK 1]\r\nMODE=1\r\nINDEX 1=0\r\n%s" % (4 + len(tracks), entries)).encode())
        return os.path.join(out, "zandorax.ccd"), n
    if fmt == "mds":
        body, blocks, at = m1, [(0xAA, 1, 2352, 0, 0, 0)], n
        for i, pcm in enumerate(tracks):
            blocks.append((0xA9, i + 2, 2352, at, at * 2352, 0))
            body += pcm
            at += len(pcm) // 2352
        write(os.path.join(out, "zandorax.mdf"), body)
        write(os.path.join(out, "zandorax.mds"), mds(blocks, at, ["*.mdf"]))
        return os.path.join(out, "zandorax.mds"), n
    if fmt == "nrg":
        body, entries = m1, [(2352, 0x05, 0, len(m1))]  # raw Mode 1, then audio (0x07)
        for pcm in tracks:
            entries.append((2352, 7, len(body), len(body) + len(pcm)))
            body += pcm
        write(os.path.join(out, "zandorax.nrg"), nrg(body, entries))
        return os.path.join(out, "zandorax.nrg"), n
    if fmt == "iso":
        write(os.path.join(out, "zandorax.iso"), iso)
        kinds = ["wav", "flac", "wav", "opus"]
        for i, kind in enumerate(kinds):
            encode(out, tracks[i % len(tracks)], kind, "Zandorax (Track %02d).%s" % (i + 2, kind))
        for f in os.listdir(out):
            if f.endswith(".raw") or f.endswith(".src.wav"):
                os.remove(os.path.join(out, f))
        return os.path.join(out, "zandorax.iso"), n
    raise ValueError(fmt)


class GameCd:
    """The fixture disc's parts, made once: members, archive, index, file system, audio."""

    def __init__(self, work, standin, tool, members=None):
        os.makedirs(work, exist_ok=True)
        self.work = work
        self.tool = tool
        self.members = members or game_members(standin)
        self.archive, self.index = pack(work, tool, self.members)
        self.iso = make_iso(work, self.archive, self.index)
        self.tracks = audio_pcm(work)

    def image(self, fmt, out, iso=None, tracks=None):
        return write_format(fmt, self.iso if iso is None else iso, self.tracks if tracks is None else tracks, out)


# ---------------------------------------------------------------- broken discs

def root_records(iso):
    """(offset in the image, record length, name) of every record of the root directory."""
    pvd = 16 * 2048
    ext, size = struct.unpack_from("<I", iso, pvd + 158)[0], struct.unpack_from("<I", iso, pvd + 166)[0]
    out, off = [], 0
    while off < size:
        at = ext * 2048 + off
        n = iso[at]
        if n == 0:
            off = (off // 2048 + 1) * 2048
            continue
        out.append((at, n, iso[at + 33:at + 33 + iso[at + 32]].decode("ascii", "replace")))
        off += n
    return out


def set_extent(iso, name, extent):
    """The image with the named root record's extent (both byte orders) changed."""
    b = bytearray(iso)
    for at, _, n in root_records(iso):
        if n.split(";")[0] == name:
            struct.pack_into("<I", b, at + 2, extent)
            struct.pack_into(">I", b, at + 6, extent)
            return bytes(b)
    raise KeyError(name)


def parse_index(index):
    items = index.decode().split()
    return int(items[0]), [items[1 + 4 * i:5 + 4 * i] for i in range((len(items) - 1) // 4)]


def render_index(count, rows, drop_last_line=False):
    items = [str(count)] + [str(x) for r in rows for x in r]
    if drop_last_line:
        items = items[:-1]
    return ("\r\n".join(items) + "\r\n").encode()


def variants(cd, out):
    """Plain-ISO discs with a damaged archive, index or volume, each in its own folder; returns
    {name: image path}."""
    count, rows = parse_index(cd.index)
    res = {}

    def disc(name, index=None, archive=None, iso=None):
        if iso is None:
            iso = make_iso(os.path.join(out, "_" + name), cd.archive if archive is None else archive,
                           cd.index if index is None else index)
        p = os.path.join(out, name, "zandorax.iso")
        write(p, iso)
        res[name] = p

    # the second member's range starts one byte late: it decodes from one byte earlier
    r = [list(x) for x in rows]
    r[1][1] = str(int(r[1][1]) + 1)
    disc("retry", render_index(count, r))
    disc("lastnosize", render_index(count, rows, drop_last_line=True))
    r = [list(x) for x in rows]
    r[-1][2] = str(len(cd.archive) + 5000)
    disc("pastend", render_index(count, r))
    disc("forgedcount", render_index(2000000000, rows))
    r = [list(x) for x in rows]
    r[0][2] = str((int(r[0][1]) + int(r[0][2])) // 2)
    disc("endsearly", render_index(count, r))
    r = [list(x) for x in rows]
    r[0][3] = str(int(r[0][3]) + 4096)
    disc("claimsmore", render_index(count, r))
    for tag, hostile in (("dotdot", "..\\..\\x"), ("drive", "C:\\x"), ("rooted", "\\x"), ("device", "SUB\\PRN.X")):
        r = [list(x) for x in rows]
        r[1][0] = hostile
        disc("hostile_" + tag, render_index(count, r))
    # volumes: a subfolder whose record points back at the root (and no index), a record
    # running past its sector, the archive's extent past the image's end, a truncated image
    tree = os.path.join(out, "_loop")
    shutil.rmtree(tree, ignore_errors=True)
    write(os.path.join(tree, "LOOP", "A.TXT"), b"a")
    write(os.path.join(tree, "B.TXT"), b"b")
    run("genisoimage", "-quiet", "-o", os.path.join(out, "_loop.iso"), tree)
    iso = read(os.path.join(out, "_loop.iso"))
    root_extent = struct.unpack_from("<I", iso, 16 * 2048 + 158)[0]
    disc("loop", iso=set_extent(iso, "LOOP", root_extent))
    # a root of two sectors; the last record of the first one is made to reach into the second
    full = make_iso(os.path.join(out, "_full"), cd.archive, cd.index,
                    extra={"F%02d.TXT" % i: b"x" for i in range(60)})
    recs = root_records(full)
    at, n, _ = [x for x in recs if x[0] // 2048 == recs[0][0] // 2048][-1]
    assert 2048 - at % 2048 + 10 <= 255
    iso = bytearray(full)
    iso[at] = 2048 - at % 2048 + 10
    disc("pastsector", iso=bytes(iso))
    disc("extentpastend", iso=set_extent(cd.iso, "ZANDORAX.1", len(cd.iso) // 2048 + 100))
    rec = [x for x in root_records(cd.iso) if x[2].startswith("ZANDORAX.1")][0]
    arc_extent = struct.unpack_from("<I", cd.iso, rec[0] + 2)[0]
    disc("truncated", iso=cd.iso[:(arc_extent + 2) * 2048])
    # an Alcohol image whose descriptor gives the data track no length
    p = os.path.join(out, "nolength", "zandorax.mds")
    write(os.path.join(out, "nolength", "zandorax.mdf"), mode1(cd.iso))
    write(p, mds([(0xAA, 1, 2352, 0, 0, 0)], 0, ["*.mdf"]))
    res["nolength"] = p
    return res


def main():
    out, standin, tool = sys.argv[1:4]
    cd = GameCd(os.path.join(out, "parts"), standin, tool)
    for fmt in FORMATS:
        print(fmt, *cd.image(fmt, os.path.join(out, fmt)))
    for name, path in variants(cd, os.path.join(out, "bad")).items():
        print(name, path)
    # fuzz seeds: a small disc of three members, and its damaged volumes
    small = [("ZANDORAX.EXE", b"MZ" + b"\x90" * 3000), ("DEFAULT.CFG", DEFAULT_CFG), ("A.DAT", b"abc" * 100)]
    arc, idx = pack(os.path.join(out, "seedparts"), tool, small)
    seed = make_iso(os.path.join(out, "seedparts"), arc, idx, loose={"README.TXT": b"hello"})
    write(os.path.join(out, "seeds", "small.iso"), seed)
    write(os.path.join(out, "seeds", "past.iso"), set_extent(seed, "ZANDORAX.1", 9999))
    write(os.path.join(out, "ok"), b"")


if __name__ == "__main__":
    main()
