"""The readers of formats.py on files made here: the loader's 8-bit picture read pixel for pixel
with its colours, and every picture that is not the loader's layout refused rather than misread
(rows upside down, a cut file, another depth); a WAV file's data found behind a chunk of odd size."""
import struct
import unittest
import wave
import io

import formats


def bmp8(height=-200, bpp=8, cut=0):
    """A 320x200 8-bit picture laid out as the loader writes it (video/bmp.cpp): colour i is
    (r, g, b) = (i, 255 - i, i // 2), pixel (x, y) holds (x + 3 * y) & 255."""
    head = b"BM" + struct.pack("<IIi", formats.BMP8_SIZE, 0, 1078)
    head += struct.pack("<IiiHHIIiiII", 40, 320, height, 1, bpp, 0, 0, 0, 0, 256, 0)
    table = b"".join(bytes((i // 2, 255 - i, i, 0)) for i in range(256))
    rows = b"".join(bytes((x + 3 * y) & 255 for x in range(320)) for y in range(200))
    data = head + table + rows
    return data[:len(data) - cut]


class Bmp8(unittest.TestCase):
    def test_the_loaders_picture_reads_as_written(self):
        px, table = formats.read_bmp8(bmp8())
        self.assertEqual(len(px), 64000)
        self.assertEqual([px[0], px[319], px[320], px[199 * 320 + 5]], [0, 319 & 255, 3, (5 + 597) & 255])
        self.assertEqual([table[0], table[200]], [(0, 255, 0), (200, 55, 100)])
        colours = formats.bmp8_colours(bmp8())
        self.assertEqual(colours[320], bytes((1, 252, 3)))  # pixel (0, 1) is colour 3, as blue, green, red

    def test_another_layout_is_refused(self):
        cases = [("bottom-up rows", bmp8(height=200)), ("cut short", bmp8(cut=1)), ("4 bits", bmp8(bpp=4)),
                 ("not a BMP", b"PK" + bmp8()[2:])]
        for name, data in cases:
            with self.subTest(name), self.assertRaises(AssertionError):
                formats.read_bmp8(data)


class Wav(unittest.TestCase):
    def test_the_data_chunk_behind_a_chunk_of_odd_size(self):
        out = io.BytesIO()
        with wave.open(out, "wb") as w:
            w.setnchannels(2), w.setsampwidth(2), w.setframerate(44100)
            w.writeframes(bytes(range(16)))
        riff = out.getvalue()
        extra = b"LIST" + struct.pack("<I", 3) + b"abc" + b"\0"  # odd size, one pad byte
        data = riff[:36] + extra + riff[36:]
        data = data[:4] + struct.pack("<I", len(data) - 8) + data[8:]
        self.assertEqual(formats.wav_pcm(data), bytes(range(16)))
        with self.assertRaises(AssertionError):
            formats.wav_pcm(riff[:36])


if __name__ == "__main__":
    unittest.main()
