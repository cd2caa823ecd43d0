"""Replays end to end: a 60-second run of the stand-in with random arrow keys is recorded from
power-on (--record) on a quiet machine, then played back twice (--replay) with every core kept
busy, once at normal speed and once as fast as it draws: each time every one of the recorded
frames shows the recorded picture (the replay's own comparison, and ZDRX_FRAMECRC's list of each
picture's CRC-32 equal to the recording's), and the game ends at the same frame with the same
report. A replay with one frame's picture changed reports that frame and what differed; a
replay of another build, one cut short and a missing file are refused and the game runs as
without them. ZDRX_DETERMINISTIC alone runs the game in deterministic mode. Shift+F9 records from a
moment of a run with keys into replays\<date time>.zrp (its start a state) and stops; that replay
plays back with --replay and dropped onto a running game, every recorded frame as recorded, while
a dropped file of another kind, a damaged replay and one from power-on are refused with their lines.
"""
import multiprocessing
import os
import random
import re
import shutil
import struct
import unittest
import zlib

import bench

SECONDS = 60
FRAMES = SECONDS * 70


def random_keys(seed, first=40, last=FRAMES - 100):
    """Arrow presses and releases (E0-prefixed set-1 codes) at random game frames, as
    ZDRX_FRAMEKEYS takes them (at most 512 bytes)."""
    rnd = random.Random(seed)
    arrows = [("48", "c8"), ("50", "d0"), ("4b", "cb"), ("4d", "cd")]
    out, f = [], first
    while len(out) + 4 <= 512 and f < last:
        make, brk = rnd.choice(arrows)
        hold = rnd.randint(1, 40)
        out += ["%d:e0" % f, "%d:%s" % (f, make), "%d:e0" % (f + hold), "%d:%s" % (f + hold, brk)]
        f += hold + rnd.randint(1, 30)
    return ",".join(out)


def crcs(path):
    """[(frame, crc)] of a ZDRX_FRAMECRC file."""
    with open(path) as f:
        return [(int(w[0]), w[1]) for w in (l.split() for l in f) if w and w[0] != "load"]


def replay_run(name, args, env=None, timeout=120, replay_file=None, posts=None):
    folder = bench.layout(name)
    e = {"ZDRX_FRAMECRC": bench.windows_path(folder) + "crc.txt"}
    e.update(env or {})
    if replay_file:
        shutil.copy(replay_file, os.path.join(folder, "run.zrp"))
    r = bench.run(folder, args, env=e, timeout=timeout, posts=posts)
    r.crcs = crcs(r.path("crc.txt")) if os.path.exists(r.path("crc.txt")) else []
    return r


class Busy:
    """Every core busy: one spinning process per core, for as long as the block lasts."""

    def __enter__(self):
        self.procs = [multiprocessing.Process(target=spin, daemon=True) for _ in range(os.cpu_count() or 4)]
        for p in self.procs:
            p.start()
        return self

    def __exit__(self, *exc):
        for p in self.procs:
            p.terminate()
        for p in self.procs:
            p.join()


def spin():
    x = 0
    while True:
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF


def report_without_timing(r):
    """The stand-in's report without the lines that tell how fast the run was made, which a
    replay reproduces too but a test of the pictures need not rely on."""
    return [(k, v) for k, v in r.report if k not in ("cmdline1", "cmdline2")]


class RecordAndPlay(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rec = replay_run("replay_record", ["--record", "run.zrp", "seconds=%d" % SECONDS],
                             env={"ZDRX_FRAMEKEYS": random_keys(25)})
        cls.file = cls.rec.path("run.zrp")

    def test_recorded_with_its_lines(self):
        log = self.rec.log
        self.assertEqual(self.rec.rc, 0)
        self.assertIn("replay: recording into ", log)
        m = re.search(r"replay: (\d+) frames recorded into .*run\.zrp \((\d+) bytes\)", log)
        self.assertIsNotNone(m, log[-2000:])
        self.assertGreaterEqual(int(m.group(1)), FRAMES - 70)
        self.assertEqual(int(m.group(1)), len(self.rec.crcs))
        self.assertEqual(os.path.getsize(self.file), int(m.group(2)))
        self.assertFalse(os.path.exists(self.file + ".part"))
        with open(self.file, "rb") as f:
            self.assertEqual(f.read(8), b"ZNDRXRP\x1a")
        keys = [v for v in self.rec.rep_all("key")]
        self.assertGreater(len(keys), 200)  # the random arrows reached the game's handler

    def test_played_twice_with_every_core_busy(self):
        runs = []
        with Busy():
            for speed in ("normal", "fast"):
                runs.append(replay_run("replay_play_" + speed, ["--replay", "run.zrp"],
                                       env={"ZDRX_REPLAYSPEED": speed}, replay_file=self.file))
        for speed, r in zip(("normal", "fast"), runs):
            with self.subTest(speed):
                self.assertEqual(r.rc, 0)
                self.assertNotIn("differs from the recording", r.log)
                self.assertRegex(r.log, r"replay: run\.zrp played to its end, %d frames, each as recorded"
                                 % len(self.rec.crcs))
                self.assertEqual(r.crcs, self.rec.crcs)
                self.assertEqual(report_without_timing(r), report_without_timing(self.rec))
        # The seconds the stand-in counted and the clock it read: the same as recorded.
        self.assertEqual(runs[1].rep("elapsed_ms"), self.rec.rep("elapsed_ms"))

    def test_a_changed_frame_is_reported(self):
        with open(self.file, "rb") as f:
            data = bytearray(f.read())
        frame = len(self.rec.crcs) - 200  # near the end: the game then runs on live for 3 s
        bad = changed_picture_crc(bytes(data), frame)
        src = os.path.join(bench.WORK, "changed.zrp")
        with open(src, "wb") as f:
            f.write(bad)
        r = replay_run("replay_changed", ["--replay", "run.zrp"], replay_file=src, env={"ZDRX_REPLAYSPEED": "fast"})
        self.assertRegex(r.log, r"(?m)^replay: frame %d differs from the recording: the picture \(CRC32 [0-9a-f]{8}, "
                                r"recorded [0-9a-f]{8}\)$" % frame)
        self.assertNotIn("played to its end", r.log)
        self.assertEqual(r.crcs[:frame - 1], self.rec.crcs[:frame - 1])  # the frames before it were as recorded
        self.assertEqual(r.rc, 0)
        self.assertEqual(r.rep("end"), "seconds")  # the game ran on live to its own end

    def test_refused_replays_leave_the_game_running(self):
        with open(self.file, "rb") as f:
            good = f.read()
        other = bytearray(good)
        other[44:48] = struct.pack("<I", 0x12345678)
        other[-4:] = struct.pack("<I", zlib.crc32(bytes(other[:-4])))
        cases = [("build", bytes(other), "refused: recorded with another build of the game"),
                 ("cut", good[:len(good) // 2], "refused: the file is damaged"),
                 ("missing", None, "cannot be read")]
        for name, data, line in cases:
            with self.subTest(name):
                src = None
                if data is not None:
                    src = os.path.join(bench.WORK, "refused_" + name + ".zrp")
                    with open(src, "wb") as f:
                        f.write(data)
                r = replay_run("replay_refused_" + name, ["--replay", "run.zrp", "seconds=2"], replay_file=src,
                               timeout=40)
                self.assertIn(line, r.log)
                self.assertNotIn("replay: playing", r.log)
                self.assertEqual(r.rc, 0)
                self.assertEqual(r.rep("end"), "seconds")


def changed_picture_crc(data, frame):
    """The replay with the recorded picture CRC-32 of that frame (1 = the first) changed and the
    file's own CRC-32 made to fit again, as a recording of another picture would be."""
    nargs = struct.unpack_from("<I", data, 92)[0]
    at = 128 + nargs
    for i in range(1, frame + 1):
        _, at = varint(data, at)
        n, at = varint(data, at)
        at += n
        if i == frame:
            out = bytearray(data)
            out[at] ^= 0x5A
            out[-4:] = struct.pack("<I", zlib.crc32(bytes(out[:-4])))
            return bytes(out)
        at += 8
    raise ValueError("no frame %d" % frame)


def varint(data, at):
    v, shift = 0, 0
    while True:
        b = data[at]
        at += 1
        v |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return v, at


class DeterministicAlone(unittest.TestCase):
    def test_runs_with_its_line(self):
        r = replay_run("replay_det", ["seconds=3"], env={"ZDRX_DETERMINISTIC": "1", "ZDRX_FRAMEKEYS": random_keys(7, 40, 150)},
                       timeout=40)
        self.assertIn("deterministic mode (ZDRX_DETERMINISTIC)", r.log)
        self.assertEqual(r.rc, 0)
        self.assertEqual(r.rep("end"), "seconds")
        self.assertEqual(r.rep("busy_wait").split()[0], "ok")
        self.assertGreater(len(r.rep_all("key")), 10)
        self.assertGreater(len(r.crcs), 150)



# Shift+F9 as the user presses it: WM_KEYDOWN of F9 (scan code 0x43) with Shift held.
SHIFT_F9 = "shift:78:430001"
MOMENT_RE = r"replays\\(\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d)\.zrp"


def frames_after_load(r):
    """[(frame, crc)] of a ZDRX_FRAMECRC file after its "load" line (none when nothing loaded)."""
    with open(r.path("crc.txt")) as f:
        lines = [l.split() for l in f if l.strip()]
    at = [i for i, w in enumerate(lines) if w[0] == "load"]
    return [(int(w[0]), w[1]) for w in lines[at[-1] + 1:]] if at else []


class FromAMoment(unittest.TestCase):
    """Shift+F9 during a run with keys starts a recording at a frame hook and Shift+F9 stops it; the
    replay (its start a state taken there) plays back from --replay and dropped onto a running
    game, every recorded frame's picture as recorded."""

    @classmethod
    def setUpClass(cls):
        cls.rec = replay_run("moment_record", ["seconds=8"], env={"ZDRX_FRAMEKEYS": random_keys(31, 40, 520)},
                             timeout=60, posts=["2000:" + SHIFT_F9, "3500:" + SHIFT_F9])
        m = re.search(r"replay: recording into .*" + MOMENT_RE + r" from frame (\d+) \(deterministic mode\)",
                      cls.rec.log)
        cls.start = int(m.group(2)) if m else None
        m = re.search(r"replay: (\d+) frames recorded into .*" + MOMENT_RE + r" \((\d+) bytes\)", cls.rec.log)
        cls.frames, cls.bytes = (int(m.group(1)), int(m.group(3))) if m else (None, None)
        names = os.listdir(cls.rec.path("replays")) if os.path.isdir(cls.rec.path("replays")) else []
        cls.file = cls.rec.path("replays", names[0]) if len(names) == 1 else None
        # The recorded frames as the recording run showed them: the frames after its start.
        cls.recorded = [(f, c) for f, c in cls.rec.crcs if cls.start is not None and f > cls.start][:cls.frames or 0]
        # A replay from power-on, to be refused when dropped onto a running game.
        cls.power_on = replay_run("moment_power_on", ["--record", "run.zrp", "seconds=1"], timeout=40).path("run.zrp")

    def test_recorded_with_its_lines_into_a_dated_file(self):
        self.assertEqual(self.rec.rc, 0)
        self.assertIsNotNone(self.start, self.rec.log[-3000:])
        self.assertIsNotNone(self.frames, self.rec.log[-3000:])
        self.assertIsNotNone(self.file, "one file in replays\\")
        self.assertRegex(os.path.basename(self.file), r"^\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.zrp$")
        self.assertEqual(os.path.getsize(self.file), self.bytes)
        self.assertGreater(self.frames, 70)  # about 1.5 s between the two presses
        self.assertEqual(self.rec.rep("end"), "seconds")  # the game ran on to its own end
        with open(self.file, "rb") as f:
            data = f.read()
        self.assertEqual(data[:8], b"ZNDRXRP\x1a")
        self.assertEqual(struct.unpack_from("<III", data, 8)[0], 1)  # format 1, as before
        self.assertEqual(struct.unpack_from("<I", data, 48)[0], 1)  # the start: a state
        self.assertGreater(struct.unpack_from("<I", data, 96)[0], 1000)  # the state in it
        self.assertEqual(zlib.crc32(data[:-4]), struct.unpack_from("<I", data, len(data) - 4)[0])

    def check_played(self, r):
        self.assertEqual(r.rc, 0)
        self.assertRegex(r.log, r"replay: playing .*run\.zrp from a state \(%d frames\)" % self.frames)
        self.assertRegex(r.log, r"state: the replay's start loaded, frame %d " % self.start)
        self.assertRegex(r.log, r"replay: run\.zrp played to its end, %d frames, each as recorded" % self.frames)
        self.assertNotIn("differs from the recording", r.log)
        self.assertEqual(len(self.recorded), self.frames)
        self.assertEqual(frames_after_load(r)[:self.frames], self.recorded)

    def test_played_back_with_replay(self):
        r = replay_run("moment_play_arg", ["--replay", "run.zrp"], env={"ZDRX_REPLAYSPEED": "fast"},
                       replay_file=self.file, timeout=60)
        self.assertIn("starts from a state: loaded at the game's first frame", r.log)
        self.check_played(r)

    def test_dropped_onto_the_running_game(self):
        folder = bench.layout("moment_drop")
        shutil.copy(self.file, os.path.join(folder, "run.zrp"))
        with open(self.file, "rb") as f:
            damaged = bytearray(f.read())
        damaged[200] ^= 0x10  # inside the start state
        with open(os.path.join(folder, "damaged.zrp"), "wb") as f:
            f.write(damaged)
        power_on = os.path.join(folder, "poweron.zrp")
        shutil.copy(self.power_on, power_on)
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("not a replay\n")
        win = bench.windows_path(folder)
        drops = ["1500:drop:" + win + "notes.txt", "300:drop:" + win + "damaged.zrp", "300:drop:" + win + "poweron.zrp",
                 "300:drop:" + win + "run.zrp"]
        r = bench.run(folder, ["seconds=4"], env={"ZDRX_FRAMECRC": win + "crc.txt", "ZDRX_REPLAYSPEED": "fast"},
                      posts=drops, timeout=60)
        self.assertEqual(len(r.posts), 4)
        self.assertRegex(r.log, r"dropped file ignored \(only a \.zrp replay is taken\): .*notes\.txt")
        self.assertRegex(r.log, r"replay: .*damaged\.zrp refused: the file is damaged")
        self.assertRegex(r.log, r"replay: .*poweron\.zrp starts from power-on: it plays only from the start")
        self.check_played(r)

if __name__ == "__main__":
    unittest.main()
