"""Replays from the options menu of the real zndrx.exe under Wine (GDI, the 640x400 menu): on the
Game tab "Start recording" closes the menu and the game records from its next frame hook (the
line reads "Stop recording" when the menu opens again), "Stop recording" writes the file into the
replays folder (the message line names it), "Play" offers the newest file and plays it from its
start state once the menu closes.
"""
import os
import re
import time
import unittest

import bench
from test_menu import DOWN, ENTER, ESC, F1, TAB, autovk, load_font
from test_menu_states import FOOTER_RGB, FOOTER_Y, SELECTED_VALUE_RGB, MenuStates, read_line


class ReplaysFromTheMenu(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.font = load_font()
        m = cls.m = MenuStates("menu_replays", seconds=5)
        m.wait_log(r"(AUTOVK frame \d+: vk 0x09\n(.|\n)*){3}")
        m.keys(DOWN, DOWN, DOWN, ENTER)  # Save, Load, then "Start recording": the menu closes
        cls.started = m.wait_log(r"replay: recording into (.*) from frame (\d+)")
        time.sleep(1.5)  # the game records with the menu closed
        m.keys(F1)
        m.wait_log(r"menu aperto(.|\n)*menu chiuso(.|\n)*menu aperto")
        cls.recording = m.shot("recording")
        m.keys(ENTER)  # "Stop recording": the menu opens where it was
        cls.written = m.wait_log(r"replay: (\d+) frames recorded into (.*) \(\d+ bytes\)")
        cls.stopped = m.shot("stopped")
        m.keys(DOWN)
        cls.offered = m.shot("offered")
        m.keys(ENTER)  # "Play": the menu closes and the replay plays
        cls.playing = m.wait_log(r"replay: playing (.*) from a state \((\d+) frames\)", 30)
        cls.played = m.wait_log(r"replay: (.*) played to its end, (\d+) frames, each as recorded", 15)
        cls.r = m.end(esc=False)

    def footer(self, shot):
        return read_line(shot, self.font, FOOTER_Y, FOOTER_RGB, lambda n: 60 + (520 - 8 * n) // 2)

    def label(self, shot, row):
        return read_line(shot, self.font, 72 + 17 * row, (255, 255, 255), lambda n: 92)

    def test_recorded_from_the_menu_into_the_replays_folder(self):
        self.assertIsNotNone(self.started, self.m.log_now()[-2000:])
        self.assertLess(self.r.log.index("menu chiuso"), self.r.log.index("replay: recording into"))  # started closed
        self.assertEqual(self.label(self.recording, 5), "Stop recording (Shift+F9)")
        self.assertIsNotNone(self.written, self.m.log_now()[-2000:])
        path = self.written.group(2)
        name = path.split("\\")[-1]
        self.assertRegex(name, r"^\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.zrp$")
        self.assertTrue(os.path.exists(os.path.join(self.m.folder, "replays", name)))
        self.assertGreater(int(self.written.group(1)), 30)  # the frames with the menu closed
        self.assertEqual(self.footer(self.stopped), "Recording saved: " + name)
        self.assertEqual(self.label(self.stopped, 5), "Start recording (Shift+F9)")
        self.assertEqual(read_line(self.offered, self.font, 72 + 17 * 6, SELECTED_VALUE_RGB, lambda n: 556 - 8 * n),
                         "< %s >" % name[:-4])

    def test_played_from_the_menu_from_its_start_state(self):
        self.assertIsNotNone(self.playing, self.m.log_now()[-2000:])
        self.assertEqual(self.playing.group(1), self.written.group(2))
        self.assertEqual(self.playing.group(2), self.written.group(1))
        self.assertEqual(self.r.rc, 0, self.r.log[-2000:])
        self.assertEqual(self.r.rep("end"), "seconds")

    # The menu opened with F1 during the recording (to stop it) holds the game at whatever moment of
    # its frame it has reached; the recording ends before that frame, so every frame it holds plays
    # back as recorded.
    def test_played_from_the_menu_each_frame_as_recorded(self):
        self.assertIsNotNone(self.played, self.m.log_now()[-2000:])
        self.assertEqual(self.played.group(2), self.written.group(1))
        log = self.r.log
        self.assertIn("recording ends after frame %s, before the game was held" % self.written.group(1), log)
        self.assertRegex(log, r"replay: playing .*%s from a state" % re.escape(self.written.group(2).split("\\")[-1]))
        self.assertNotIn("differs from the recording", log)
        self.assertEqual(self.r.rc, 0, log[-2000:])
        self.assertEqual(self.r.rep("end"), "seconds")


if __name__ == "__main__":
    unittest.main()
