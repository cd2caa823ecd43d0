"""Sound end to end: the stand-in plays its effects and CD music through the real zndrx.exe under
Wine. The mixed stream the loader dumped (ZDRX_CDDUMP) is compared sample for sample with a mix
this test computes itself from the track files, the stand-in's samples and the volumes in play,
in blocks of the output's length (20 ms on the wave output and without a device, the audio
session's period with the bench's ALSA file device); with that device the same bytes must reach
it; without a device the CD still keeps time; bad track files and layout lines are told once and
play as silence.
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
import unittest

import bench
from formats import wav_pcm

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "standin"))
import sounds  # noqa: E402

BLOCK = 882 * 4  # bytes of a 20 ms block: the wave output's and the clock's without a device
SECTOR = 2352
SETTINGS = "[zndrx]\nvolume_effetti=50\nvolume_musica=90\n"  # effects gain 128, music 90 %
GAIN, MUSIC_VOL = 50 * 256 // 100, 90


def sox(path, frames, synth):
    """A 44.1 kHz 16-bit stereo track file made by sox."""
    fmt = ["-r", "44100", "-c", "2"]
    subprocess.check_call(["sox", "-q", "-D"] + fmt + ["-n"] + fmt + ["-b", "16", path, "synth", "%ds" % frames] +
                          synth.split() + ["vol", "0.5"])


def sat(v):
    return -32768 if v < -32768 else 32767 if v > 32767 else v


class Mix:
    """The stream as the loader must mix it: CD music (scaled by the CD and music volumes), then
    16 effect voices (nearest sample by a 32.32 step, gain x volume / 256), saturated sums."""

    def __init__(self, disc, block=BLOCK):
        self.disc = disc  # the virtual disc's bytes from sector 0, silence where there is no audio
        self.frames = block // 4  # the frames of a block: requests take effect at a block's start
        self.voices = [None] * 16
        self.serial = 0
        self.cd = None  # [from, length, position, paused]
        self.cd_vol = 255

    def copy(self):
        m = Mix.__new__(Mix)
        m.disc, m.serial, m.cd_vol, m.frames = self.disc, self.serial, self.cd_vol, self.frames
        m.voices = [list(v) if v else None for v in self.voices]
        m.cd = list(self.cd) if self.cd else None
        return m

    # the stand-in's requests
    def fx(self, data, rate, vol):
        step = (rate << 32) // 44100 if 2000 <= rate <= 48000 else 1 << 30
        vol = 0 if vol == 0 else vol + 1 if vol <= 255 else 256
        free = [i for i, v in enumerate(self.voices) if not v]
        i = free[0] if free else min(range(16), key=lambda k: (self.voices[k][4], k))
        self.serial += 1
        self.voices[i] = [data, 0, step, vol, self.serial]

    def stop_all(self):
        self.voices = [None] * 16

    def volume(self, v):
        self.cd_vol = v

    def play(self, start, end):
        self.cd = [start - 150, end - start, 0, False]

    def pause(self):
        if self.cd:
            self.cd[3] = True

    def resume(self):
        if self.cd:
            self.cd[3] = False

    def stop(self):
        if self.cd:
            self.cd = None if self.cd[3] else self.cd[:3] + [True]

    def block(self):
        out = [0] * (2 * self.frames)
        cd = self.cd
        if cd and not cd[3]:
            frm, length, pos, _ = cd
            want = min(4 * self.frames, length * SECTOR - pos)
            a = frm * SECTOR + pos
            raw = self.disc[a:a + want] if want > 0 else b""
            raw += bytes(max(0, want) - len(raw))
            n = len(raw) // 2
            smp = struct.unpack("<%dh" % n, raw[:2 * n])
            k = self.cd_vol * MUSIC_VOL
            if k < 25500:
                f = k // 100
                smp = [(abs(s) * f // 255) * (1 if s >= 0 else -1) for s in smp]
            out[:n] = smp
            cd[2] += max(0, want)
            if want <= 0 or cd[2] >= length * SECTOR:
                self.cd = None
        for i, v in enumerate(self.voices):
            if not v:
                continue
            data, pos, step, vol, _ = v
            g = GAIN * vol // 256
            for fr in range(self.frames):
                at = pos >> 32
                if at >= len(data):
                    self.voices[i] = None
                    break
                s = (data[at] - 128) * g
                out[2 * fr] = sat(out[2 * fr] + s)
                out[2 * fr + 1] = sat(out[2 * fr + 1] + s)
                pos += step
            else:
                v[1] = pos
        return struct.pack("<%dh" % len(out), *out)


def script(t2, t3):
    """The mix-changing requests of the stand-in's sound script, in order (sound.inc)."""
    tone, noise = sounds.tone(), sounds.noise()
    ev = [("fx", tone, 11025, 255), ("fx", noise, 22050, 128), ("fx", tone, 44100, 64),
          ("fx", noise, 1000, 300), ("fx", tone, 8000, 1)]
    ev += [("fx", (noise if k % 2 == 0 else tone)[:1500], 22050 if k == 16 else 11025, 40) for k in range(17)]
    ev += [("fx", tone, 2000, 200), ("stop_all",), ("volume", 200), ("play", t2, t3), ("pause",), ("resume",),
           ("stop",), ("stop",), ("volume", 255), ("play", t2 + 75, t3 + 75)]
    return ev


def match_stream(test, stream, mix, events):
    """Walks the stream block by block. Each request takes effect at the start of some block, in
    order: at every block the fewest further requests that make the mix equal the block are taken.
    Returns the blocks (index) at which each request took effect."""
    at = []
    size = 4 * mix.frames
    nblocks = len(stream) // size
    for b in range(nblocks):
        got = stream[b * size:(b + 1) * size]
        for p in range(len(events) - len(at) + 1):
            m = mix.copy()
            for e in events[len(at):len(at) + p]:
                getattr(m, e[0])(*e[1:])
            if m.block() == got:
                mix.__dict__.update(m.__dict__)
                at += [b] * p
                break
        else:
            test.fail("block %d of %d differs from the mix (%d of %d requests taken)" %
                      (b, nblocks, len(at), len(events)))
    test.assertEqual(len(at), len(events), "the stream ended before every request was heard")
    return at


class SoundRun:
    """One run of the stand-in's sound script on a disc of data 1000 sectors and two tracks."""

    def __init__(self, name, disc_txt=None, tracks=None, env=None, seconds=12, ini=SETTINGS):
        self.folder = bench.layout(name, ini=ini)
        audio = os.path.join(self.folder, "audio")
        for n, frames, synth in tracks or (("track02.wav", 150 * 588, "sine 440"),
                                           ("track03.wav", 150 * 588, "square 660")):
            sox(os.path.join(audio, n), frames, synth)
        with open(os.path.join(audio, "disc.txt"), "w", newline="\n") as f:
            f.write(disc_txt or "# ZNDRX virtual CD layout (written by the setup)\n"
                    "data 1000\ntrack 2 track02.wav\ntrack 3 track03.wav\n")
        e = {"ZDRX_CDDUMP": bench.windows_path(self.folder) + "dump.wav"}
        e.update(env or {})
        self.r = bench.run(self.folder, ["sound", "seconds=%d" % seconds], env=e, timeout=60 + seconds)
        m = re.search(r"audio: WASAPI shared-mode session, .*: blocks of (\d+) frames", self.r.log)
        self.block = 4 * int(m.group(1)) if m else BLOCK  # bytes of the mixer's block

    def dump(self):
        return self.r.read("dump.wav", binary=True) or b""


def disc_bytes(folder, entries):
    """The virtual disc as bytes: entries of (sectors, track file name or None)."""
    out = bytearray()
    for sectors, name in entries:
        data = b""
        if name:
            with open(os.path.join(folder, "audio", name), "rb") as f:
                data = wav_pcm(f.read())
        out += data[:sectors * SECTOR] + bytes(sectors * SECTOR - min(len(data), sectors * SECTOR))
    return bytes(out)


class SoundTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.run_ = SoundRun("sound_nodevice")

    def test_script_answers(self):
        r = self.run_.r
        self.assertFalse(r.timed_out)
        self.assertEqual(r.rep("end"), "seconds")
        self.assertEqual(r.rep("sound"), "done")
        self.assertEqual(r.rep("snd_init"), "0")
        self.assertEqual(r.rep_all("sfx"), [
            "rate 11025 volume 255 handle 0 waited 1", "rate 22050 volume 128 handle 0 waited 1",
            "rate 44100 volume 64 handle 0 waited 1", "rate 1000 volume 300 handle 0 waited 1",
            "rate 8000 volume 1 handle 0 waited 1"])
        self.assertEqual(r.rep_all("sfx_burst"), ["%d handle %d" % (k, k % 16) for k in range(17)])
        self.assertEqual(r.rep("sfx_long"), "playing 1")
        self.assertEqual(r.rep("sfx_stop_all"), "playing 0")
        self.assertEqual(r.rep("cd_init"), "0010 drive=16")
        self.assertEqual(r.rep("cd_toc"), "0000 count=3 leadout=00:19:25")
        self.assertEqual(r.rep("cd_toc_var"), "1")
        self.assertEqual(r.rep_all("cd_toc_entry"), ["00:02:00", "00:15:25", "00:17:25"])
        self.assertEqual(r.rep_all("cd_play"), ["0000 from 1150 to 1300", "fff3 from 1160 to 1150",
                                                "0000 from 1225 to 1375"])
        for key, want in (("cd_volume", "0000"), ("cd_status_playing", "0200"), ("cd_pause", "0000"),
                          ("cd_status_paused", "0000"), ("cd_resume", "0000"), ("cd_status_resumed", "0200"),
                          ("cd_stop", "0000"), ("cd_status_stopped", "0000"), ("cd_stop_again", "0000"),
                          ("cd_status_ended", "0000"), ("cd_pause_idle", "fff3")):
            self.assertEqual(r.rep(key), want, key)
        log = r.log
        self.assertIn("snd_init_drivers: driver HMI sostituiti dal mixer del loader\n", log)
        self.assertIn("snd_play: 1500 byte a 11025 Hz, volume 300 (voce 0) frame ", log)
        self.assertEqual(log.count("snd_play: volume 300 is out of range (0 to 256), played at 256\n"), 1)
        self.assertEqual(log.count("snd_play: "), 23 + 1)  # 23 starts, all logged, and the volume line
        self.assertIn("cd_get_toc: 3 tracce, lead-out 00:19:25\n", log)
        self.assertIn("cd_play: traccia 2 (+75 settori) per 2.0 s\n", log)

    def test_no_device_keeps_time(self):
        r = self.run_.r
        self.assertIn("CDDA: waveOutOpen fallita (2): musica disattivata\n", r.log)
        # a 2-second piece, polled once a frame: ends 2 s after it started, on the 100 Hz tick
        ticks = int(r.rep("cd_piece").split()[1])
        self.assertTrue(185 <= ticks <= 225, ticks)

    def test_dump_is_the_mix(self):
        d = self.run_.dump()
        self.assertEqual(d[:44], b"RIFF\xff\xff\xff\x7fWAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0"
                         b"\x04\0\x10\0data\xff\xff\xff\x7f")
        disc = disc_bytes(self.run_.folder, ((1000, None), (150, "track02.wav"), (150, "track03.wav")))
        match_stream(self, d[44:], Mix(disc), script(1150, 1300))


def device_gaps(test, device, dump, longest, size=BLOCK):
    """The device file holds the dump's blocks (of size bytes) in order, with nothing but silence
    between two of them, at most `longest` bytes at a time. Returns how many of the dump's blocks
    were found (the device may be a few blocks behind the dump at the end) and the silences
    longer than a block as (index of the dump's block after it, bytes)."""
    i, gaps = 0, []
    for b in range(len(dump) // size):
        block = dump[b * size:(b + 1) * size]
        gap = 0
        while device[i:i + size] != block:
            if i + size > len(device):
                return b, gaps
            test.assertEqual(device[i], 0, "block %d of the dump is not at byte %d of the device" % (b, i))
            i += 1
            gap += 1
            test.assertLessEqual(gap, longest, "a silence of more than %d bytes before block %d" % (longest, b))
        if gap > size:
            gaps.append((b, gap))
        i += size
    return len(dump) // size, gaps


def device_holds(test, device, dump, size=BLOCK):
    """The device file holds the dump's blocks in order, with at most one block of silence
    between two of them (the device's own underruns)."""
    return device_gaps(test, device, dump, size, size)[0]


class SoundDeviceTest(unittest.TestCase):
    def test_device_gets_the_dumped_bytes(self):
        folder = os.path.join(bench.WORK, "sound_alsa")
        out = os.path.join(folder + "_device.raw")
        if os.path.exists(out):
            os.remove(out)
        s = SoundRun("sound_alsa", env={"ZNDRX_ALSA_OUT": out}, seconds=8)
        self.assertIn("CDDA: uscita audio aperta (44,1 kHz stereo)\n", s.r.log)
        self.assertIn("audio: WASAPI shared-mode session, device period 10.0 ms, periodo_audio 0: blocks of 441 "
                      "frames (10.0 ms), at most 1102 frames queued, buffer ", s.r.log)
        self.assertEqual(s.block, 441 * 4)
        self.assertEqual(s.r.rep("sound"), "done")
        with open(out, "rb") as f:
            device = f.read()
        dump = s.dump()[44:]
        blocks = device_holds(self, device, dump, s.block)
        self.assertGreaterEqual(blocks, len(dump) // s.block - 8)  # at most the blocks still in flight
        self.assertTrue(any(dump), "the run made no sound")
        disc = disc_bytes(s.folder, ((1000, None), (150, "track02.wav"), (150, "track03.wav")))
        match_stream(self, dump, Mix(disc, s.block), script(1150, 1300))

    def test_a_longer_period_from_the_settings(self):
        """periodo_audio=25 (for a machine that crackles): the session's blocks are 25 ms, the
        requests take effect at their starts and the device gets the dumped bytes."""
        out = os.path.join(bench.WORK, "sound_period_device.raw")
        if os.path.exists(out):
            os.remove(out)
        s = SoundRun("sound_period", env={"ZNDRX_ALSA_OUT": out}, seconds=8, ini=SETTINGS + "periodo_audio=25\n")
        self.assertIn("audio: WASAPI shared-mode session, device period 10.0 ms, periodo_audio 25: blocks of 1103 "
                      "frames (25.0 ms), at most 1764 frames queued, buffer ", s.r.log)
        self.assertEqual(s.r.rep("sound"), "done")
        dump = s.dump()[44:]
        disc = disc_bytes(s.folder, ((1000, None), (150, "track02.wav"), (150, "track03.wav")))
        match_stream(self, dump, Mix(disc, s.block), script(1150, 1300))
        with open(out, "rb") as f:
            device = f.read()
        self.assertGreaterEqual(device_holds(self, device, dump, s.block), len(dump) // s.block - 4)


def stall(folder, seconds):
    """A thread that, a second after the loader working in folder has logged its audio session,
    stops it for `seconds` (SIGSTOP, then SIGCONT), as a busy machine or a debugger holds a
    process up."""
    def run():
        log = os.path.join(folder, "zndrx.log")
        for _ in range(600):
            time.sleep(0.05)
            try:
                with open(log, "rb") as f:
                    if b"audio: WASAPI shared-mode session" in f.read():
                        break
            except OSError:
                pass
        time.sleep(1.0)
        pids = bench.loader_pids(folder)
        for p in pids:
            os.kill(p, signal.SIGSTOP)
        time.sleep(seconds)
        for p in pids:
            os.kill(p, signal.SIGCONT)
    t = threading.Thread(target=run, daemon=True)
    t.start()
    return t


class SoundStallTest(unittest.TestCase):
    def test_a_stalled_thread_keeps_one_period_more_and_the_same_stream(self):
        """The loader held up for 150 ms while it plays the sound script at the bench's device:
        the audio thread wakes late, keeps one period more queued from then on (logged once:
        the wakes do not keep time for a minute in this run), and the stream is the same sample
        for sample, all of it at the device."""
        name = "sound_stall"
        out = os.path.join(bench.WORK, name + "_device.raw")
        if os.path.exists(out):
            os.remove(out)
        folder = os.path.join(bench.WORK, name)
        shutil.rmtree(folder, ignore_errors=True)  # no log of an earlier run to start the stall
        t = stall(folder, 0.15)
        s = SoundRun(name, env={"ZNDRX_ALSA_OUT": out}, seconds=8)
        t.join()
        self.assertEqual(s.r.rep("sound"), "done")
        raised = re.findall(r"^audio: the audio thread woke ([\d.]+) ms after the device's period: one period more "
                            r"queued \(at most 1543 frames\) until its wakes keep time for 60 s$", s.r.log, re.M)
        self.assertEqual(len(raised), 1, s.r.log)
        self.assertNotIn("audio: the audio thread kept time", s.r.log)
        dump = s.dump()[44:]
        disc = disc_bytes(s.folder, ((1000, None), (150, "track02.wav"), (150, "track03.wav")))
        match_stream(self, dump, Mix(disc, s.block), script(1150, 1300))
        with open(out, "rb") as f:
            device = f.read()
        self.assertGreaterEqual(device_holds(self, device, dump, s.block), len(dump) // s.block - 8)


class SoundBadInputTest(unittest.TestCase):
    def test_bad_track_files_and_lines(self):
        s = SoundRun("sound_bad", seconds=10,
                     tracks=(("track03.wav", 150 * 588, "square 660"),),
                     disc_txt="data 1000\ntrack 2 missing.wav\nrubbish here\ntrack 3 track03.wav\n"
                              "track 3 track03.wav\ntrack 2 track03.wav\n")
        r = s.r
        self.assertEqual(r.rep("end"), "seconds")
        log = r.log
        a = "Z:" + os.path.join(s.folder, "audio").replace("/", "\\")
        for line in ("CD: %s\\missing.wav missing or not a WAV: track 2 silent" % a,
                     "CD: disc.txt line 3 not understood, ignored: rubbish here",
                     "CD: disc.txt line 5: track 3 repeated, ignored",
                     "CD: disc.txt line 6: track 2 after track 3, ignored"):
            self.assertEqual(log.count(line + "\n"), 1, line)
        # track 2 is one second of silence; the pieces play as silence, then track 3
        self.assertEqual(r.rep_all("cd_toc_entry"), ["00:02:00", "00:15:25", "00:16:25"])
        disc = disc_bytes(s.folder, ((1000, None), (75, None), (150, "track03.wav")))
        match_stream(self, s.dump()[44:], Mix(disc), script(1150, 1225))


class SoundMenuTest(unittest.TestCase):
    def test_menu_silences_effects_and_music_and_they_go_on_after(self):
        """The options menu opened 16 times for 10 retrace ticks while the stand-in plays its
        sound script at the bench's device: nothing is mixed while it is open, so the dump goes
        on after each opening exactly where it stood (effects and CD music alike, the mix as
        without a menu), and the device plays silence meanwhile, also where sound played on
        both sides of the opening."""
        out = os.path.join(bench.WORK, "sound_menu_device.raw")
        if os.path.exists(out):
            os.remove(out)
        keys = ",".join("%d:70" % f for k in range(16) for f in (40 + 24 * k, 50 + 24 * k))
        s = SoundRun("sound_menu", env={"ZNDRX_ALSA_OUT": out, "ZDRX_AUTOVK": keys}, seconds=8)
        r = s.r
        self.assertEqual(r.rep("sound"), "done", r.log[-3000:])
        lines = r.log_lines()
        self.assertEqual((lines.count("menu aperto"), lines.count("menu chiuso")), (16, 16))
        dump = s.dump()[44:]
        disc = disc_bytes(s.folder, ((1000, None), (150, "track02.wav"), (150, "track03.wav")))
        match_stream(self, dump, Mix(disc, s.block), script(1150, 1300))
        with open(out, "rb") as f:
            device = f.read()
        size = s.block
        found, gaps = device_gaps(self, device, dump, 2 * 44100 * 4, size)
        self.assertGreaterEqual(found, len(dump) // size - 8)
        self.assertLessEqual(len(gaps), 16, gaps)
        sounding = [(b, n) for b, n in gaps if any(dump[(b - 1) * size:b * size]) and any(dump[b * size:(b + 1) * size])]
        self.assertGreaterEqual(len(sounding), 3, gaps)


class SoundNoSfxTest(unittest.TestCase):
    def test_the_game_is_told_nosfx_and_only_the_cd_music_plays(self):
        s = SoundRun("sound_nosfx", env={"ZDRX_NOSFX": "1"})
        r = s.r
        self.assertEqual(r.rep("end"), "seconds", r.log[-3000:])
        self.assertEqual(r.rep("sound"), "done")
        self.assertTrue(r.rep("cmdline1").endswith(" NOSFX"), r.rep("cmdline1"))
        self.assertEqual(r.rep("sfx_enabled"), "0")
        # the starts are ignored: the handle the stand-in set stays, nothing plays to wait for
        self.assertEqual(r.rep_all("sfx"), ["rate %d volume %d handle 61166 waited 0" % rv for rv in
                                            ((11025, 255), (22050, 128), (44100, 64), (1000, 300), (8000, 1))])
        self.assertEqual(r.rep("sfx_long"), "playing 0")
        self.assertNotIn("snd_play: ", r.log)
        self.assertEqual(r.rep("cd_status_playing"), "0200")
        dump = s.dump()[44:]
        disc = disc_bytes(s.folder, ((1000, None), (150, "track02.wav"), (150, "track03.wav")))
        match_stream(self, dump, Mix(disc), [e for e in script(1150, 1300) if e[0] != "fx"])
        self.assertTrue(any(dump), "no CD music in the stream")


if __name__ == "__main__":
    unittest.main()
