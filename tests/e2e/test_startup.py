"""Start-up on each stand-in build: identification, relocation, imports, hooks, the logo skip,
the entry point, and what the game saw of the intercepted calls."""
import os
import re
import subprocess
import unittest

import bench


class EachBuild(unittest.TestCase):
    def check_build(self, version):
        folder = bench.layout("build_" + version, version)
        r = bench.run(folder, ["quit", "extra"])
        log = r.log
        self.assertFalse(r.timed_out, log)
        self.assertEqual(r.rc, 0, log)
        self.assertIn("game version: %s" % bench.VERSION_NAMES[version], log)
        m = re.search(r"rilocazioni applicate: (\d+) \(delta 0x([0-9a-f]+)\)", log)
        self.assertTrue(m, log)
        self.assertGreater(int(m.group(1)), 0)
        self.assertNotEqual(int(m.group(2), 16), 0)
        self.assertIn("import risolti:", log)
        self.assertRegex(log, r"import risolti: \d+ \(mancanti 1\)")
        m = re.search(r"logos: film setup 0x([0-9a-f]+), cleanup 0x([0-9a-f]+)", log)
        self.assertTrue(m, log)
        self.assertNotEqual(int(m.group(1), 16), 0)
        self.assertNotEqual(int(m.group(2), 16), 0)
        self.assertIn("hook play_fmv (logos skipped)", log)
        self.assertIn("logo skipped: LOGO.FLI", log)
        self.assertRegex(log, r"salto all'entry point [0-9A-Fa-f]+")
        self.assertIn("riga di comando per il gioco: ZANDORAX.EXE quit extra \n", log + "\n")
        # What the game itself saw.
        self.assertEqual(r.rep("cmdline1"), "ZANDORAX.EXE quit extra")
        self.assertEqual(r.rep("cmdline2"), r.rep("cmdline1"))
        self.assertEqual(r.rep("borland32"), "nonnull")
        self.assertEqual(r.rep("gpa_name"), "nonnull same_as_import=1")
        # An ordinal goes to Windows untouched, so it gives Windows' own GetTickCount, not the game clock's.
        self.assertEqual(r.rep("gpa_ordinal"), "different")
        self.assertIn("virtual cd ok", r.rep("read_Q", ""))
        self.assertIn("virtual cd ok", r.rep("read_q", ""))
        self.assertIn("err=19", r.rep("write_Q", ""))
        self.assertIn('CreateFile("Q:\\WRITE.TST", W) -> negato: CD in sola lettura', log)
        self.assertTrue(r.rep("write_local", "").startswith("ok"))
        self.assertTrue(r.read("game", "LOCAL.TST") is not None)
        self.assertEqual(r.rep("findfirst"), "CDTEST.TXT")
        self.assertRegex(log, r'FindFirstFile\("Q:\\\*\.TXT" => .*\\cd\\\*\.TXT\) -> CDTEST\.TXT')
        self.assertRegex(log, r'GetFileAttributes\("Q:\\CDTEST\.TXT"\) -> 0x[0-9a-f]+')
        self.assertIn("console: ", log)
        self.assertEqual(r.rep("fmv_setup"), "1")
        self.assertEqual(r.rep("fmv_cleanup"), "1")
        self.assertEqual(r.rep("fmv_played"), "0")
        for kind in ("valloc_reserve", "valloc_commit", "valloc_any"):
            self.assertIn("ok", r.rep(kind, ""), kind)
        self.assertIn("ExitProcess(0) chiamato dal gioco", log)
        self.assertTrue(r.read("game", "ultimo_frame.bmp", binary=True))

    def test_1_0(self):
        self.check_build("1.0")

    def test_1_5(self):
        self.check_build("1.5")

    def test_1_6(self):
        self.check_build("1.6")


class Refused(unittest.TestCase):
    def test_one_changed_byte_is_an_unknown_build(self):
        data = bytearray(open(bench.standin_path("1.6"), "rb").read())
        data[0x400] ^= 0xFF
        folder = bench.layout("unknown", exe_bytes=bytes(data), ini="[zndrx]\nlanguage=en\n")
        r = bench.run(folder, ["quit"], timeout=20, closer=True)
        self.assertFalse(r.timed_out)
        self.assertEqual(r.rc, 1)
        m = re.search(r"unknown ZANDORAX.EXE: (\d+) bytes, CRC32 ([0-9a-f]{8})", r.log)
        self.assertTrue(m, r.log)
        self.assertEqual(int(m.group(1)), len(data))
        crc = m.group(2).upper()
        self.assertIn("ZNDRX", r.stdout)
        self.assertIn("This ZANDORAX.EXE build is not supported (%d bytes, CRC32 %s).|Supported: original CD 1.0 and patch 1.5."
                      % (len(data), crc), r.stdout)
        self.assertNotIn("salto all'entry point", r.log)

    def test_language_of_the_message(self):
        data = b"MZ" + bytes(0x3A) + b"\x40\x00\x00\x00" + b"PE\x00\x00" + bytes(100)
        cases = [  # (ini, LANG of the Windows session, expected start of the text)
            ("[zndrx]\nlanguage=EN\n", "it_IT.UTF-8", "This ZANDORAX.EXE"),
            ("[zndrx]\nlanguage=pt\n", "en_US.UTF-8", "Esta versão"),
            ("[zndrx]\nlanguage=de\n", "it_IT.UTF-8", "Questa versione"),
            (None, "es_ES.UTF-8", "Esta versión"),
            (None, "de_DE.UTF-8", "This ZANDORAX.EXE"),
        ]
        for ini, lang, start in cases:
            with self.subTest(ini=ini, lang=lang):
                folder = bench.layout("lang", exe_bytes=data, ini=ini)
                r = bench.run(folder, [], env={"LANG": lang, "LC_ALL": lang}, timeout=20, closer=True)
                self.assertEqual(r.rc, 1, r.log)
                self.assertIn(start, r.stdout)

    def test_broken_files_do_not_start(self):
        cases = {
            "short": b"MZ\x00\x00",
            "far_header": b"MZ" + bytes(0x3A) + b"\xf0\xff\xff\x7f" + bytes(64),
            "not_pe": b"MZ" + bytes(0x3A) + b"\x40\x00\x00\x00" + b"NE\x00\x00" + bytes(64),
        }
        for name, data in cases.items():
            with self.subTest(name=name):
                folder = bench.layout("broken_" + name, exe_bytes=data)
                r = bench.run(folder, ["quit"], timeout=20)
                self.assertFalse(r.timed_out)
                self.assertEqual(r.rc, 1)
                self.assertIn("not a PE file", r.log)

    def test_missing_game(self):
        # Without a game the setup starts instead; cancelling its first question ends the run.
        folder = bench.layout("missing", no_exe=True)
        keys = subprocess.Popen([bench.WINE_RUN, os.path.join(bench.STAGE, "tools", "setupkeys.exe"),
                                 bench.windows_path(folder), "30", "cancel"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=bench.wine_env())
        r = bench.run(folder, ["quit"], timeout=40)
        out = keys.communicate(timeout=30)[0].decode("utf-8", "replace")
        self.assertEqual(r.rc, 1)
        self.assertIn("You need your original Zandorax CD", out)
        self.assertNotIn("impossibile aprire", r.log)


class Switches(unittest.TestCase):
    def test_cd_letter(self):
        folder = bench.layout("cdletter")
        r = bench.run(folder, ["quit"], env={"ZDRX_CDLETTER": "d"})
        self.assertEqual(r.rc, 0, r.log)
        self.assertRegex(r.log, r"virtual CD D: -> .*\\cd")
        # The game's Q: is now an ordinary (missing) drive.
        self.assertNotIn("virtual cd ok", r.rep("read_Q", ""))
        self.assertRegex(r.log, r'CreateFile\("Q:\\CDTEST\.TXT", R\) -> NON TROVATO')

    def test_skiphook(self):
        cases = [
            ("blit_full", {"blit_full"}),
            ("clear_screen,blit_rect", {"clear_screen", "blit_rect"}),
            ("blit", set()),
        ]
        names = ["clear_screen", "blit_scroll", "blit_full", "blit_rect", "wait_vretrace"]
        for value, skipped in cases:
            with self.subTest(value=value):
                folder = bench.layout("skiphook")
                r = bench.run(folder, ["quit"], env={"ZDRX_SKIPHOOK": value})
                self.assertEqual(r.rc, 0, r.log)
                for n in names:
                    if n in skipped:
                        self.assertIn("hook %s skipped" % n, r.log)
                        self.assertNotRegex(r.log, r"hook %s +0x" % n)
                    else:
                        self.assertRegex(r.log, r"hook %s +0x[0-9a-f]{6} -> " % n)

    def test_logo_skip_off(self):
        folder = bench.layout("logos_on", ini="[zndrx]\nsalta_loghi=0\n")
        r = bench.run(folder, ["quit"])
        self.assertEqual(r.rc, 0, r.log)
        self.assertNotIn("logos:", r.log)
        self.assertEqual(r.rep("fmv_played"), "1")
        self.assertEqual(r.rep("fmv_setup"), "1")  # the player itself runs set-up and clean-up

    def test_resource_cfg_is_repaired_before_the_game_starts(self):
        folder = bench.layout("rescfg", game_files={"DEFAULT.CFG": b"X" + bytes(10) + b"REST"})
        r = bench.run(folder, ["quit"])
        self.assertEqual(r.rc, 0, r.log)
        self.assertIn("RESOURCE.CFG: sound card set (was missing)", r.log)
        self.assertEqual(r.read("game", "RESOURCE.CFG", binary=True),
                         b"X\x04\xdc\x00\x07\x01\x04\xdc\x00\x07\x01REST")


class GameCalls(unittest.TestCase):
    def test_message_box_is_logged_and_shown(self):
        folder = bench.layout("msgbox")
        r = bench.run(folder, ["msgbox", "quit"], timeout=20, closer=True)
        self.assertFalse(r.timed_out, r.log[-2000:])
        self.assertEqual(r.rc, 0)
        m = re.search(r"MessageBox: (.*) / (.*)", r.log)
        self.assertTrue(m, r.log)
        self.assertIn(m.group(1), r.stdout)  # the box the user saw had the game's caption

    def test_nosfx_is_added_to_the_game_command_line(self):
        folder = bench.layout("nosfx")
        r = bench.run(folder, ["quit"], env={"ZDRX_NOSFX": "1"})
        self.assertEqual(r.rc, 0)
        self.assertEqual(r.rep("cmdline1"), "ZANDORAX.EXE quit  NOSFX")
        self.assertEqual(r.rep("cmdline2"), r.rep("cmdline1"))

    def test_boss_name_sprites_are_exchanged_when_asked(self):
        sprites = {"MISC/GORNAM.SPR": b"gor", "MISC/NUVNAM.SPR": b"nuv", "MISC/KRENAM.SPR": b"kre"}
        for ini, want, opened in (("[zndrx]\nnomi_giapponesi=1\n", "nuv", "misc\\nuvnam.spr"),
                                  ("[zndrx]\nnomi_giapponesi=0\n", "gor", "MISC\\GORNAM.SPR")):
            with self.subTest(ini=ini):
                folder = bench.layout("sprites", ini=ini)
                os.makedirs(os.path.join(folder, "game", "MISC"))
                for n, data in sprites.items():
                    with open(os.path.join(folder, "game", *n.split("/")), "wb") as f:
                        f.write(data)
                r = bench.run(folder, ["seconds=1"], timeout=20)
                self.assertEqual(r.rc, 0, r.log[-2000:])
                self.assertEqual(r.rep("sprite"), want)
                self.assertIn('CreateFile("%s", R) -> ok' % opened, r.log)


if __name__ == "__main__":
    unittest.main()
