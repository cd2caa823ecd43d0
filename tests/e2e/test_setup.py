"""The setup end to end: zndrx.exe --setup under Wine installing the fixture game CD (made by
tests/setup/make_cd.py) from every image kind and from an installed folder, its failures, the
interactive dialogs, an interrupted run, and the installed stand-in starting afterwards."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import unittest
import zlib

import bench

sys.path.insert(0, os.path.join(bench.TOP, "tests", "setup"))
import make_cd  # noqa: E402

IMPLODE = os.path.join(bench.STAGE, "tools", "zndrx-implode")
SETUPKEYS = os.path.join(bench.STAGE, "tools", "setupkeys.exe")
QUIET_ONLY = {"ZDRX_SETUP_QUIET": "1", "ZDRX_SETUP_ONLY": "1"}
RAW_FORMATS = ["cue1", "cuen", "ccd", "mds", "nrg"]
CD_FILES = {"IMAGE.DAT", "INSTALL.BAT", "README.TXT", "SETUP.EXE", "ZANDORAX.1"}
_cd = None


def cd():
    """The fixture disc, made once per run."""
    global _cd
    if _cd is None:
        _cd = make_cd.GameCd(os.path.join(bench.WORK, "cd-parts"), bench.standin_path("1.0"), IMPLODE)
    return _cd


_images = {}


def data_length(fmt):
    """The data track's length in sectors as the image gives it (the pregap counts to it in cue1)."""
    return len(cd().iso) // 2048 + (make_cd.PREGAP if fmt == "cue1" else 0)


def image(fmt):
    """The fixture disc as one image kind, written once per run."""
    if fmt not in _images:
        _images[fmt] = cd().image(fmt, os.path.join(bench.WORK, "img-" + fmt))[0]
    return _images[fmt]


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def loader(name):
    """A loader folder with nothing but zndrx.exe."""
    folder = os.path.join(bench.WORK, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(os.path.join(bench.STAGE, "zndrx.exe"), folder)
    return folder


def installed_game(name):
    """A folder with the game installed as a player's copy has it."""
    folder = os.path.join(bench.WORK, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "SAVE"))
    shutil.copy(bench.standin_path("1.0"), os.path.join(folder, "ZANDORAX.EXE"))
    with open(os.path.join(folder, "DEFAULT.CFG"), "wb") as f:
        f.write(make_cd.DEFAULT_CFG)
    with open(os.path.join(folder, "SAVE", "SLOT1.SAV"), "wb") as f:
        f.write(b"save")
    return folder


def tree(folder):
    """{relative path: bytes} of every file under folder."""
    out = {}
    for root, _, names in os.walk(folder):
        for n in names:
            p = os.path.join(root, n)
            with open(p, "rb") as f:
                out[os.path.relpath(p, folder)] = f.read()
    return out


def text(path):
    with open(path, errors="replace") as f:
        return f.read()


def layout_text(data, tracks):
    return ("# ZNDRX virtual CD layout (written by the setup)\ndata %d\n" % data +
            "".join("track %d track%02d.wav\n" % (t, t) for t in tracks)).encode()


def wav(pcm):
    n = len(pcm) // 4
    return (b"RIFF" + struct.pack("<I", n * 4 + 36) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16) + b"data" + struct.pack("<I", n * 4) + pcm)


def doubled(mono_wav):
    """A 22,050 Hz mono WAV file's samples as the setup's rule makes them: 44.1 kHz stereo, every
    second frame the mean of its neighbours (truncated toward zero), both channels equal."""
    d = mono_wav.index(b"data") + 8
    s = struct.unpack("<%dh" % ((len(mono_wav) - d) // 2), mono_wav[d:])
    out = []
    for j, v in enumerate(s):
        nxt = s[j + 1] if j + 1 < len(s) else v
        out += [v, v, int((v + nxt) / 2), int((v + nxt) / 2)]
    return struct.pack("<%dh" % len(out), *out)


def setup(folder, src, env=None, args=(), timeout=180):
    e = dict(QUIET_ONLY)
    e.update(env or {})
    return bench.run(folder, ["--setup", win(src)] + list(args), env=e, timeout=timeout)


class Checks:
    def assert_ok(self, r, tracks):
        self.assertFalse(r.timed_out, r.log)
        self.assertEqual(r.rc, 0, r.log)
        self.assertIn("setup OK: 1.0 (original CD), %d audio tracks" % tracks, r.log)
        self.assertNotIn("setup.unfinished", os.listdir(r.folder))

    def assert_failed(self, r, message):
        self.assertFalse(r.timed_out, r.log)
        self.assertEqual(r.rc, 1, r.log)
        self.assertIn("setup FAILED: %s" % message, r.log)
        self.assertNotIn("setup OK", r.log)
        # nothing beside the loader's own files and its three folders
        self.assertLessEqual(set(os.listdir(r.folder)),
                             {"zndrx.exe", "zndrx.log", "setup.unfinished", "game", "cd", "audio"})

    def assert_cd_and_audio(self, r, fmt):
        files = tree(r.path("cd"))
        self.assertEqual(set(files), CD_FILES)
        self.assertEqual(files["ZANDORAX.1"], b"")
        self.assertEqual(files["IMAGE.DAT"], cd().index)
        self.assertEqual(files["README.TXT"], make_cd.LOOSE["README.TXT"])
        audio = tree(r.path("audio"))
        self.assertEqual(audio["disc.txt"], layout_text(data_length(fmt), [2, 3, 4]))
        self.assertEqual(set(audio), {"disc.txt", "track02.wav", "track03.wav", "track04.wav"})
        for i, pcm in enumerate(cd().tracks):
            self.assertTrue(audio["track%02d.wav" % (i + 2)] == wav(pcm), "track %d" % (i + 2))


class FromFolderAndImage(unittest.TestCase, Checks):
    """--setup <installed folder> with ZDRX_SETUP_IMAGE: the game from the folder, cd and audio
    from every image kind with raw audio tracks."""

    def test_every_raw_image_kind(self):
        src = installed_game("src-game")
        for fmt in RAW_FORMATS:
            with self.subTest(fmt=fmt):
                r = setup(loader("ff-" + fmt), src, {"ZDRX_SETUP_IMAGE": win(image(fmt))})
                self.assert_ok(r, 3)
                self.assert_cd_and_audio(r, fmt)
                game = tree(r.path("game"))
                self.assertEqual(set(game), {"ZANDORAX.EXE", "DEFAULT.CFG", "RESOURCE.CFG", "HMISET.CFG",
                                             os.path.join("SAVE", "SLOT1.SAV")})
                self.assertEqual(game["RESOURCE.CFG"], make_cd.DEFAULT_CFG)
                self.assertEqual(len(game["HMISET.CFG"]), 198)
                self.assertIn("setup: base %s, image '%s', folder '%s'" % (win(r.folder), win(image(fmt)), win(src)),
                              r.log)

    def test_without_image_no_music(self):
        r = setup(loader("ff-noimage"), installed_game("src-game2"))
        self.assert_ok(r, 0)
        self.assertEqual(tree(r.path("cd")), {"ZANDORAX.1": b""})
        self.assertEqual(tree(r.path("audio")), {"disc.txt": b"data 5559\n"})

    def test_second_setup_keeps_the_users_settings(self):
        folder = loader("ff-again")
        src = installed_game("src-game3")
        with open(os.path.join(src, "RESOURCE.CFG"), "wb") as f:
            f.write(b"from the source folder")
        env = {"ZDRX_SETUP_IMAGE": win(image("cue1"))}
        self.assert_ok(setup(folder, src, env), 3)
        mine_res = b"\x04\xdc\x00\x07\x01" * 7
        mine_hmi = (b"\r\n[DIGITAL]\r\nDeviceName  = Gravis Ultrasound\r\n" + b"x" * 200)[:198]
        for n, d in (("RESOURCE.CFG", mine_res), ("HMISET.CFG", mine_hmi)):
            with open(os.path.join(folder, "game", n), "wb") as f:
                f.write(d)
        r = setup(folder, src, env)
        self.assert_ok(r, 3)
        self.assertEqual(r.read("game", "RESOURCE.CFG", binary=True), mine_res)
        self.assertEqual(r.read("game", "HMISET.CFG", binary=True), mine_hmi)

    def test_installed_game_then_starts(self):
        folder = loader("ff-start")
        r = bench.run(folder, ["--setup", win(installed_game("src-game4")), "quit"],
                      env={"ZDRX_SETUP_QUIET": "1", "ZDRX_SETUP_IMAGE": win(image("cuen"))}, timeout=180)
        self.assertFalse(r.timed_out, r.log)
        self.assertEqual(r.rc, 0, r.log)
        self.assertIn("setup OK: 1.0 (original CD), 3 audio tracks", r.log)
        self.assertIn("game version: 1.0 (original CD)", r.log)
        self.assertEqual(r.rep("cmdline1"), "ZANDORAX.EXE quit")
        self.assertIn("ExitProcess(0) chiamato dal gioco", r.log)


class Failures(unittest.TestCase, Checks):
    def test_failure_rows(self):
        bad = cd().iso[:16 * 2048] + b"\x00" * 2048 + cd().iso[17 * 2048:]
        only_audio = os.path.join(bench.WORK, "img-onlyaudio")
        os.makedirs(only_audio, exist_ok=True)
        with open(os.path.join(only_audio, "a.bin"), "wb") as f:
            f.write(cd().tracks[0])
        with open(os.path.join(only_audio, "a.cue"), "w") as f:
            f.write('FILE "a.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n')
        noarc = os.path.join(bench.WORK, "img-noarc", "x.iso")
        os.makedirs(os.path.dirname(noarc), exist_ok=True)
        with open(noarc, "wb") as f:
            f.write(make_cd.make_iso(os.path.join(bench.WORK, "noarc"), None, cd().index))
        badiso = os.path.join(bench.WORK, "img-badiso", "x.iso")
        os.makedirs(os.path.dirname(badiso), exist_ok=True)
        with open(badiso, "wb") as f:
            f.write(bad)
        variants = make_cd.variants(cd(), os.path.join(bench.WORK, "img-bad"))
        cases = [
            (os.path.join(bench.WORK, "nothing-here.cue"), "unrecognised image format: %s" %
             win(os.path.join(bench.WORK, "nothing-here.cue"))),
            (os.path.join(only_audio, "a.cue"), "the image has no data track"),
            (badiso, "invalid ISO9660 file system"),
            (variants["pastsector"], "invalid ISO9660 file system"),
            (variants["loop"], "this does not look like the Zandorax CD (IMAGE.DAT missing)"),
            (noarc, "this does not look like the Zandorax CD (ZANDORAX.1 missing)"),
        ]
        src = installed_game("src-fail")
        for path, message in cases:
            with self.subTest(path=path):
                r = setup(loader("fail"), src, {"ZDRX_SETUP_IMAGE": win(path)})
                self.assert_failed(r, message)

    def test_folder_without_game(self):
        empty = os.path.join(bench.WORK, "empty-src")
        shutil.rmtree(empty, ignore_errors=True)
        os.makedirs(empty)
        r = setup(loader("fail-empty"), empty)
        self.assert_failed(r, "this does not look like the Zandorax CD (ZANDORAX.EXE missing)")

    def test_unsupported_build(self):
        src = installed_game("src-unsup")
        data = bytearray(make_cd.read(bench.standin_path("1.5")))
        data[0x400] ^= 0xFF
        with open(os.path.join(src, "ZANDORAX.EXE"), "wb") as f:
            f.write(data)
        crc = zlib.crc32(bytes(data)) & 0xFFFFFFFF
        r = setup(loader("fail-unsup"), src)
        self.assert_failed(r, "This ZANDORAX.EXE build is not supported (1908736 bytes, CRC32 %08X)." % crc)

    def test_failure_box_unless_quiet(self):
        folder = loader("fail-box")
        keys = subprocess.Popen([bench.WINE_RUN, SETUPKEYS, bench.windows_path(folder), "60", "ok"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=bench.wine_env())
        r = bench.run(folder, ["--setup", win(os.path.join(bench.WORK, "nothing-here.cue"))],
                      env={"ZDRX_SETUP_ONLY": "1"}, timeout=90)
        out = keys.communicate(timeout=60)[0].decode("utf-8", "replace")
        self.assertEqual(r.rc, 1, r.log)
        self.assertIn("dialog ZNDRX - Setup|Setup failed:|unrecognised image format:", out)

    def test_failure_box_in_italian(self):
        folder = loader("fail-box-it")
        with open(os.path.join(folder, "zndrx.ini"), "w", newline="\r\n") as f:
            f.write("[zndrx]\nlanguage=it\n")
        keys = subprocess.Popen([bench.WINE_RUN, SETUPKEYS, bench.windows_path(folder), "60", "ok"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=bench.wine_env())
        r = bench.run(folder, ["--setup", win(installed_game("src-it")) + "-missing"], env={"ZDRX_SETUP_ONLY": "1"},
                      timeout=90)
        out = keys.communicate(timeout=60)[0].decode("utf-8", "replace")
        self.assertEqual(r.rc, 1, r.log)
        self.assertIn("dialog ZNDRX - Installazione|Installazione non riuscita:|", out)


class FromImage(unittest.TestCase, Checks):
    def test_cue_sheet_image(self):
        r = setup(loader("fi-cue1"), image("cue1"))
        self.assert_ok(r, 3)
        self.assert_cd_and_audio(r, "cue1")
        game = tree(r.path("game"))
        want = {n: d for n, d in cd().members}
        want.update({n: d for n, d in make_cd.LOOSE.items()})
        want["IMAGE.DAT"] = cd().index
        want["RESOURCE.CFG"] = make_cd.DEFAULT_CFG
        self.assertEqual(set(game), set(want) | {"HMISET.CFG"})
        for n, d in want.items():
            self.assertTrue(game[n] == d, n)

    def test_every_image_kind(self):
        for fmt in RAW_FORMATS + ["cuecodec", "iso"]:
            with self.subTest(fmt=fmt):
                r = setup(loader("fi-" + fmt), image(fmt))
                self.assertEqual(r.rc, 0, r.log)
                count = {"cuecodec": 6, "iso": 4}.get(fmt, 3)
                self.assertIn("setup OK: 1.0 (original CD), %d audio tracks" % count, r.log)
                self.assertEqual(set(tree(r.path("cd"))), CD_FILES)
                audio = tree(r.path("audio"))
                pcm = cd().tracks
                if fmt == "cuecodec":
                    self.assertEqual(audio["disc.txt"], layout_text(data_length(fmt), [2, 3, 4, 5, 6, 7]))
                    self.assertTrue(audio["track02.wav"] == wav(pcm[0]))  # WAVE, 44.1 kHz stereo
                    self.assertTrue(audio["track05.wav"] == wav(pcm[0]))  # FLAC, lossless
                    mono = make_cd.read(os.path.join(os.path.dirname(image(fmt)), "track03.wav"))
                    self.assertTrue(audio["track03.wav"] == wav(doubled(mono)), "22,050 Hz mono")
                    for t in ("track04.wav", "track06.wav"):  # MP3 and Ogg: lossy, about the length
                        self.assertAlmostEqual(len(audio[t]) - 44, len(pcm[1]), delta=44100 * 4 // 5)
                    # Opus from a 22,050 Hz mono source, decoded at 48,000 Hz: CD audio of its length
                    self.assertAlmostEqual(len(audio["track07.wav"]) - 44, len(pcm[2]), delta=len(pcm[2]) // 100)
                elif fmt == "iso":
                    self.assertEqual(audio["disc.txt"], layout_text(data_length(fmt), [2, 3, 4, 5]))
                    for i in range(3):
                        self.assertTrue(audio["track%02d.wav" % (i + 2)] == wav(pcm[i]), i)
                    self.assertAlmostEqual(len(audio["track05.wav"]) - 44, len(pcm[0]), delta=len(pcm[0]) // 100)
                else:
                    self.assertEqual(audio["disc.txt"], layout_text(data_length(fmt), [2, 3, 4]))

    def test_damaged_discs(self):
        variants = make_cd.variants(cd(), os.path.join(bench.WORK, "img-bad"))
        cases = [
            ("truncated", "cannot open ZANDORAX.1"),
            ("extentpastend", "cannot open ZANDORAX.1"),
            # a member that does not unpack fails the setup where it happens
            ("endsearly", "cannot open ZANDORAX.EXE"),
            ("claimsmore", "cannot open ZANDORAX.EXE"),
        ]
        for name, message in cases:
            with self.subTest(name=name):
                r = setup(loader("fi-bad"), variants[name])
                self.assert_failed(r, message)
                # the archive is read before the audio: nothing of it was written
                if message.startswith("cannot open"):
                    self.assertFalse(os.path.exists(r.path("audio", "disc.txt")))
        r = setup(loader("fi-forged"), variants["forgedcount"])
        self.assert_ok(r, 0)
        self.assertEqual(len(os.listdir(r.path("game"))), len(cd().members) + len(make_cd.LOOSE) + 3)

    def test_installed_from_image_then_starts(self):
        r = bench.run(loader("fi-start"), ["--setup", win(image("ccd")), "quit"], env={"ZDRX_SETUP_QUIET": "1"},
                      timeout=180)
        self.assertFalse(r.timed_out, r.log)
        self.assertEqual(r.rc, 0, r.log)
        self.assertIn("setup OK: 1.0 (original CD), 3 audio tracks", r.log)
        self.assertIn("game version: 1.0 (original CD)", r.log)
        self.assertEqual(r.rep("cmdline1"), "ZANDORAX.EXE quit")

    def test_hostile_member_names(self):
        variants = make_cd.variants(cd(), os.path.join(bench.WORK, "img-bad"))
        for tag in ("dotdot", "drive", "rooted"):
            with self.subTest(tag=tag):
                outer = os.path.join(bench.WORK, "hostile-" + tag)
                shutil.rmtree(outer, ignore_errors=True)
                os.makedirs(outer)
                folder = os.path.join(outer, "loader")
                os.makedirs(folder)
                shutil.copy(os.path.join(bench.STAGE, "zndrx.exe"), folder)
                r = setup(folder, variants["hostile_" + tag])
                self.assertEqual(r.rc, 1, r.log)
                self.assertIn("setup FAILED: cannot write %s\\game\\" % win(folder), r.log)
                self.assertEqual(os.listdir(outer), ["loader"])


class Interactive(unittest.TestCase):
    """The dialogs of a first start without a game, answered from outside: each cancel ends
    with exit code 1 and nothing written."""

    def answer(self, name, answers):
        folder = loader(name)
        keys = subprocess.Popen([bench.WINE_RUN, SETUPKEYS, bench.windows_path(folder), "60"] + answers,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=bench.wine_env())
        r = bench.run(folder, [], env={"ZDRX_SETUP_ONLY": "1"}, timeout=90)
        try:
            out = keys.communicate(timeout=30)[0].decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            keys.kill()
            out = keys.communicate()[0].decode("utf-8", "replace")
        return r, [l for l in out.splitlines() if l.startswith("dialog ")], keys.returncode

    def assert_cancelled(self, r):
        self.assertFalse(r.timed_out, r.log)
        self.assertEqual(r.rc, 1, r.log)
        self.assertEqual(sorted(os.listdir(r.folder)), ["zndrx.exe", "zndrx.log"])
        self.assertNotIn("setup:", r.log)

    def test_first_box_cancelled(self):
        r, dialogs, rc = self.answer("ia-first", ["esc"])
        self.assert_cancelled(r)
        self.assertEqual(rc, 0)
        self.assertTrue(dialogs[0].startswith("dialog ZNDRX - Setup|You need your original Zandorax CD"), dialogs)

    def test_image_dialog_cancelled_then_no_folder(self):
        r, dialogs, rc = self.answer("ia-nofolder", ["ok", "cancel", "no"])
        self.assert_cancelled(r)
        self.assertEqual(rc, 0, dialogs)
        self.assertTrue(dialogs[1].startswith("dialog Choose the CD image"), dialogs)
        self.assertIn("Do you want to use a folder with the game already installed?", dialogs[2])

    def test_image_in_disc_dos_installs_and_reports(self):
        folder = loader("ia-discdos")
        dos = os.path.join(folder, "disc", "DOS")
        shutil.copytree(os.path.dirname(image("cuen")), dos)
        keys = subprocess.Popen([bench.WINE_RUN, SETUPKEYS, bench.windows_path(folder), "90", "ok", "ok"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=bench.wine_env())
        r = bench.run(folder, [], env={"ZDRX_SETUP_ONLY": "1"}, timeout=120)
        out = keys.communicate(timeout=30)[0].decode("utf-8", "replace")
        self.assertEqual(r.rc, 0, r.log)
        self.assertIn("setup: image found in disc\\DOS", r.log)
        self.assertIn("setup: base %s, image '%s\\disc\\DOS\\Zandorax.cue', folder ''" % (win(folder), win(folder)),
                      r.log)
        self.assertIn("dialog ZNDRX - Setup|Setup complete (1.0 (original CD)). Have fun!", out)
        self.assertTrue(os.path.exists(r.path("game", "ZANDORAX.EXE")))

    def test_folder_chooser_cancelled(self):
        r, dialogs, rc = self.answer("ia-chooser", ["ok", "cancel", "yes", "cancel"])
        self.assert_cancelled(r)
        self.assertEqual(rc, 0, dialogs)
        self.assertIn("Choose the folder that contains ZANDORAX.EXE", dialogs[3])


class Interrupted(unittest.TestCase, Checks):
    def test_killed_during_audio_then_run_again(self):
        # one long raw track, so that the conversion is still under way when the run is killed
        tracks = [cd().tracks[0], b"\x01\x02\x03\x04" * (588 * 75 * 240), cd().tracks[2]]
        img = cd().image("cuen", os.path.join(bench.WORK, "img-long"), tracks=tracks)[0]
        src = installed_game("src-long")
        env = {"ZDRX_SETUP_IMAGE": win(img)}
        ref = setup(loader("kill-ref"), src, env)
        self.assert_ok(ref, 3)

        folder = loader("kill")
        e = bench.wine_env(dict(QUIET_ONLY, **env))
        p = subprocess.Popen([bench.WINE_RUN, os.path.join(folder, "zndrx.exe"), "--setup", win(src)], cwd=folder,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=e, start_new_session=True)
        log = os.path.join(folder, "zndrx.log")
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if os.path.exists(log) and "Preparing audio tracks: 2 of 3" in text(log):
                break
            time.sleep(0.02)
        time.sleep(0.3)
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        self.assertNotIn("setup OK", text(log))
        self.assertIn("setup.unfinished", os.listdir(folder))

        # a plain start does not trust the half-made installation: the setup asks again
        keys = subprocess.Popen([bench.WINE_RUN, SETUPKEYS, bench.windows_path(folder), "60", "cancel"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=bench.wine_env())
        r = bench.run(folder, [], timeout=90)
        out = keys.communicate(timeout=60)[0].decode("utf-8", "replace")
        self.assertEqual(r.rc, 1, r.log)
        self.assertIn("You need your original Zandorax CD", out)

        r = setup(folder, src, env)
        self.assert_ok(r, 3)
        for sub in ("game", "cd", "audio"):
            self.assertTrue(tree(r.path(sub)) == tree(ref.path(sub)), sub)


if __name__ == "__main__":
    unittest.main()
