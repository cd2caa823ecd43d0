"""Nothing lost: the real zndrx.exe is cut at every write step the file layer makes (ZDRX_FSFAULT=N
fails step N, ZDRX_FSFAULT=N,end ends the process just before it) while it applies the 1.0 -> 1.5
-> 1.6 patches at start-up, installs the fixture CD, imports the 3DO soundtrack and saves the
settings (Alt+Enter). After each cut a normal start must leave the loader folder file for file, byte
for byte, as an uninterrupted run does, with no temporary file or journal left, and the cut run must
not have logged a "patch applied" or "setup OK" that was not true. Each scenario prints the number of
points it covered.

A whole sweep of the setup or the import takes long (about 200 points, four starts each: about 20
minutes for the setup); ZNDRX_SWEEP=full (the e2e_sweep_full test, label sweep, `make sweep`) runs
every point, else every k-th point is run together with the first and last five
(ZNDRX_SWEEP_STEP, default 10); the patches' 27 points always run whole."""
import os
import signal
import subprocess
import sys
import time
import unittest

import bench
import test_3do as t3
import test_patch as tp
import test_setup as st

FAULT_EXIT = 86
TEMP_ENDS = (".zndrx~", ".part")
# What the stand-in game and the loader's own log write each run (the game's saves name the frame
# they were made at): not part of the comparison.
RUN_FILES = {"zndrx.log", "game/STANDIN.TXT", "game/SCORES.DAT", "game/CONFIG.DAT"}


def folder_files(folder):
    """{relative path: bytes} of every file below the loader folder but zndrx.exe and the run files."""
    out = {}
    for root, _, files in os.walk(folder):
        for n in files:
            p = os.path.join(root, n)
            rel = os.path.relpath(p, folder).replace(os.sep, "/")
            if rel == "zndrx.exe" or rel in RUN_FILES:
                continue
            with open(p, "rb") as f:
                out[rel] = f.read()
    return out


def leftovers(files):
    return sorted(n for n in files if n.endswith(TEMP_ENDS) or n.endswith("patch.journal"))


def points(count):
    """The points of a sweep over count steps: all of them, or a sample with the first and last."""
    if os.environ.get("ZNDRX_SWEEP") == "full" or count <= 100:
        return list(range(1, count + 1))
    k = int(os.environ.get("ZNDRX_SWEEP_STEP", "10"))
    edge = set(range(1, 6)) | set(range(count - 4, count + 1))
    return sorted(edge | set(range(1, count + 1, k)))


class Sweep(unittest.TestCase):
    # Each scenario: make(name) lays out a fresh loader folder, args and env are its start.
    def sweep(self, tag, make, args, env, timeout, check_cut, posts=None):
        ref = make(tag + "_ref")
        r = bench.run(ref, args, env=env, timeout=timeout, posts=posts)
        self.assertEqual(r.rc, 0, r.log)
        want = folder_files(ref)
        self.assertEqual(leftovers(want), [])
        # The number of write steps of the whole run: the first N whose end is never reached.
        lo, hi = 1, 1
        while self.cut_rc(make, tag, args, env, timeout, hi, posts) == FAULT_EXIT:
            lo, hi = hi, hi * 2
        while lo + 1 < hi:
            mid = (lo + hi) // 2
            if self.cut_rc(make, tag, args, env, timeout, mid, posts) == FAULT_EXIT:
                lo = mid
            else:
                hi = mid
        count = lo
        covered = 0
        for n in points(count):
            for mode in ("end", "fail"):
                with self.subTest(step=n, mode=mode):
                    folder = make("%s_%s" % (tag, mode))
                    fault = "%d,end" % n if mode == "end" else "%d" % n
                    cut = bench.run(folder, args, env=dict(env, ZDRX_FSFAULT=fault), timeout=timeout, posts=posts)
                    self.assertFalse(cut.timed_out, cut.log)
                    if mode == "end":
                        self.assertEqual(cut.rc, FAULT_EXIT, cut.log)
                    check_cut(self, cut, folder_files(folder))
                    again = bench.run(folder, args, env=env, timeout=timeout, posts=posts)
                    self.assertEqual(again.rc, 0, again.log)
                    got = folder_files(folder)
                    self.assertEqual(leftovers(got), [], again.log)
                    self.assertEqual(sorted(got), sorted(want), again.log)
                    for name in want:
                        self.assertTrue(got[name] == want[name], name)
                    covered += 1
        print("%s: %d write steps, %d points covered, each ended and failed (%d cuts)" %
              (tag, count, len(points(count)), covered), file=sys.stderr)

    def cut_rc(self, make, tag, args, env, timeout, n, posts):
        folder = make(tag + "_count")
        r = bench.run(folder, args, env=dict(env, ZDRX_FSFAULT="%d,end" % n), timeout=timeout, posts=posts)
        self.assertFalse(r.timed_out, r.log)
        return r.rc

    def test_patches(self):
        def make(name):
            folder = bench.layout("lost_" + name, "1.0")
            tp.put(folder, "patches/A_16.RTP", tp.patch16())
            tp.put(folder, "patches/B_15.RTP", tp.patch15())
            return folder

        def check_cut(test, cut, files):
            # A patch logged as applied is in place.
            exe = files["game/ZANDORAX.EXE"]
            if "patch applied: patches\\B_15.RTP" in cut.log:
                test.assertTrue(exe in (tp.V15, tp.V16) and "game/DATA/README15.TXT" in files, cut.log)
            if "patch applied: patches\\A_16.RTP" in cut.log:
                test.assertTrue(exe == tp.V16 and files["game/DATA/README15.TXT"] == tp.README16, cut.log)
            test.assertTrue(exe in (tp.V10, tp.V15, tp.V16))

        self.sweep("patches", make, ["quit"], {}, 60, check_cut)

    def test_setup(self):
        image = st.win(st.image("cue1"))

        def make(name):
            return st.loader("lost_" + name)

        def check_cut(test, cut, files):
            # "setup OK" only with the whole installation in place and the marker gone.
            if "setup OK" in cut.log:
                test.assertNotIn("setup.unfinished", files, cut.log)
                test.assertIn("game/ZANDORAX.EXE", files, cut.log)
                test.assertIn("audio/disc.txt", files, cut.log)
            elif "game/ZANDORAX.EXE" in files or "audio/disc.txt" in files:
                test.assertIn("setup.unfinished", files, cut.log)

        self.sweep("setup", make, ["--setup", image, "quit"],
                   {"ZDRX_SETUP_QUIET": "1", "ZDRX_SETUP_ONLY": "1"}, 240, check_cut)

    def test_3do_import(self):
        t3.fixtures()

        def make(name):
            return bench.layout("lost_" + name, "1.6")

        def check_cut(test, cut, files):
            # Counted as imported only with every piece written.
            if "music/3do.done" in files:
                test.assertIn("3DO import: 37 of 37 files", cut.log)
                test.assertNotIn("cannot be written", cut.log)
                test.assertEqual(len([n for n in files if n.startswith("music/3do/")]), 37, cut.log)

        self.sweep("3do", make, ["quit"], {"ZDRX_IMPORT3DO": t3.image_path("full.iso")}, 120, check_cut)

    def test_settings_save(self):
        # Alt+Enter saves the settings at once (full screen toggled), then Alt+F4 closes.
        keydown, keyup = 0x104, 0x105
        posts = ["1500:%x:%x:%x" % (keydown, 0x0D, 0x201C0001), "50:%x:%x:%x" % (keyup, 0x0D, 0xE01C0001),
                 "700:%x:%x:%x" % (keydown, 0x73, 0x203E0001)]
        old = "[altro]\nx=1\n\n[zndrx]\nmia_chiave=5\nfiltro=1\n"

        def make(name):
            return bench.layout("lost_" + name, "1.6", ini=old)

        def check_cut(test, cut, files):
            # The old text or the whole new one, never a part.
            ini = files["zndrx.ini"].decode()
            if ini != old.replace("\n", "\r\n"):
                test.assertTrue(ini.startswith("[altro]\r\nx=1\r\n\r\n[zndrx]\r\nmia_chiave=5\r\nfiltro=1\r\n"), ini)
                test.assertIn("schermo_intero=1\r\n", ini)
                test.assertTrue(ini.endswith("pad2_colpo6=131072\r\n"), ini)

        self.sweep("settings", make, [], {}, 30, check_cut, posts)


class OneInstance(unittest.TestCase):
    """Two zndrx.exe in one folder: the second brings the first one's window forward and ends with
    exit code 0 without touching the folder (its log included); while the first one's setup runs
    it says so."""

    def start(self, folder, args):
        return subprocess.Popen([bench.WINE_RUN, os.path.join(folder, "zndrx.exe")] + args, cwd=folder,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=bench.wine_env({"ZDRX_GDI": "1"}), start_new_session=True)

    def wait_log(self, folder, text, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                with open(os.path.join(folder, "zndrx.log"), encoding="utf-8", errors="replace") as f:
                    if text in f.read():
                        return
            except OSError:
                pass
            time.sleep(0.05)
        self.fail("%r not in the log within %d s" % (text, seconds))

    def end(self, proc):
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()

    def test_a_second_start_leaves_the_first_alone(self):
        folder = bench.layout("lost_two", "1.6")
        first = self.start(folder, ["seconds=30"])
        try:
            self.wait_log(folder, "salto all'entry point", 30)
            r = bench.run(folder, ["quit"], timeout=30)
            self.assertFalse(r.timed_out)
            self.assertEqual(r.rc, 0)
            self.assertIsNone(first.poll())  # the first one goes on
            self.assertEqual(r.log.count("ZNDRX loader "), 1, r.log)  # and its log is its own
            self.assertEqual(r.console.strip(), "")
        finally:
            self.end(first)

    def test_a_second_start_during_the_setup_says_so(self):
        folder = st.loader("lost_two_setup")
        first = self.start(folder, ["--setup"])  # its first question waits for an answer
        try:
            self.wait_log(folder, "ZNDRX loader ", 30)
            time.sleep(1.0)
            r = bench.run(folder, [], env={"ZDRX_SETUP_QUIET": "1"}, timeout=30)
            self.assertFalse(r.timed_out)
            self.assertEqual(r.rc, 0)
            self.assertIn("The setup is already running in this folder. Please wait for it to finish.", r.console)
            self.assertIsNone(first.poll())
            self.assertEqual(sorted(os.listdir(folder)), ["zndrx.exe", "zndrx.log"])
        finally:
            self.end(first)


if __name__ == "__main__":
    unittest.main()
