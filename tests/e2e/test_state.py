"""Save states end to end, on the stand-in in play (the word `play`: an object moved by the arrow
keys, a random generator stepped by its timer handler, its own file read a piece per frame, an
effect every half second and a CD track playing). The stand-in saves at frame 107 of one run
(ZDRX_SAVESTATE) and a second run loads that state at its own frame 50 (ZDRX_LOADSTATE); with the
same keys fed at the same game frames (ZDRX_FRAMEKEYS) the second run shows the pictures of the
first (ZDRX_FRAMECRC lists each picture's CRC-32 with its game frame), its file read goes on from
the saved position, its sound goes on with the same samples (ZDRX_CDDUMP) and it plays on to the
same end. A state taken while FM music plays (the words `play music` in FM mode) goes on with
the same samples too. A kill while a state is written leaves the slot with the old state or the
new one.
States of another build, of another format version, cut short, with one byte changed, one whose
memory lies elsewhere, and a missing slot are each refused with their line, and the game runs on.
In deterministic mode a state carries the mode's clock and counters, and a load goes on exactly:
every picture as the saving run's.
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import unittest
import zlib

import bench
from formats import wav_pcm

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "music"))
import bnkwrite as B  # noqa: E402
import hmpwrite as H  # noqa: E402

# Arrow presses and releases (E0-prefixed set-1 codes) at game frames after the save point.
KEYS = ",".join("%d:e0,%d:%s,%d:e0,%d:%s" % (f, f, c, f + 9, f + 9, r)
                for f, c, r in ((120, "48", "c8"), (150, "4d", "cd"), (200, "50", "d0"), (260, "4b", "cb"),
                                (330, "48", "c8")))
# The frame delay is off: its margin follows each run's own frame times (the host's speed), so
# with it where a frame starts against the timer's ticks differs between two runs, and with it
# the pictures that show the ticks; held to the retrace alone, a loaded run repeats the saving one.
SETTINGS = "[zndrx]\nvolume_effetti=50\nvolume_musica=90\nritardo_frame=0\n"
BLOCK = 882 * 4  # one mixed block: 20 ms of 16-bit stereo at 44.1 kHz
# The save point: two frames after the stand-in starts an effect (it starts one every 35 frames,
# at game frames 35, 70, 105, ...), so the state holds a voice playing and the next effect comes
# 33 frames (some 23 blocks) later.
SAVE_AT = 107


def crcs(path):
    """[(frame, crc)] of a ZDRX_FRAMECRC file, and the index of the line after a load (or None)."""
    out, after = [], None
    with open(path) as f:
        for line in f:
            w = line.split()
            if w[0] == "load":
                after = len(out)
            else:
                out.append((int(w[0]), w[1]))
    return out, after


def play_folder(name, version="1.6", slot_from=None, ini=SETTINGS):
    """A loader folder for the stand-in in play: a disc with a 30-second track 2 (sox), the
    settings of the sound tests, and a slot 1 copied from slot_from."""
    folder = bench.layout(name, version=version, ini=ini)
    fmt = ["-r", "44100", "-c", "2"]
    subprocess.check_call(["sox", "-q", "-D"] + fmt + ["-n"] + fmt +
                          ["-b", "16", os.path.join(folder, "audio", "track02.wav"), "synth", "30", "sine", "440",
                           "vol", "0.5"])
    with open(os.path.join(folder, "audio", "disc.txt"), "w", newline="\n") as f:
        f.write("data 1000\ntrack 2 track02.wav\n")
    if slot_from:
        os.makedirs(os.path.join(folder, "saves"))
        shutil.copy(slot_from, os.path.join(folder, "saves", "slot1.state"))
    return folder


def play_env(folder, env=None):
    e = {"ZDRX_FRAMECRC": bench.windows_path(folder) + "crc.txt", "ZDRX_FRAMEKEYS": KEYS,
         "ZDRX_CDDUMP": bench.windows_path(folder) + "dump.wav"}
    e.update(env or {})
    return e


def state_run(name, version="1.6", env=None, seconds=7, slot_from=None):
    folder = play_folder(name, version, slot_from)
    r = bench.run(folder, ["play", "seconds=%d" % seconds], env=play_env(folder, env), timeout=40)
    r.folder = folder
    return r


def fm_song():
    """A melody of short notes on channel 0 over notes on channel 1 changing every half second,
    with a pitch bend, looping every two seconds: at any moment notes start, sound and end."""
    ev = [(0, H.control(0, 110, 0)), (0, H.program(1, 1))]
    for i, n in enumerate((60, 64, 67, 72, 71, 67, 64, 62) * 2):
        ev += [(15 * i, H.note_on(0, n, 110)), (15 * i + 12, H.note_off(0, n))]
    for i, n in enumerate((48, 53, 55, 50)):
        ev += [(60 * i, H.note_on(1, n, 90)), (60 * i + 58, H.note_off(1, n))]
    ev += [(100, H.bend(0, 10000)), (140, H.bend(0, 8192)), (240, H.control(0, 111, 0))]
    return H.song([sorted(ev, key=lambda e: e[0])], tps=120)


def fm_run(name, env, slot_from=None):
    """The stand-in in play with FM music (the words `play music`, musica=2): its MIDI script
    plays fm_song() on the emulated chip, with an instrument of a modulator and feedback."""
    folder = play_folder(name, slot_from=slot_from, ini=SETTINGS + "musica=2\n")
    bell = B.record(B.op(mult=3, tl=24, ar=15, dr=4, sl=4, eg=1, fb=4), B.op(mult=1, ar=15, dr=2, sl=2, eg=1, rr=5))
    files = {"midi/osk_f.hmp": fm_song(), "midi/song.hmp": fm_song(),
             "drv/melodic.bnk": B.bank([("bell%d" % i, bell if i % 2 == 0 else B.sine(), 0) for i in range(128)]),
             "drv/drum.bnk": B.bank([("drum%d" % i, B.sine(), 60) for i in range(128)])}
    for n, data in files.items():
        p = os.path.join(folder, "game", *n.split("/"))
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data)
    r = bench.run(folder, ["play", "music", "seconds=4"], env=play_env(folder, env), timeout=40)
    r.folder = folder
    return r


def play_lines(r):
    """{stand-in frame: its play_at line} of a run's report, in order."""
    out = []
    for v in r.rep_all("play_at"):
        out.append((int(v.split()[1]), v))
    return out


def sound_block(log, what):
    """The sound block number of the state line "slot 1 <what> ..." in a log."""
    m = re.search(r"state: slot 1 %s .*sound block (\d+)\)" % what, log)
    return int(m.group(1)) if m else None


def with_crc(data):
    """A slot file's bytes with the CRC-32 of the whole made right again."""
    body = len(data) - 4
    return bytes(data[:body]) + struct.pack("<I", zlib.crc32(bytes(data[:body])))


def with_sections(data, change):
    """A slot file's bytes with its sections changed: change([(tag, bytes)]) edits the list, and
    the file is packed again (zlib, sizes, CRC-32) as the loader packs it."""
    raw = zlib.decompress(data[72:len(data) - 4])
    sections, at = [], 0
    while at < len(raw):
        tag, n = raw[at:at + 4], struct.unpack_from("<I", raw, at + 4)[0]
        sections.append([tag, bytearray(raw[at + 8:at + 8 + n])])
        at += 8 + n
    change(sections)
    raw = b"".join(t + struct.pack("<I", len(b)) + bytes(b) for t, b in sections)
    packed = zlib.compress(raw, 1)
    head = bytearray(data[:72])
    struct.pack_into("<II", head, 60, len(raw), len(packed))
    return with_crc(bytes(head) + packed + b"\0\0\0\0")


def block_moved(sections):
    """The first block the game allocated, said to lie 64 KiB further on."""
    b = next(b for t, b in sections if t == b"BLK ")
    struct.pack_into("<I", b, 0, struct.unpack_from("<I", b, 0)[0] + 0x10000)


def slot_file(data):
    """(frame, whole) of a slot file's bytes: whole is 1 when its CRC-32 and zlib data hold."""
    if len(data) < 76 or data[:8] != b"ZNDRXST\x1a":
        return None, 0
    frame, raw, packed = struct.unpack_from("<I", data, 48)[0], *struct.unpack_from("<II", data, 60)
    body = 72 + packed
    if len(data) != body + 4 or zlib.crc32(data[:body]) != struct.unpack_from("<I", data, body)[0]:
        return frame, 0
    return frame, int(len(zlib.decompress(data[72:body])) == raw)


def same_sound_after(test, a, b, frame):
    """The mixed dump of run b after it loaded the state run a took at frame: fifteen blocks
    (300 ms), what was playing then (an effect, the CD track, FM music) before the game starts
    its next effect, whose block depends on the timing of the run, equal a's after the save."""
    ka, kb = sound_block(a.log, "taken at frame %d" % frame), sound_block(b.log, "loaded, frame %d" % frame)
    test.assertIsNotNone(ka)
    test.assertIsNotNone(kb)
    da = wav_pcm(a.read("dump.wav", binary=True))
    db = wav_pcm(b.read("dump.wav", binary=True))
    n = 15 * BLOCK
    after_a, after_b = da[ka * BLOCK:ka * BLOCK + n], db[kb * BLOCK:kb * BLOCK + n]
    test.assertEqual(len(after_b), n)
    test.assertTrue(any(after_a), "sound after the save")
    if after_a != after_b:
        first = next(i for i in range(0, n, 2) if after_a[i:i + 2] != after_b[i:i + 2])
        test.fail("the sound after the load differs from block %d, frame %d of it" % (first // BLOCK, first % BLOCK // 4))
    test.assertNotEqual(db[(kb - 15) * BLOCK:kb * BLOCK], after_b, "the load changed what plays")


class SaveAndLoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.a = state_run("state_save", env={"ZDRX_SAVESTATE": "%d:1" % SAVE_AT})
        cls.slot = cls.a.path("saves", "slot1.state")
        cls.b = state_run("state_load", env={"ZDRX_LOADSTATE": "50:1"}, slot_from=cls.slot)

    def test_saved_with_its_lines(self):
        log = self.a.log
        self.assertRegex(log, r"state: slot 1 taken at frame %d \(\d+ KB" % SAVE_AT + r", [\d.]+ ms on the game thread")
        self.assertRegex(log, r"state: slot 1 saved, frame %d \(\d+ bytes on disk" % SAVE_AT)
        self.assertFalse(os.path.exists(self.slot + ".part"))
        with open(self.slot, "rb") as f:
            self.assertEqual(slot_file(f.read()), (SAVE_AT, 1))

    def test_load_shows_the_saved_runs_pictures(self):
        b = self.b
        self.assertEqual(b.rc, 0)
        self.assertRegex(b.log, r"state: slot 1 loaded, frame %d \([\d.]+ ms on the game thread" % SAVE_AT)
        self.assertEqual(b.rep("end"), "seconds")
        saved = dict(crcs(self.a.path("crc.txt"))[0])
        lines, after = crcs(b.path("crc.txt"))
        self.assertIsNotNone(after)
        self.assertEqual(lines[after - 1][0], 50)  # the run's own frames up to the load
        loaded = lines[after:]
        self.assertGreaterEqual(len(loaded), 300)
        self.assertEqual([f for f, _ in loaded[:300]], list(range(SAVE_AT + 1, SAVE_AT + 301)))
        same = [saved.get(f) == c for f, c in loaded[:300]]
        self.assertTrue(same[0], "the first picture after the load")
        # A timer interrupt that reaches the game just before or just after its snapshot of the
        # tick counter (the game thread woken late after a retrace on a loaded machine) changes
        # that one picture; a state that did not hold would differ from there on.
        runs = [i for i in range(1, 300) if not same[i] and not same[i - 1]]
        self.assertEqual(runs, [], "pictures differing twice in a row after the load: " + "".join(".x"[not s] for s in same))
        self.assertGreaterEqual(sum(same), 285, "".join(".x"[not s] for s in same))

    def test_file_read_goes_on_from_the_saved_position(self):
        # The stand-in folds every piece it reads into a sum: after the load its lines are the
        # saving run's, which they are only when the file goes on from the saved position.
        saved = dict(play_lines(self.a))
        # (The stand-in counts its own frames, which run ahead of the frame points: the load at
        # frame point 50 comes before its frame 100, the save at 107 after it.)
        own = [v for f, v in play_lines(self.b) if f <= 50]
        after = [(f, v) for f, v in play_lines(self.b) if f > 100]
        self.assertTrue(own, "the loading run's own lines before the load")
        self.assertGreaterEqual(len(after), 5)
        for f, v in after:
            self.assertEqual(v, saved.get(f), "frame %d" % f)
        moved = {v.split()[3] for _, v in after}
        self.assertGreater(len(moved), 1, "the arrow keys moved the object")

    def test_sound_goes_on_with_the_same_samples(self):
        same_sound_after(self, self.a, self.b, SAVE_AT)

    def test_kill_during_a_save_leaves_the_old_state_or_the_new_one(self):
        with open(self.slot, "rb") as f:
            old = f.read()
        seen = []
        for i, delay in enumerate((0, 0.002, 0.004, 0.007, 0.01, 0.015, 0.03, 0.5)):
            folder = play_folder("state_kill_%d" % i, slot_from=self.slot)
            log = os.path.join(folder, "zndrx.log")
            p = subprocess.Popen([bench.WINE_RUN, os.path.join(folder, "zndrx.exe"), "play", "seconds=20"], cwd=folder,
                                 env=bench.wine_env(play_env(folder, {"ZDRX_SAVESTATE": "60:1", "ZDRX_GDI": "1"})),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            t_end = time.monotonic() + 30
            while time.monotonic() < t_end:
                with open(log, "rb") if os.path.exists(log) else open(os.devnull, "rb") as f:
                    if b"state: slot 1 taken at frame 60" in f.read():
                        break
                time.sleep(0.0005)
            time.sleep(delay)
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            with open(os.path.join(folder, "saves", "slot1.state"), "rb") as f:
                data = f.read()
            frame, whole = slot_file(data)
            self.assertTrue(whole, "delay %s: the slot is not a whole state" % delay)
            self.assertIn(frame, (60, SAVE_AT), "delay %s" % delay)
            if frame == SAVE_AT:
                self.assertEqual(data, old, "delay %s" % delay)
            seen.append(frame)
        self.assertEqual(seen[-1], 60, "half a second after the state was taken it is written")

    def test_refused_states_leave_the_game_running(self):
        other = state_run("state_other_build", version="1.5", env={"ZDRX_SAVESTATE": "40:1"}, seconds=2)
        with open(self.slot, "rb") as f:
            good = f.read()
        fmt = bytearray(good)
        fmt[8] = 9
        changed = bytearray(good)
        changed[len(good) // 2] ^= 0x40
        loader = bytearray(good)
        loader[12:44] = b"0.0.1-older".ljust(32, b"\0")
        cases = [
            ("other", other.read("saves", "slot1.state", binary=True),
             "refused: taken from another build of the game (CRC32 "),
            ("format", bytes(fmt), "refused: another format version (9, this loader reads 2)"),
            ("loader", with_crc(loader), "refused: taken by another version of the loader (0.0.1-older, this is "),
            ("cut", good[:len(good) - 1000], "refused: the file is cut short"),
            ("byte", bytes(changed), "refused: the file is damaged"),
            ("missing", None, "state: slot 1 is empty"),
            ("layout", with_sections(good, block_moved), "state: slot 1 refused: taken with another memory layout"),
        ]
        for name, data, line in cases:
            with self.subTest(name):
                folder = os.path.join(bench.WORK, "state_refused_" + name)
                src = None
                if data is not None:
                    src = os.path.join(bench.WORK, "slot_" + name)
                    with open(src, "wb") as f:
                        f.write(data)
                r = state_run("state_refused_" + name, env={"ZDRX_LOADSTATE": "30:1"}, seconds=2, slot_from=src)
                self.assertIn(line, r.log)
                self.assertNotIn("loaded, frame", r.log)
                self.assertEqual(r.rc, 0)
                self.assertEqual(r.rep("end"), "seconds")
                self.assertGreater(int(r.rep("frames")), 100)  # frames counted on from this run's own
                del folder


class DeterministicSaveAndLoad(unittest.TestCase):
    """In deterministic mode a state carries the mode's clock and counters: saved at frame 107 of
    one run and loaded at frame 50 of another, both deterministic with the same keys at the same
    game frames, the 300 pictures after the load are the saving run's, every one."""

    def det_run(self, name, env, slot_from=None):
        folder = bench.layout(name)
        if slot_from:
            os.makedirs(os.path.join(folder, "saves"))
            shutil.copy(slot_from, os.path.join(folder, "saves", "slot1.state"))
        e = {"ZDRX_DETERMINISTIC": "1", "ZDRX_FRAMEKEYS": KEYS, "ZDRX_FRAMECRC": bench.windows_path(folder) + "crc.txt"}
        e.update(env)
        return bench.run(folder, ["seconds=7"], env=e, timeout=40)

    def test_loaded_state_goes_on_exactly(self):
        a = self.det_run("det_state_save", {"ZDRX_SAVESTATE": "%d:1" % SAVE_AT})
        self.assertIn("deterministic mode (ZDRX_DETERMINISTIC)", a.log)
        self.assertRegex(a.log, r"state: slot 1 saved, frame %d " % SAVE_AT)
        b = self.det_run("det_state_load", {"ZDRX_LOADSTATE": "50:1"}, slot_from=a.path("saves", "slot1.state"))
        self.assertEqual(b.rc, 0)
        self.assertRegex(b.log, r"state: slot 1 loaded, frame %d " % SAVE_AT)
        self.assertEqual(b.rep("end"), "seconds")
        saved = dict(crcs(a.path("crc.txt"))[0])
        lines, after = crcs(b.path("crc.txt"))
        loaded = lines[after:after + 300]
        self.assertEqual([f for f, _ in loaded], list(range(SAVE_AT + 1, SAVE_AT + 301)))
        same = [saved.get(f) == c for f, c in loaded]
        self.assertTrue(all(same), "".join(".x"[not s] for s in same))
        self.assertEqual(b.rep_all("key"), a.rep_all("key"))  # the keys reached the game in the same order


class FmSaveAndLoad(unittest.TestCase):
    """A state taken while FM music plays: the chip, its voices and the song go on after the load
    with the samples of the saving run."""
    SAVE = 72  # two frames after the effect of frame 70, 33 frames before the next

    @classmethod
    def setUpClass(cls):
        cls.a = fm_run("state_fm_save", {"ZDRX_SAVESTATE": "%d:1" % cls.SAVE})
        cls.b = fm_run("state_fm_load", {"ZDRX_LOADSTATE": "50:1"}, slot_from=cls.a.path("saves", "slot1.state"))

    def test_fm_music_goes_on_with_the_same_samples(self):
        for r in (self.a, self.b):
            self.assertIn("music: MIDI FM (OPL2 emulated, drv\\*.bnk)", r.log)
        log = self.a.log
        self.assertIn("MIDI: midi\\song.hmp (", log)
        self.assertLess(log.index("MIDI: midi\\song.hmp ("), log.index("state: slot 1 taken"), "the song plays at the save")
        self.assertRegex(self.b.log, r"state: slot 1 loaded, frame %d " % self.SAVE)
        same_sound_after(self, self.a, self.b, self.SAVE)


if __name__ == "__main__":
    unittest.main()
