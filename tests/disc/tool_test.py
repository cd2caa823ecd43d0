#!/usr/bin/env python3
"""End-to-end test of zndrx-disc: track tables, extraction byte for byte, and failures.
   tool_test.py ZNDRX_DISC FIXTURES"""
import os
import subprocess
import sys
import struct
import tempfile

TOOL, FX = sys.argv[1], sys.argv[2]
failures = []


def run(*args):
    p = subprocess.run([TOOL, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def L(rel):
    return os.path.join(FX, "L", rel)


iso = open(os.path.join(FX, "fs.iso"), "rb").read()

# Track tables: number, audio/data, file, kind, offset, sector size, data offset, length.
tables = {
    "cuem1/game.cue": [["1", "data", L("cuem1/game.bin"), "raw", "0", "2352", "16", "483"],
                       ["2", "audio", L("cuem1/game.bin"), "raw", "1136016", "2352", "16", "300"]],
    "cuem2/game.cue": [["1", "data", L("cuem2/game.bin"), "raw", "0", "2352", "24", "333"],
                       ["2", "audio", L("cuem2/track02.wav"), "wav", "0", "2352", "16", "0"]],
    "iso/game.iso": [["1", "data", L("iso/game.iso"), "raw", "0", "2048", "0", "333"],
                     ["2", "audio", L("iso/Track 02.wav"), "wav", "0", "0", "0", "0"],
                     ["3", "audio", L("iso/Track 03.mp3"), "mp3", "0", "0", "0", "0"],
                     ["4", "audio", L("iso/Track 04.ogg"), "ogg", "0", "0", "0", "0"],
                     ["5", "audio", L("iso/Track 05.flac"), "flac", "0", "0", "0", "0"]],
    "nrgetnf/game.nrg": [["1", "data", L("nrgetnf/game.nrg"), "raw", "0", "2352", "24", "333"]],
}
for rel, want in tables.items():
    rc, out, err = run(L(rel))
    got = [line.split("\t") for line in out.splitlines()]
    check(rc == 0 and got == want, f"table of {rel}: rc {rc}, {got!r}, {err!r}")

# Extraction from every layout gives the file system written by genisoimage.
with tempfile.TemporaryDirectory() as tmp:
    out = os.path.join(tmp, "track1.iso")
    new = ["nrg%s%02x/game.nrg" % (kind, code) for kind in ("dao", "tao")
           for code in (0x00, 0x02, 0x03, 0x05, 0x06, 0x0F, 0x11)]
    new += ["mdse9/game.mds", "mdswide/disc.mds", "bin2448/game.bin", "bin2336/game.bin", "cuecr/game.cue",
            "cuespace/game.cue", "cueutf8/game.cue", "cuewide/game.cue"]
    for rel in ["iso/game.iso", "binm2/game.bin", "cue2336/game.cue", "ccdm2/game.img", "mds2448/disc.mds",
                "nrgdaox/game.nrg", "nrgetn2/game.nrg"] + new:
        rc, _, err = run(L(rel), "--extract", "1", out)
        data = open(out, "rb").read() if os.path.exists(out) else b""
        check(rc == 0 and data == iso, f"extract from {rel}: rc {rc}, {len(data)} bytes, {err!r}")
        if os.path.exists(out):
            os.remove(out)

    # Nero track at once, Mode 2 in 2,336-byte sectors: the volume descriptor where it belongs.
    rc, _, err = run(L("nrgtao03/game.nrg"), "--extract", "1", out)
    with open(out, "rb") as f:
        f.seek(16 * 2048)
        check(rc == 0 and f.read(6) == b"\x01CD001", f"nrgtao03 sector 16: rc {rc}, {err!r}")
    os.remove(out)

    # Names a sheet gives that reach the network or a device: exit 1, the name and line in the
    # message, before anything is opened.
    hostile = os.path.join(tmp, "hostile")
    os.makedirs(hostile)
    for name in ("\\\\server\\share\\x.bin", "\\\\?\\C:\\x.bin", "\\\\.\\pipe\\x", "CON", "COM1.bin", "nul.txt"):
        cue = os.path.join(hostile, "g.cue")
        with open(cue, "w") as f:
            f.write('FILE "%s" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n' % name)
        rc, stdout, err = run(cue)
        check(rc == 1 and "cannot open %s (g.cue, line 1)" % name in err and stdout == "", f"{name}: rc {rc}, {err!r}")
    fifo = os.path.join(hostile, "track.bin")
    os.mkfifo(fifo)
    cue = os.path.join(hostile, "fifo.cue")
    with open(cue, "w") as f:
        f.write("FILE track.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n")
    try:
        p = subprocess.run([TOOL, cue], capture_output=True, text=True, timeout=20)
        check(p.returncode == 1 and "cannot open %s (fifo.cue, line 1)" % fifo in p.stderr, f"fifo: {p!r}")
    except subprocess.TimeoutExpired:
        check(False, "fifo: zndrx-disc waited on the FIFO")

    # A sheet with absolute names, moved to another folder: its files are found beside it.
    moved = os.path.join(tmp, "moved")
    os.makedirs(moved)
    with open(L("cuem1/game.bin"), "rb") as f:
        open(os.path.join(moved, "game.bin"), "wb").write(f.read())
    cue = os.path.join(moved, "game.cue")
    with open(cue, "w") as f:
        f.write('FILE "/zndrx-nowhere/rips/game.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n')
    rc, _, err = run(cue, "--extract", "1", out)
    data = open(out, "rb").read()[:len(iso)] if os.path.exists(out) else b""
    check(rc == 0 and data == iso and "not found, using %s beside the descriptor" % os.path.join(moved, "game.bin")
          in err, f"moved sheet: rc {rc}, {err!r}")
    os.remove(out)

    # Failures: exit code 1 and the reason.
    toc = os.path.join(tmp, "game.toc")
    open(toc, "w").close()
    cases = [
        ((toc,), "unrecognised image format: " + toc),
        ((os.path.join(tmp, "x.ccd"),), "cannot open " + os.path.join(tmp, "x.img")),
        ((L("cuem1/game.cue"), "--extract", "2", out), "track 2 is an audio track"),
        ((L("cuem1/game.cue"), "--extract", "9", out), "no track 9"),
        ((L("cuem1/game.cue"), "--extract", "1x", out), "no track 1x"),
        ((L("cuem1/game.cue"), "--extract", "1", os.path.join(tmp, "no", "such", "dir")), "cannot write"),
        ((L("cuem1/game.cue"), "--bogus"), "usage: zndrx-disc IMAGE [--extract N OUT]"),
    ]
    open(os.path.join(tmp, "x.ccd"), "w").write("[TRACK 1]\nMODE=1\n")
    for args, msg in cases:
        rc, stdout, err = run(*args)
        check(rc == 1 and msg in err and stdout == "", f"{args}: rc {rc}, {err!r}")
        check(not os.path.exists(out), f"{args}: no output file is left behind")

    # A descriptor that claims more sectors than the file holds: the read fails half-way and
    # leaves no partial output.
    nrg = os.path.join(tmp, "cut.nrg")
    body = b"\0" * 2048 * 2
    etnf = b"ETNF" + struct.pack(">I", 20) + struct.pack(">III", 0, 2048 * 5, 0) + b"\0" * 8
    open(nrg, "wb").write(body + etnf + b"END!\0\0\0\0" + b"\0\0\0\0NERO" + struct.pack(">I", len(body)))
    rc, _, err = run(nrg, "--extract", "1", out)
    check(rc == 1 and "cannot read sectors" in err and not os.path.exists(out), f"cut image: rc {rc}, {err!r}")

print("zndrx-disc: %d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
