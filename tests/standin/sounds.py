"""The stand-in's own effect samples, 8-bit unsigned mono (silence 128): a tone and a noise
burst. gen_standin.py builds them into the image; the sound tests compute the expected mix from
the same bytes."""
import math


def tone():
    """2,205 samples of a 441 Hz sine at 11,025 Hz (25 samples a period), amplitude 100."""
    return bytes(128 + int(round(100 * math.sin(2 * math.pi * k / 25))) for k in range(2205))


def noise():
    """1,500 samples of a fading noise burst from a 32-bit linear congruential generator."""
    out, x = bytearray(), 12345
    for k in range(1500):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        amp = 127 * (1500 - k) // 1500
        out.append(128 + ((x >> 16) & 0xFF) * (2 * amp + 1) // 256 - amp)
    return bytes(out)
