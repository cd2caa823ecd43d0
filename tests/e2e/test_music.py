"""Music end to end: the stand-in plays its HMP songs through its MIDI routines as the game does,
under the real zndrx.exe and Wine. In FM mode the song is synthesised into the mixed stream
(ZDRX_CDDUMP); in General MIDI mode the messages the loader sends are recorded (ZDRX_MIDIREC),
as this machine has no MIDI device; without a device and without the recorder the loader falls
back to CD music, and the game plays its CD.
"""
import cmath
import math
import os
import struct
import subprocess
import sys
import unittest

import bench

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "music"))
import bnkwrite as B  # noqa: E402
import hmpwrite as H  # noqa: E402

TPS = 120
# The General MIDI song: a note, then a loop from 1 s to 2 s of a few overlapping notes and a pan
# controller, 125 to 500 ms apart.
GM_EVENTS = [(0, H.control(0, 7, 100)), (0, H.program(0, 0)), (0, H.note_on(0, 60, 100)), (60, H.note_off(0, 60)),
             (120, H.control(0, 110, 0)), (120, H.note_on(0, 64, 90)), (135, H.note_on(0, 67, 80)),
             (150, H.note_off(0, 67)), (165, H.note_on(0, 71, 70)), (180, H.note_off(0, 64)), (180, H.note_off(0, 71)),
             (200, H.control(0, 10, 40)), (210, H.note_on(0, 72, 60)), (225, H.note_off(0, 72)),
             (240, H.control(0, 111, 0))]
LOOP_START, LOOP_END = 120, 240
SONG_VOLUME = 200 >> 1  # the stand-in plays it at 200


def music_folder(name, mode, song, extra_game=None):
    folder = bench.layout(name, ini="[zndrx]\nmusica=%d\n" % mode)
    files = {"midi/osk_f.hmp": song, "midi/osk_g.hmp": song, "midi/song.hmp": song,
             "midi/win_ko.hmp": H.one_note(72, 0.5, TPS)}
    files.update(extra_game or {})
    for n, data in files.items():
        p = os.path.join(folder, "game", *n.split("/"))
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data)
    return folder


def fft(x):
    """Radix-2 FFT of a list whose length is a power of two."""
    n = len(x)
    a = [complex(v) for v in x]
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    size = 2
    while size <= n:
        w = cmath.exp(-2j * math.pi / size)
        half = size // 2
        tw = [w ** k for k in range(half)]
        for start in range(0, n, size):
            for k in range(half):
                u, v = a[start + k], a[start + k + half] * tw[k]
                a[start + k], a[start + k + half] = u + v, u - v
        size *= 2
    return a


def strongest_frequency(samples, rate=44100):
    """The frequency of the spectrum's highest peak (Hann window, parabolic interpolation)."""
    n = len(samples)
    win = [s * (0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))) for i, s in enumerate(samples)]
    mag = [abs(c) for c in fft(win)[:n // 2]]
    k = max(range(1, n // 2 - 1), key=lambda i: mag[i])
    a, b, c = (math.log(mag[k - 1] + 1e-9), math.log(mag[k] + 1e-9), math.log(mag[k + 1] + 1e-9))
    p = 0.5 * (a - c) / (a - 2 * b + c)
    return (k + p) * rate / n


def scaled(c, song_volume=SONG_VOLUME, music_vol=100):
    t = (c * song_volume // 127) * music_vol
    return 127 if t > 12799 else t // 100


def gm_model(until_ms):
    """(ideal ms, status, d1, d2) of what the song sends before until_ms; "off" stands for the
    all-notes-off round of a jump back to the loop start."""
    ev = [(t, m) for t, m in GM_EVENTS if not (m[0] & 0xF0 == 0xB0 and m[1] in (110, 111))]
    ms = lambda tick: tick * 1000.0 / TPS  # noqa: E731
    out, k = [], 0
    while True:
        if k == 0:
            offset, sel = 0, [e for e in ev if e[0] < LOOP_END]
        else:
            jump = LOOP_END + (k - 1) * (LOOP_END - LOOP_START)
            if ms(jump) >= until_ms:
                return out
            out.append((ms(jump), "off", 0, 0))
            offset, sel = jump - LOOP_START, [e for e in ev if LOOP_START <= e[0] < LOOP_END]
        for t, m in sel:
            if ms(t + offset) >= until_ms:
                return out
            d2 = m[2] if len(m) > 2 else 0
            if m[0] & 0xF0 == 0xB0 and m[1] == 7:
                d2 = scaled(d2)
            out.append((ms(t + offset), m[0], m[1], d2))
        k += 1


def read_midirec(path):
    lines = []
    with open(path) as f:
        for line in f:
            p = line.split()
            if p[1] == "reset":
                lines.append((float(p[0]), "reset", 0, 0))
            else:
                lines.append((float(p[0]), int(p[1], 16), int(p[2], 16), int(p[3], 16)))
    return lines


def song_messages(msgs):
    """(ms, status, d1, d2) of recorded messages, each round of sustain off and all notes off on
    the 16 channels as one "off"."""
    out = []
    for t, s, d1, d2 in msgs:
        if s != "reset" and s & 0xF0 == 0xB0 and d1 in (64, 123):
            if s == 0xB0 and d1 == 64:
                out.append((t, "off", 0, 0))
            continue
        out.append((t, s, d1, d2))
    return out


def delta_errors(got, want):
    """For each pair of consecutive messages: the measured time between them less the song's
    (ms), and the song's."""
    return [((g1[0] - g0[0]) - (w1[0] - w0[0]), w1[0] - w0[0])
            for g0, g1, w0, w1 in zip(got, got[1:], want, want[1:])]


def check_deltas(test, got, want):
    """The messages follow each other as the song's own times do: each measured delta within
    2 ms of the song's, allowing for a loaded machine that wakes the clock late now and then (one
    late message puts two deltas off): at least 75 % of the deltas within 2 ms, none more than
    50 ms off. And the song's tempo: the median, over the pairs of messages at least a second
    apart in the song, of measured time over song time is within 0.2 % of 1 (a few late messages
    do not move a median; a tempo 1 % off moves every pair)."""
    err = delta_errors(got, want)
    test.assertGreater(len(err), 20)
    off = sorted(abs(e) for e, _ in err)
    within = sum(1 for e in off if e <= 2.0)
    test.assertGreaterEqual(within, 0.75 * len(off), off)
    test.assertLess(off[-1], 50.0, off)
    ratios = sorted((g1[0] - g0[0]) / (w1[0] - w0[0]) for i, (g0, w0) in enumerate(zip(got, want))
                    for g1, w1 in zip(got[i + 1:], want[i + 1:]) if w1[0] - w0[0] >= 1000)
    test.assertAlmostEqual(ratios[len(ratios) // 2], 1.0, delta=0.002)


class FmMode(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        song = H.one_note(69, 3.0, TPS)
        sine = [("sine%d" % i, B.sine(), 0) for i in range(128)]
        drums = [("drum%d" % i, B.sine(), 60) for i in range(128)]
        cls.folder = music_folder("music_fm", 2, song, {"drv/melodic.bnk": B.bank(sine), "drv/drum.bnk": B.bank(drums)})
        cls.r = bench.run(cls.folder, ["music", "seconds=13"],
                          env={"ZDRX_CDDUMP": bench.windows_path(cls.folder) + "dump.wav"}, timeout=90)

    def test_the_game_is_told_midi_and_the_fm_device(self):
        r = self.r
        self.assertEqual(r.rep("end"), "seconds", r.log)
        self.assertEqual(r.rep("music"), "done")
        self.assertTrue(r.rep("cmdline1").endswith(" MIDI"), r.rep("cmdline1"))
        self.assertEqual(r.rep("music_device"), "0")
        log = r.log
        self.assertIn("music: MIDI FM (OPL2 emulated, drv\\*.bnk)", log)
        for name in ("midi_play", "midi_stop", "midi_shutdown", "midi_fade"):
            self.assertIn("hook %-22s" % name, log)
            self.assertEqual(r.rep("unhooked_" + name), "0")

    def test_songs_as_the_log_tells_them(self):
        lines = self.r.log_lines()
        want = ["MIDI: midi\\song.hmp (4 events, once, volume 100)", "MIDI: end of midi\\song.hmp",
                "MIDI: midi\\nothere.hmp not found", "MIDI: midi\\win_ko.hmp (4 events, once, volume 127)",
                "MIDI: new round, stage music again"]
        got = [l for l in lines if l.startswith("MIDI: ")]
        self.assertEqual([l for l in got if l in want], want, "\n".join(got))

    def test_knock_out_song_brings_the_stage_music_back(self):
        self.assertEqual(self.r.rep("ko_before"), "5 6")
        self.assertEqual(self.r.rep("ko_after"), "0 0")

    def test_note_69_is_a_440_hz_tone_in_the_stream(self):
        d = self.r.read("dump.wav", binary=True) or b""
        pcm = struct.unpack("<%dh" % ((len(d) - 44) // 2), d[44:44 + (len(d) - 44) // 2 * 2])
        left = pcm[0::2]
        loud = [i for i, s in enumerate(left) if abs(s) > 1000]
        self.assertTrue(loud, "the FM layer is silent")
        # the note lasts 3 s: analyse 0.74 s of it, from 0.5 s after it began
        start = loud[0] + 22050
        n = 32768
        self.assertGreater(len(left), start + n)
        self.assertGreater(loud[-1] - loud[0], 2.5 * 44100, "the note is shorter than the song holds it")
        f = strongest_frequency(left[start:start + n])
        self.assertAlmostEqual(f, 440.0, delta=2.0)
        self.assertEqual(left[start:start + n], pcm[start * 2 + 1:(start + n) * 2 + 1:2])  # both channels


class GeneralMidiWithoutDevice(unittest.TestCase):
    def test_falls_back_to_cd_music(self):
        folder = music_folder("music_gm_nodevice", 1, H.song([GM_EVENTS], tps=TPS))
        audio = os.path.join(folder, "audio")
        for n, synth in (("track02.wav", "sine 440"), ("track03.wav", "square 660")):
            subprocess.check_call(["sox", "-q", "-D", "-r", "44100", "-c", "2", "-n", "-b", "16",
                                   os.path.join(audio, n), "synth", "%ds" % (150 * 588)] + synth.split() + ["vol", "0.5"])
        with open(os.path.join(audio, "disc.txt"), "w", newline="\n") as f:
            f.write("data 1000\ntrack 2 track02.wav\ntrack 3 track03.wav\n")
        r = bench.run(folder, ["music", "seconds=4"], timeout=60)
        self.assertEqual(r.rep("end"), "seconds", r.log)
        self.assertIn("MIDI: midiOutOpen failed (69), CD music", r.log_lines())
        self.assertNotIn("music: General MIDI", r.log)
        self.assertNotIn("hook midi_play", r.log)
        self.assertFalse(r.rep("cmdline1").endswith("MIDI"), r.rep("cmdline1"))
        self.assertEqual(r.rep("music_cd"), "0200")  # the game's CD track is playing
        self.assertEqual(r.rep("music"), "done")


class GeneralMidiRecorded(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = music_folder("music_gm", 1, H.song([GM_EVENTS], tps=TPS))
        cls.rec = os.path.join(cls.folder, "midi.txt")
        cls.r = bench.run(cls.folder, ["music", "seconds=13"],
                          env={"ZDRX_MIDIREC": bench.windows_path(cls.folder) + "midi.txt"}, timeout=90)
        cls.msgs = read_midirec(cls.rec) if os.path.exists(cls.rec) else []
        resets = [i for i, m in enumerate(cls.msgs) if m[1] == "reset"]
        cls.first = resets[0] if resets else None
        # the fade's first channel volumes: controller 7 on channel 1 after the song's start
        cls.fade = None
        if cls.first is not None:
            for i in range(cls.first + 17, len(cls.msgs)):
                if cls.msgs[i][1] == 0xB1 and cls.msgs[i][2] == 7:
                    cls.fade = i
                    break

    def test_mode_and_log(self):
        r = self.r
        self.assertEqual(r.rep("end"), "seconds", r.log)
        self.assertIn("music: General MIDI (Windows synthesizer)", r.log)
        self.assertTrue(r.rep("cmdline1").endswith(" MIDI"))
        self.assertEqual(r.rep("music_device"), "1")
        self.assertIn("MIDI: midi\\song.hmp (13 events, loop, volume 100)", r.log_lines())
        self.assertNotIn("MIDI: end of midi\\song.hmp", r.log_lines())  # it loops until its fade
        self.assertEqual(r.rep("ko_after"), "0 0")

    def test_song_start_resets_the_device_and_sends_the_volumes(self):
        m = self.msgs
        self.assertIsNotNone(self.first, "no device reset recorded")
        before = m[:self.first]
        self.assertEqual([(s, d1) for _, s, d1, _ in before], [(0xB0 + c, k) for c in range(16) for k in (64, 123)])
        vols = m[self.first + 1:self.first + 17]
        self.assertEqual([(s, d1, d2) for _, s, d1, d2 in vols], [(0xB0 + c, 7, scaled(127)) for c in range(16)])

    def test_messages_in_order_on_time_and_looping(self):
        m, t0 = self.msgs, self.msgs[self.first][0]
        self.assertIsNotNone(self.fade)
        fade_ms = m[self.fade][0] - t0
        self.assertGreater(fade_ms, 3500, "the stand-in fades after four seconds")
        got = [(t - t0,) + tuple(rest) for t, *rest in song_messages(m[self.first + 17:self.fade])]
        got = [g for g in got if g[0] < fade_ms - 20]
        want = gm_model(fade_ms + 1000)[:len(got)]
        self.assertEqual([g[1:] for g in got], [w[1:] for w in want])
        self.assertGreaterEqual(sum(1 for w in want if w[1:] == (0x90, 64, 90)), 3, "the loop did not repeat")
        check_deltas(self, got, want)

    def test_fade_lowers_every_channel_volume_to_nothing(self):
        m = self.msgs
        nxt = next((i for i in range(self.fade, len(m)) if m[i][1] == "reset"), len(m))
        last = max(i for i in range(self.fade, nxt) if m[i][1] != "reset" and m[i][1] & 0xF0 == 0xB0 and m[i][2] == 7)
        end = next(i for i in range(last, nxt) if m[i][1] == 0xB0 and m[i][2] == 123)
        vols = [[d2 for _, s, d1, d2 in m[self.fade - 1:end] if s == 0xB0 + c and d1 == 7] for c in range(16)]
        for c in range(16):
            self.assertGreater(len(vols[c]), 50, c)
            self.assertEqual(vols[c], sorted(vols[c], reverse=True), c)
            self.assertLessEqual(vols[c][0], scaled(100 if c == 0 else 127), c)
            self.assertLessEqual(vols[c][-1], 1, c)
        self.assertAlmostEqual(m[end][0] - m[self.fade][0], 1500.0, delta=40.0)
        # nothing of the song after its fade ended
        self.assertFalse([x for x in m[end:nxt] if x[1] != "reset" and x[1] & 0xF0 == 0x90])


class GeneralMidiMenu(unittest.TestCase):
    """F1 while the song plays: sustain off and all notes off on every channel at once, nothing
    more while the menu is open, the channel volumes back at the second F1 and the song going
    on from where it stood."""

    def test_menu_silences_every_note_and_the_song_goes_on_after(self):
        folder = music_folder("music_gm_menu", 1, H.song([GM_EVENTS], tps=TPS))
        rec = os.path.join(folder, "midi.txt")
        # the song starts at about retrace tick 20 and the stand-in plays it for four seconds
        # of its own frames, which stand still while the menu is open
        r = bench.run(folder, ["music", "seconds=14"], timeout=90,
                      env={"ZDRX_MIDIREC": bench.windows_path(folder) + "midi.txt", "ZDRX_AUTOVK": "110:70,180:70"})
        self.assertEqual(r.rep("end"), "seconds", r.log)
        lines = r.log_lines()
        self.assertLess(lines.index("menu aperto"), lines.index("menu chiuso"))
        self.assertEqual(r.rep("music"), "done")
        m = read_midirec(rec)
        first = next(i for i, x in enumerate(m) if x[1] == "reset")
        # the channel volumes restored when the menu closed: the first round of them after the
        # song's own (its first event is a channel volume of its own)
        restore = next((i for i in range(first + 18, len(m) - 1)
                        if m[i][1:3] == (0xB0, 7) and m[i + 1][1:3] == (0xB1, 7)), None)
        self.assertIsNotNone(restore, "no channel volumes sent when the menu closed")
        self.assertEqual([x[1:] for x in m[restore:restore + 16]],
                         [(0xB0 + c, 7, scaled(100 if c == 0 else 127)) for c in range(16)])
        # just before them, and nothing in between: the silencing when the menu opened
        silence = restore - 32
        self.assertEqual([x[1:] for x in m[silence:restore]], [(0xB0 + c, k, 0) for c in range(16) for k in (64, 123)])
        held = m[restore][0] - m[silence][0]
        self.assertGreater(held, 700, "the menu was open for 70 retrace ticks")
        # the song with the menu's time taken out is the song as written, in order and on time
        fade = next(i for i in range(restore + 16, len(m)) if m[i][1:3] == (0xB1, 7))
        t0 = m[first][0]
        before = [(t - t0,) + tuple(x) for t, *x in song_messages(m[first + 17:silence])]
        after = [(t - t0 - held,) + tuple(x) for t, *x in song_messages(m[restore + 16:fade])]
        self.assertTrue(before and after, "the menu did not open while the song played")
        until = m[fade][0] - t0 - held - 20
        got = [g for g in before + after if g[0] < until]
        want = gm_model(until + 1000)[:len(got)]
        self.assertEqual([g[1:] for g in got], [w[1:] for w in want])
        check_deltas(self, got, want)


if __name__ == "__main__":
    unittest.main()
