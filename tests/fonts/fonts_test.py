"""The two embedded fonts, read by fontconfig's fc-scan (FreeType underneath): each is one
TrueType face of the family the menu asks for, and holds every character the menu draws with
it, in all four languages."""
import os
import re
import struct
import subprocess
import unittest

TOP = os.environ["ZNDRX_TOP"]
ANTON = os.environ["ZNDRX_FONT_ANTON"]
BARLOW = os.environ["ZNDRX_FONT_BARLOW"]
ANTON_WOFF = os.environ["ZNDRX_WOFF_ANTON"]


def scan(path):
    out = subprocess.run(["fc-scan", "--format", "%{family}|%{style}|%{weight}|%{fontformat}|%{charset}\n", path],
                         capture_output=True, text=True, check=True).stdout.strip().splitlines()
    faces = []
    for line in out:
        family, style, weight, fmt, charset = line.split("|")
        cps = set()
        for part in charset.split():
            a, _, b = part.partition("-")
            cps.update(range(int(a, 16), int(b or a, 16) + 1))
        faces.append((family, style, int(weight), fmt, cps))
    return faces


def menu_texts():
    """Every character of the texts table (options/texts.cpp), the language names included."""
    with open(os.path.join(TOP, "base", "texts.cpp"), encoding="utf-8") as f:
        src = f.read()
    chars = set()
    for s in re.findall(r'"((?:[^"\\]|\\.)*)"', src):
        chars.update(ord(c) for c in s if ord(c) >= 32)
    return chars


class Fonts(unittest.TestCase):
    def test_each_file_is_one_truetype_face_of_its_family(self):
        # fontconfig's weights: 80 regular (400), 180 semibold (600)
        for path, family, weight in ((ANTON, "Anton", 80), (BARLOW, "Barlow Semi Condensed SemiBold", 180)):
            faces = scan(path)
            self.assertEqual(len(faces), 1, faces)
            self.assertEqual(faces[0][:4], (family, "Regular", weight, "TrueType"))

    def test_the_unpacked_font_is_the_size_its_woff_header_gives(self):
        # The WOFF header records the size of the sfnt it was made from; a rebuilt offset
        # table, directory and padding come to exactly that (Anton is embedded unchanged).
        with open(ANTON_WOFF, "rb") as f:
            total = struct.unpack_from(">I", f.read(20), 16)[0]
        self.assertEqual(os.path.getsize(ANTON), total)

    def test_the_menu_characters_are_there(self):
        latin1_letters = {c for c in range(0xC0, 0x100) if c not in (0xD7, 0xF7)}
        used = menu_texts() - {0x2190}  # the left arrow is the move-list panels' (another face)
        anton, barlow = scan(ANTON)[0][4], scan(BARLOW)[0][4]
        # Title and tabs: upper-cased texts in Anton; items, values, marks and help in Barlow.
        self.assertEqual(sorted(used - anton), [])
        self.assertEqual(sorted(latin1_letters - anton), [])
        marks = {0x2039, 0x203A, 0x25B2, 0x25BC}  # the value marks and the scroll marks
        self.assertEqual(sorted((used | latin1_letters | marks) - barlow), [])


if __name__ == "__main__":
    unittest.main()
