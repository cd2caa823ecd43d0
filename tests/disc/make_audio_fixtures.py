#!/usr/bin/env python3
"""Makes the fixtures of the audio decoder tests in one folder (argument 1), with the real tools:

  st44.wav      1.5 s, 44,100 Hz stereo, 16-bit (sox): 440 Hz left, 1,000 Hz right
  st44.raw      its samples alone, the reference of every decoded 44,100 Hz stereo file
  st44_24.wav   the same samples as 24-bit WAVE_FORMAT_EXTENSIBLE (sox)
  st44.flac     flac from st44.wav; st44_24.flac from st44_24.wav
  st44.mp3      lame from st44.wav; st44.ogg: oggenc; st44.opus: opusenc (decoded at 48,000 Hz)
  mo22.wav      2 s, 22,050 Hz mono, 16-bit (sox), 300 Hz; mo22.raw its samples
  mo22.flac, mo22.mp3, mo22.ogg from it
  st48.wav      1.5 s, 48,000 Hz stereo, 16-bit; st48.raw its samples; st48.opus from it
  UPPER.FLAC    st44.flac under an upper-case name
  long.flac     st44.flac whose header claims the largest possible length
  bad/          damaged or mislabelled files (see below)

Rebuilt from scratch on every run; nothing here is committed."""
import os
import shutil
import struct
import subprocess
import sys

OUT = os.path.abspath(sys.argv[1])


def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=OUT)


def raw(src):
    run("sox", src, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", os.path.splitext(src)[0] + ".raw")


shutil.rmtree(OUT, ignore_errors=True)
os.makedirs(os.path.join(OUT, "bad"))
run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "st44.wav", "synth", "1.5", "sine", "440", "sine", "1000", "vol", "0.5")
run("sox", "-n", "-r", "22050", "-c", "1", "-b", "16", "mo22.wav", "synth", "2", "sine", "300", "vol", "0.5")
run("sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "st48.wav", "synth", "1.5", "sine", "440", "sine", "1000", "vol", "0.5")
for w in ("st44.wav", "mo22.wav", "st48.wav"):
    raw(w)
run("sox", "st44.wav", "-b", "24", "st44_24.wav")
for base in ("st44", "st44_24", "mo22"):
    run("flac", "-s", base + ".wav", "-o", base + ".flac")
for base in ("st44", "mo22"):
    run("lame", "--quiet", base + ".wav", base + ".mp3")
    run("oggenc", "-Q", base + ".wav", "-o", base + ".ogg")
for base in ("st44", "st48"):
    run("opusenc", "--quiet", base + ".wav", base + ".opus")
shutil.copy(os.path.join(OUT, "st44.flac"), os.path.join(OUT, "UPPER.FLAC"))


def data(name):
    with open(os.path.join(OUT, name), "rb") as f:
        return f.read()


def bad(name, content):
    with open(os.path.join(OUT, "bad", name), "wb") as f:
        f.write(content)


text = b"this is not a sound file\n" * 40
for ext in ("wav", "flac", "mp3", "ogg", "opus"):
    bad("text." + ext, text)                       # plain text under each extension
    bad("empty." + ext, b"")                       # an empty file
bad("flac_as.wav", data("st44.flac"))              # a real file of another kind
bad("wav_as.flac", data("st44.wav"))
bad("ogg_as.opus", data("st44.ogg"))
bad("opus_as.ogg", data("st44.opus"))
bad("head.flac", data("st44.flac")[:60])           # cut inside the stream header
bad("head.ogg", data("st44.ogg")[:60])
bad("head.opus", data("st44.opus")[:60])
bad("head.wav", data("st44.wav")[:30])             # cut inside the fmt chunk
# A FLAC file with one byte of audio changed: its frame CRC (and MD5 signature) no longer match.
f = bytearray(data("st44.flac"))
f[len(f) // 2] ^= 0x40
bad("flipped.flac", bytes(f))
bad("tone.aiff", data("st44.wav"))                 # an extension no decoder takes


def ogg_crc(page):
    crc = 0
    for b in page:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
    return crc


def forge_comments(src, patch):
    """oggenc's file with its comment header changed by patch(data, offset of the comment
    count) and the page's CRC computed again, as a writer that meant it would."""
    d = bytearray(data(src))
    c = d.index(b"\x03vorbis")
    count_at = c + 11 + struct.unpack_from("<I", d, c + 7)[0]
    patch(d, count_at)
    page = d.rindex(b"OggS", 0, c)
    nsegs = d[page + 26]
    end = page + 27 + nsegs + sum(d[page + 27:page + 27 + nsegs])
    struct.pack_into("<I", d, page + 22, 0)
    struct.pack_into("<I", d, page + 22, ogg_crc(d[page:end]))
    return bytes(d)


# A comment count whose table size wraps (stb_vorbis would write past a tiny allocation), and a
# comment length past the packet.
bad("comments.ogg", forge_comments("st44.ogg", lambda d, at: struct.pack_into("<I", d, at, 0x20000001)))
bad("commentlen.ogg", forge_comments("st44.ogg", lambda d, at: struct.pack_into("<I", d, at + 4, 0x7FFFFFF0)))
# STREAMINFO claiming 2^36 - 1 samples (the field's largest value) for the 66,150 it holds:
# a forged length must not make decoding fail or ask for that much memory.
f = bytearray(data("st44.flac"))
assert f[:4] == b"fLaC" and f[4] & 0x7F == 0
f[21] |= 0x0F
f[22:26] = b"\xff\xff\xff\xff"
with open(os.path.join(OUT, "long.flac"), "wb") as out:
    out.write(bytes(f))
