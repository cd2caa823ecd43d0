"""Save states from the options menu of the real zndrx.exe under Wine (GDI, the 640x400 menu): F1,
the Game tab, its slot line showing slot 1 empty and a damaged slot 3 refused; Right picks slot 2,
"Save into slot 2" saves it (the game goes on for the frame that takes the state and is held
again), the line and slot 2's card then show the state's date, time and picture, the picture
being the frame the state holds; "Load from slot 2" loads it; the message line tells each outcome;
picking slot 3 shows why it is refused. The stand-in counts its seconds only while the menu is
closed, so the run ends on its own once Esc closes it.
"""
import os
import re
import struct
import subprocess
import sys
import threading
import time
import unittest
import zlib

import bench
from formats import file_bytes, read_bmp32
from test_3do_menu import read_line
from test_menu import DOWN, ESC, F1, RIGHT, TAB, UP, ENTER, Overlay, autovk, load_font, overlay_pixel

sys.path.insert(0, os.path.join(bench.TOP, "tests", "standin"))
import testcard  # noqa: E402

WM_KEYDOWN = 0x100
FOOTER_Y, FOOTER_RGB = 362, (170, 170, 190)
VALUE_RGB, SELECTED_VALUE_RGB = (230, 190, 80), (255, 220, 90)
CARD_Y, CARD_W, CARD_H = 200, 120, 75  # the slot cards under the Game tab's lines
GOLD, NONE_RGB, BOX = (240, 180, 40), (150, 150, 175), (24, 26, 50)
THUMB_W, THUMB_H = 80, 50


def card_x(slot):
    return 65 + (slot - 1) * (CARD_W + 10)


def sections(data):
    """{tag: bytes} of a whole state file's sections."""
    packed = struct.unpack_from("<I", data, 64)[0]
    raw = zlib.decompress(data[72:72 + packed])
    out, at = {}, 0
    while at + 8 <= len(raw):
        tag, n = raw[at:at + 4].decode("latin-1"), struct.unpack_from("<I", raw, at + 4)[0]
        out.setdefault(tag, raw[at + 8:at + 8 + n])
        at += 8 + n
    return out, raw[:4].decode("latin-1")


def thumb_of(vga, pal):
    """The 80x50 picture of a frame: each pixel the rounded mean of a 4x4 block in the colours
    the presenters show (value * 255 / 63)."""
    lut = [tuple(c * 255 // 63 for c in pal[i]) for i in range(256)]
    out = bytearray()
    for ty in range(THUMB_H):
        for tx in range(THUMB_W):
            s = [0, 0, 0]
            for y in range(4):
                for x in range(4):
                    c = lut[vga[(ty * 4 + y) * 320 + tx * 4 + x]]
                    for i in range(3):
                        s[i] += c[i]
            out += bytes((v + 8) // 16 for v in s)
    return bytes(out)


def damaged_state():
    """A whole state file of this format whose CRC-32 does not hold."""
    body = zlib.compress(b"\0" * 64)
    head = b"ZNDRXST\x1a" + struct.pack("<I", 2) + b"0.0.0".ljust(32, b"\0")
    head += struct.pack("<IIqIII", 0, 5, 1700000000, 64, len(body), 0)
    return head + body + struct.pack("<I", zlib.crc32(head + body) ^ 1)


class MenuStates:
    """One run: F1 and Tab three times (the Game tab, "Slot" selected), a damaged slot 3. Each step
    posts its keys, waits for its log line, then captures the window."""

    def __init__(self, name, seconds=2, ini=None):
        self.folder = bench.layout(name, ini=ini)
        os.makedirs(os.path.join(self.folder, "saves"))
        with open(os.path.join(self.folder, "saves", "slot3.state"), "wb") as f:
            f.write(damaged_state())
        self.result = {}
        keys = autovk((140, F1), (150, TAB), (160, TAB), (170, TAB))
        self.runner = threading.Thread(target=lambda: self.result.setdefault("r", bench.run(
            self.folder, ["seconds=%d" % seconds], env={"ZDRX_AUTOVK": keys, "ZDRX_GDI": "1"}, timeout=120)))
        self.runner.start()

    def log_now(self):
        return bench.log_now(self.folder)

    def wait_log(self, pattern, seconds=60):
        return bench.wait_log(self.folder, pattern, seconds)

    def keys(self, *vks):
        subprocess.run([bench.WINE_RUN, os.path.join(bench.STAGE, "tools", "winmsg.exe"),
                        bench.windows_path(self.folder)] + ["150:%x:%x:1" % (WM_KEYDOWN, vk) for vk in vks],
                       env=bench.wine_env(), timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def shot(self, name):
        out = os.path.join(self.folder, name + ".bmp")
        subprocess.run([bench.WINE_RUN, os.path.join(bench.STAGE, "tools", "grabwin.exe"),
                        bench.windows_path(self.folder), "500", bench.windows_path(self.folder) + name + ".bmp"],
                       env=bench.wine_env(), timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return read_bmp32(file_bytes(out)) if os.path.exists(out) else None

    def end(self, esc=True):
        if esc:
            self.keys(ESC)
        self.runner.join()
        return self.result["r"]


class StatesFromTheMenu(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.font = load_font()
        m = cls.m = MenuStates("menu_states")
        cls.opened = m.wait_log(r"AUTOVK frame \d+: vk 0x09\n(.|\n)*AUTOVK frame \d+: vk 0x09\n(.|\n)*"
                                r"AUTOVK frame \d+: vk 0x09\n")
        cls.first = m.shot("first")
        m.keys(RIGHT, DOWN, ENTER)  # slot 2, "Save into slot 2"
        cls.saved = m.wait_log(r"state: slot 2 saved, frame (\d+) ")
        cls.after_save = m.shot("saved")
        m.keys(DOWN, ENTER)  # "Load from slot 2"
        cls.loaded = m.wait_log(r"state: slot 2 loaded, frame (\d+) ")
        cls.after_load = m.shot("loaded")
        m.keys(UP, UP, RIGHT)  # "Slot", slot 3
        cls.refused = m.shot("refused")
        cls.r = m.end()
        path = os.path.join(m.folder, "saves", "slot2.state")
        cls.state = file_bytes(path) if os.path.exists(path) else None

    def line(self, shot, row, rgb):
        return read_line(shot, self.font, 72 + 17 * row, rgb, lambda n: 556 - 8 * n)

    def footer(self, shot):
        return read_line(shot, self.font, FOOTER_Y, FOOTER_RGB, lambda n: 60 + (520 - 8 * n) // 2)

    def card_word(self, shot, slot, word):
        """Pixels of slot's card box that differ from a dark box with word centred in it."""
        o = Overlay(self.font)
        x, y = card_x(slot), CARD_Y + 18
        o.fill(x, y, x + CARD_W - 1, y + CARD_H - 1, BOX + (255,))
        o.text(x + (CARD_W - 8 * len(word)) // 2, y + (CARD_H - 16) // 2, word, NONE_RGB)
        return sum(overlay_pixel(shot, px, py) != tuple(o.px[py * 640 + px][:3])
                   for py in range(y + 1, y + CARD_H - 1) for px in range(x + 1, x + CARD_W - 1))

    def test_the_run_saved_loaded_and_ended(self):
        self.assertIsNotNone(self.opened, self.m.log_now()[-2000:])
        self.assertIsNotNone(self.saved, self.m.log_now()[-2000:])
        self.assertIsNotNone(self.loaded, self.m.log_now()[-2000:])
        self.assertEqual(self.saved.group(1), self.loaded.group(1))
        self.assertEqual(self.r.rc, 0, self.r.log[-2000:])
        self.assertEqual(self.r.rep("end"), "seconds")
        log = self.r.log
        self.assertLess(log.index("menu aperto"), log.index("state: slot 2 saved"))
        self.assertLess(log.index("state: slot 2 loaded"), log.index("menu chiuso"))

    def test_slot_1_empty_and_the_damaged_slot_3_refused(self):
        s = self.first
        self.assertIsNotNone(s)
        self.assertEqual(self.line(s, 1, SELECTED_VALUE_RGB), "< 1: empty >")
        self.assertEqual(self.line(s, 2, VALUE_RGB), "")  # "Save into slot 1": an action, no value
        for slot, word in ((1, "empty"), (2, "empty"), (3, "refused"), (4, "empty")):
            self.assertLess(self.card_word(s, slot, word), 8, slot)
        self.assertEqual(overlay_pixel(s, card_x(1) - 2, CARD_Y + 16), GOLD)  # the chosen slot's frame
        self.assertNotEqual(overlay_pixel(s, card_x(2) - 2, CARD_Y + 16), GOLD)
        r = self.refused
        self.assertEqual(self.line(r, 1, SELECTED_VALUE_RGB), "< 3: refused (damaged file) >")
        self.assertEqual(overlay_pixel(r, card_x(3) - 2, CARD_Y + 16), GOLD)

    def test_saved_slot_shows_its_time_and_the_picture_of_its_frame(self):
        self.assertIsNotNone(self.state, "slot 2 was not written")
        secs = struct.unpack_from("<q", self.state, 52)[0]
        tm = time.localtime(secs)
        frame = struct.unpack_from("<I", self.state, 48)[0]
        s = self.after_save
        self.assertEqual(self.footer(s), "Slot 2 saved, frame %d" % frame)
        self.assertEqual(self.line(s, 1, VALUE_RGB), "< 2: %s >" % time.strftime("%Y-%m-%d %H:%M:%S", tm))
        # The state's first section is its picture, made from the frame it holds.
        secs_, first = sections(self.state)
        self.assertEqual(first, "THMB")
        thumb = secs_["THMB"]
        self.assertEqual(thumb, thumb_of(secs_["VID "][:64000], testcard.palette()))
        static = thumb_of(bytes(testcard.card()).ljust(64000, b"\0"), testcard.palette())
        rows = testcard.STATIC_ROWS // 4
        self.assertEqual(thumb[:rows * THUMB_W * 3], static[:rows * THUMB_W * 3])  # the test card
        # The card shows it, each of its pixels 1.5 wide and high.
        x, y = card_x(2), CARD_Y + 18
        bad = 0
        for dy in range(CARD_H):
            for dx in range(CARD_W):
                i = ((dy * 2 // 3) * THUMB_W + dx * 2 // 3) * 3
                bad += overlay_pixel(s, x + dx, y + dy) != tuple(thumb[i:i + 3])
        self.assertLess(bad, CARD_W * CARD_H // 50)
        # Its number and date above, its time below, in the chosen slot's gold.
        self.assertEqual(read_line(s, self.font, CARD_Y, SELECTED_VALUE_RGB, lambda n: x),
                         "2 " + time.strftime("%Y-%m-%d", tm))
        self.assertEqual(read_line(s, self.font, y + CARD_H + 3, SELECTED_VALUE_RGB, lambda n: x),
                         time.strftime("%H:%M:%S", tm))

    def test_load_tells_its_outcome_in_the_message_line(self):
        self.assertIsNotNone(self.state, "slot 2 was not written")
        frame = struct.unpack_from("<I", self.state, 48)[0]
        self.assertEqual(self.footer(self.after_load), "Slot 2 loaded, frame %d" % frame)


if __name__ == "__main__":
    unittest.main()
