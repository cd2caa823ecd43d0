#!/usr/bin/env python3
"""Makes the disc-image fixtures of the tests in one folder (argument 1):

  fs.iso            an ISO 9660 file system written by genisoimage (the reference bytes)
  L/<layout>/...    that file system in every layout the loader reads: plain, raw Mode 1 and
                    Mode 2, 2,336 and 2,448-byte sectors, cue sheets, CloneCD, Alcohol, Nero
  audio/            loose audio files made with sox, flac, lame and oggenc
  big/game.iso      a sparse 614,400,000-byte plain image
  seeds/<parser>/   small inputs for the fuzz targets

Everything is rebuilt from scratch on every run; nothing here is committed."""
import os
import random
import shutil
import struct
import subprocess
import sys

OUT = os.path.abspath(sys.argv[1])
SYNC = b"\x00" + b"\xff" * 10 + b"\x00"
AUDIO_SECTORS = 300
PREGAP = 150


def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def bcd(v):
    return ((v // 10) << 4) | (v % 10)


def header(lba, mode):
    a = lba + 150
    return SYNC + bytes([bcd(a // 4500), bcd(a // 75 % 60), bcd(a % 75), mode])


SUBHEADER = bytes([0, 0, 8, 0, 0, 0, 8, 0])


def mode1(lba, data):  # 2,352 bytes: sync, header, user data, EDC/ECC area (not computed)
    return header(lba, 1) + data + b"\x00" * 288


def mode2(lba, data):  # 2,352 bytes, Mode 2 Form 1: sync, header, subheader, user data, EDC/ECC
    return header(lba, 2) + SUBHEADER + data + b"\x00" * 280


def mode2_2336(lba, data):
    return SUBHEADER + data + b"\x00" * 280


def with_sub(sector):  # raw sector followed by 96 bytes of subchannel data
    return sector + bytes((i * 7) & 0xFF for i in range(96))


def sectors(iso):
    return [iso[i:i + 2048] for i in range(0, len(iso), 2048)]


def layout(iso, make, start=0):
    return b"".join(make(start + i, s) for i, s in enumerate(sectors(iso)))


def audio_pcm(n_sectors, seed=1):
    rnd = random.Random(seed)
    return bytes(rnd.getrandbits(8) for _ in range(n_sectors * 2352))


def msf(lba):
    return "%02d:%02d:%02d" % (lba // 4500, lba // 75 % 60, lba % 75)


def make_tree(root):
    rnd = random.Random(42)
    write(os.path.join(root, "README.TXT"), b"ZNDRX disc fixture\r\n" * 40)
    write(os.path.join(root, "IMAGE.DAT"), b"".join(b"FILE%03d.BIN %d\r\n" % (i, i * 977) for i in range(60)))
    write(os.path.join(root, "DATA", "BIG.BIN"), bytes(rnd.getrandbits(8) for _ in range(300000)))
    write(os.path.join(root, "DATA", "SMALL.DAT"), bytes(range(256)) * 4)


# ---------------------------------------------------------------- Alcohol and Nero writers

def mds(tracks, session_end, names, lead_in=True):
    """tracks: (mode, point, sector_size, first_sector, byte_offset, name_index or None);
    names: list of (text, wide). Returns the descriptor."""
    blocks = []
    if lead_in:
        for p in (0xA0, 0xA1, 0xA2):
            blocks.append((0xAA, p, 0, 0, 0, None))
    blocks += tracks
    head = bytearray(88)
    head[0:16] = b"MEDIA DESCRIPTOR"
    head[16:18] = b"\x01\x05"
    sess_off = 88
    blk_off = sess_off + 24
    fnb_off = blk_off + 80 * len(blocks)
    name_off = fnb_off + 16 * len(names)
    struct.pack_into("<I", head, 80, sess_off)
    sess = bytearray(24)
    struct.pack_into("<i", sess, 0, -150)
    struct.pack_into("<I", sess, 4, session_end)
    struct.pack_into("<H", sess, 8, 1)
    sess[10] = len(blocks)
    sess[11] = 3 if lead_in else 0
    struct.pack_into("<I", sess, 20, blk_off)
    fnbs = bytearray()
    name_data = bytearray()
    for text, wide in names:
        raw = (text.encode("utf-16-le") + b"\x00\x00") if wide else (text.encode("ascii") + b"\x00")
        fnbs += struct.pack("<II", name_off + len(name_data), 1 if wide else 0) + b"\x00" * 8
        name_data += raw
    body = bytearray()
    for mode, point, ss, first, off, ni in blocks:
        b = bytearray(80)
        b[0] = mode
        b[4] = point
        struct.pack_into("<H", b, 16, ss)
        struct.pack_into("<I", b, 36, first)
        struct.pack_into("<Q", b, 40, off)
        if ni is not None:
            struct.pack_into("<I", b, 52, fnb_off + 16 * ni)
        body += b
    return bytes(head + sess + body + fnbs + name_data)


def nrg_chunk(ident, data):
    return ident + struct.pack(">I", len(data)) + data


def dao(tracks, wide):
    """tracks: (sector_size, mode, start, end); the mode is one byte (entry byte 14), byte 15 and
    the two after it another field, as Nero writes them."""
    d = bytearray(struct.pack(">I", 0) + b"\x00" * 14 + b"\x00\x00")
    d += bytes([1, len(tracks)])
    for ss, mode, start, end in tracks:
        e = b"\x00" * 12 + struct.pack(">HBB", ss, mode, 1) + b"\x00\x01"
        if wide:
            e += struct.pack(">QQQ", start, start, end)
        else:
            e += struct.pack(">III", start, start, end)
        d += e
    return bytes(d)


def etn(tracks, wide):
    """tracks: (start, length_bytes, mode)"""
    d = b""
    for start, length, mode in tracks:
        if wide:
            d += struct.pack(">QQI", start, length, mode) + b"\x00" * 12
        else:
            d += struct.pack(">III", start, length, mode) + b"\x00" * 8
    return d


def nrg(payload, chunks, new_footer):
    at = len(payload)
    body = payload + b"".join(chunks) + nrg_chunk(b"END!", b"")
    if new_footer:
        return body + b"NER5" + struct.pack(">Q", at)
    return body + b"\x00\x00\x00\x00NERO" + struct.pack(">I", at)


# ---------------------------------------------------------------- the layouts

def make_layouts(iso, L):
    n = len(iso) // 2048
    pcm = audio_pcm(AUDIO_SECTORS)
    m1 = layout(iso, mode1)
    m2 = layout(iso, mode2)

    write(f"{L}/iso/game.iso", iso)
    write(f"{L}/binm1/game.bin", m1)
    write(f"{L}/binm2/game.bin", m2)

    # cue sheet, Mode 1 data and an audio track with a pregap (INDEX 00) in one file
    write(f"{L}/cuem1/game.bin", m1 + b"\x00" * (PREGAP * 2352) + pcm)
    write(f"{L}/cuem1/game.cue", (
        'FILE "game.bin" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n'
        '  TRACK 02 AUDIO\r\n    INDEX 00 %s\r\n    INDEX 01 %s\r\n' % (msf(n), msf(n + PREGAP))).encode())
    # Mode 2 data, audio in its own WAVE file
    write(f"{L}/cuem2/game.bin", m2)
    shutil.copy(f"{OUT}/audio/tone.wav", f"{L}/cuem2/track02.wav")
    write(f"{L}/cuem2/game.cue", (
        'REM made for the tests\nFILE "game.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n'
        'FILE "track02.wav" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n').encode())
    write(f"{L}/cue2048/Game (Track 01).bin", iso)
    write(f"{L}/cue2048/game.cue",
          b'FILE "Game (Track 01).bin" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n')
    write(f"{L}/cue2336/game.bin", layout(iso, mode2_2336))
    write(f"{L}/cue2336/game.cue", b'FILE game.bin BINARY\n  TRACK 01 MODE2/2336\n    INDEX 01 00:00:00\n')

    # CloneCD
    for name, data in (("ccdm1", m1), ("ccdm2", m2)):
        write(f"{L}/{name}/game.img", data + pcm)
        write(f"{L}/{name}/game.sub", b"\x00" * 96)
        write(f"{L}/{name}/game.ccd", (
            "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=5\r\nSessions=1\r\n"
            "[Entry 0]\r\nSession=1\r\nPoint=0xa0\r\n"
            "[TRACK 1]\r\nMODE=%d\r\nINDEX 1=0\r\n[TRACK 2]\r\nMODE=0\r\nINDEX 1=%d\r\n"
            % (1 if name == "ccdm1" else 2, n)).encode())

    # Alcohol: lead-in points, "*.mdf" in an 8-bit file-name block
    write(f"{L}/mds/game.mdf", m1 + pcm)
    write(f"{L}/mds/game.mds", mds([(0xAA, 1, 2352, 0, 0, 0), (0xA9, 2, 2352, n, n * 2352, 0)],
                                   n + AUDIO_SECTORS, [("*.mdf", False)]))
    # Alcohol: 2,448-byte Mode 2 sectors in a file named by a UTF-16 file-name block
    write(f"{L}/mds2448/data file.mdf", b"".join(with_sub(mode2(i, s)) for i, s in enumerate(sectors(iso))))
    write(f"{L}/mds2448/disc.mds", mds([(0xEC, 1, 2448, 0, 0, 0)], n, [("data file.mdf", True)]))

    # Nero
    write(f"{L}/nrgdaox/game.nrg", nrg(m1 + pcm, [nrg_chunk(b"CUEX", b"\x00" * 16), nrg_chunk(
        b"DAOX", dao([(2352, 0x05, 0, len(m1)), (2352, 0x07, len(m1), len(m1) + len(pcm))], True))], True))
    write(f"{L}/nrgdaoi/game.nrg", nrg(iso, [nrg_chunk(b"DAOI", dao([(2048, 0, 0, len(iso))], False))], False))
    write(f"{L}/nrgetn2/game.nrg", nrg(iso + pcm, [nrg_chunk(
        b"ETN2", etn([(0, len(iso), 0), (len(iso), len(pcm), 7)], True))], True))
    write(f"{L}/nrgetnf/game.nrg", nrg(m2, [nrg_chunk(b"ETNF", etn([(0, len(m2), 6)], False))], False))

    # Nero, one image per track mode, as Nero lays them out: disc at once (DAOX) and track at once
    # (ETN2, ETNF for the old footer), the data track in the mode's sectors and, for the modes with
    # subchannel, an audio track with subchannel after it.
    sub_pcm = b"".join(with_sub(pcm[i:i + 2352]) for i in range(0, len(pcm), 2352))
    by_mode = {
        0x00: (iso, None), 0x02: (iso, None), 0x03: (layout(iso, mode2_2336), None),
        0x05: (m1, pcm), 0x06: (m2, pcm),
        0x0F: (b"".join(with_sub(mode1(i, s)) for i, s in enumerate(sectors(iso))), sub_pcm),
        0x11: (b"".join(with_sub(mode2(i, s)) for i, s in enumerate(sectors(iso))), sub_pcm),
    }
    sizes = {0x00: 2048, 0x02: 2048, 0x03: 2336, 0x05: 2352, 0x06: 2352, 0x0F: 2448, 0x11: 2448}
    for code, (data, audio) in by_mode.items():
        ss = sizes[code]
        atype, acode = (2448, 0x10) if ss == 2448 else (2352, 0x07)
        body = data + (audio or b"")
        dao_tracks = [(ss, code, 0, len(data))]
        etn_tracks = [(0, len(data), code)]
        if audio:
            dao_tracks.append((atype, acode, len(data), len(body)))
            etn_tracks.append((len(data), len(audio), acode))
        info = [nrg_chunk(b"SINF", struct.pack(">I", len(dao_tracks))), nrg_chunk(b"MTYP", struct.pack(">I", 1))]
        write(f"{L}/nrgdao{code:02x}/game.nrg", nrg(body, [nrg_chunk(b"CUEX", b"\x00" * 16),
                                                          nrg_chunk(b"DAOX", dao(dao_tracks, True))] + info, True))
        old = code in (0x03, 0x06)
        write(f"{L}/nrgtao{code:02x}/game.nrg", nrg(body, [nrg_chunk(b"ETNF" if old else b"ETN2",
                                                                     etn(etn_tracks, not old))] + info, not old))

    # Alcohol 120%: Mode 2 Form 1 data (mode 0xEC) and an audio track of mode 0xE9
    write(f"{L}/mdse9/game.mdf", m2 + pcm)
    write(f"{L}/mdse9/game.mds", mds([(0xEC, 1, 2352, 0, 0, 0), (0xE9, 2, 2352, n, n * 2352, 0)],
                                     n + AUDIO_SECTORS, [("*.mdf", False)]))
    # Alcohol: a UTF-16 file name with letters beyond any 8-bit code page
    write(f"{L}/mdswide/\u30c7\u30a3\u30b9\u30af.mdf", m1)
    write(f"{L}/mdswide/disc.mds", mds([(0xAA, 1, 2352, 0, 0, 0)], n, [("\u30c7\u30a3\u30b9\u30af.mdf", True)]))

    # Plain images with no descriptor: raw sectors with subchannel, and 2,336-byte Mode 2 sectors
    write(f"{L}/bin2448/game.bin", b"".join(with_sub(mode1(i, s)) for i, s in enumerate(sectors(iso))))
    write(f"{L}/bin2336/game.bin", layout(iso, mode2_2336))

    # Cue sheets: CR line ends alone; an unquoted name with spaces; UTF-8 names (with and without the
    # mark), one with a letter of the Windows code page, one with letters of none
    write(f"{L}/cuecr/game.bin", m1)
    write(f"{L}/cuecr/game.cue", b'FILE "game.bin" BINARY\r  TRACK 01 MODE1/2352\r    INDEX 01 00:00:00\r')
    write(f"{L}/cuespace/My Game.bin", m1)
    write(f"{L}/cuespace/game.cue", b"FILE My Game.bin BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n")
    write(f"{L}/cueutf8/Zandorax \u00e9t\u00e9.bin", m1)
    write(f"{L}/cueutf8/game.cue", "\ufeffFILE \"Zandorax \u00e9t\u00e9.bin\" BINARY\n  TRACK 01 MODE1/2352\n"
          "    INDEX 01 00:00:00\n".encode("utf-8"))
    write(f"{L}/cuewide/\u30c7\u30a3\u30b9\u30af 1.bin", m2)
    write(f"{L}/cuewide/game.cue", "FILE \"\u30c7\u30a3\u30b9\u30af 1.bin\" BINARY\n  TRACK 01 MODE2/2352\n"
          "    INDEX 01 00:00:00\n".encode("utf-8"))

    # loose audio files beside a plain image
    for name in ("Track 01.wav", "Track 02.wav"):
        shutil.copy(f"{OUT}/audio/tone.wav", f"{L}/iso/{name}")
    shutil.copy(f"{OUT}/audio/tone.mp3", f"{L}/iso/Track 03.mp3")
    shutil.copy(f"{OUT}/audio/tone.ogg", f"{L}/iso/Track 04.ogg")
    shutil.copy(f"{OUT}/audio/tone.flac", f"{L}/iso/Track 05.flac")


def make_audio(A):
    os.makedirs(A, exist_ok=True)
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", f"{A}/tone.wav", "synth", "0.5", "sine", "440")
    run("flac", "-s", "-f", "-o", f"{A}/tone.flac", f"{A}/tone.wav")
    run("lame", "--quiet", f"{A}/tone.wav", f"{A}/tone.mp3")
    run("oggenc", "-Q", "-o", f"{A}/tone.ogg", f"{A}/tone.wav")


def make_seeds(S, L):
    small = bytes(range(256)) * 8 * 4  # four 2,048-byte sectors
    m1 = layout(small, mode1)
    for d in ("cue", "ccd", "mds", "nrg", "plain"):
        os.makedirs(f"{S}/{d}", exist_ok=True)
    for lay in ("cuem1", "cuem2", "cue2048", "cue2336"):
        shutil.copy(f"{L}/{lay}/game.cue", f"{S}/cue/{lay}.cue")
    write(f"{S}/cue/multi.cue", b'FILE "a.bin" BINARY\nTRACK 1 MODE1/2352\nINDEX 00 00:00:00\nINDEX 01 00:00:01\n'
          b'TRACK 2 AUDIO\nINDEX 01 00:00:03\nFILE "b.flac" WAVE\nTRACK 3 AUDIO\nINDEX 01 0:0:0\n'
          b'FILE c.bin MOTOROLA\nTRACK 4 AUDIO\nINDEX 1 00:01:00\n')
    for lay in ("ccdm1", "ccdm2"):
        shutil.copy(f"{L}/{lay}/game.ccd", f"{S}/ccd/{lay}.ccd")
    write(f"{S}/ccd/quoted.ccd", b"[TRACK 1]\nMODE = '2'\nINDEX 1=\"3\"\n[track 2]\nmode=0\nindex 1=2\n")
    shutil.copy(f"{L}/mds/game.mds", f"{S}/mds/game.mds")
    shutil.copy(f"{L}/mds2448/disc.mds", f"{S}/mds/wide.mds")
    write(f"{S}/mds/named.mds", mds([(0xAA, 1, 2352, 0, 0, 0), (0xA9, 2, 2352, 2, 2 * 2352, 1)], 4,
                                   [("*.mdf", False), ("a.bin", False)]))
    write(f"{S}/nrg/daox.nrg", nrg(m1, [nrg_chunk(b"DAOX", dao([(2352, 0x05, 0, 2352 * 2), (2352, 7, 2352 * 2,
                                                                                          len(m1))], True))], True))
    write(f"{S}/nrg/daoi.nrg", nrg(small, [nrg_chunk(b"DAOI", dao([(2048, 0, 0, len(small))], False))], False))
    write(f"{S}/nrg/etn2.nrg", nrg(m1, [nrg_chunk(b"ETN2", etn([(0, len(m1), 1), (0, 4096, 7)], True))], True))
    write(f"{S}/nrg/etnf.nrg", nrg(small, [nrg_chunk(b"ETNF", etn([(0, len(small), 0), (0, 2048, 7)], False))],
                                  False))
    for code in (0x03, 0x11):
        shutil.copy(f"{L}/nrgtao{code:02x}/game.nrg", f"{S}/nrg/tao{code:02x}.nrg")
    shutil.copy(f"{L}/cuecr/game.cue", f"{S}/cue/cr.cue")
    shutil.copy(f"{L}/cuespace/game.cue", f"{S}/cue/space.cue")
    shutil.copy(f"{L}/cuewide/game.cue", f"{S}/cue/wide.cue")
    shutil.copy(f"{L}/mdse9/game.mds", f"{S}/mds/e9.mds")
    # plain-image fuzz input: a count byte, that many names ending in a newline, then the image
    write(f"{S}/plain/iso.bin", b"\x03Track 02.wav\nTrack 03.mp3\ngame (Track 12) part 4.ogg\n" + small)
    write(f"{S}/plain/raw.bin", b"\x02x 05.flac\nx 05.wav\n" + m1)
    write(f"{S}/plain/repeated.bin", b"\xc0" + layout(small[:2048], mode1))


def main():
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    os.makedirs(OUT)
    tree = f"{OUT}/tree"
    make_tree(tree)
    run("genisoimage", "-quiet", "-r", "-J", "-V", "ZNDRX", "-o", f"{OUT}/fs.iso", tree)
    with open(f"{OUT}/fs.iso", "rb") as f:
        iso = f.read()
    assert len(iso) % 2048 == 0
    make_audio(f"{OUT}/audio")
    make_layouts(iso, f"{OUT}/L")
    make_seeds(f"{OUT}/seeds", f"{OUT}/L")
    os.makedirs(f"{OUT}/big")
    with open(f"{OUT}/big/game.iso", "wb") as f:
        f.truncate(614400000)
    write(f"{OUT}/ok", b"")


main()
