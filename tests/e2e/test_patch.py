"""Official patches at start-up: the 1.0 stand-in brought to 1.6 by the two patches in the
"patches" folder (loose or packed, in any order), the same two applied by the setup from the
fixture CD, the second start with nothing to do, a patch that does not rebuild, and a process
killed while it writes the patched files."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import bench
import test_setup as st

sys.path.insert(0, os.path.join(bench.TOP, "tools", "patch"))
import rtpwrite as rw  # noqa: E402

V10, V15, V16 = (open(bench.standin_path(v), "rb").read() for v in ("1.0", "1.5", "1.6"))
README15 = b"Zandorax 1.5: what is new\r\n" * 30
README16 = b"Zandorax 1.6: what is new\r\n" * 40


def patch15():
    p = rw.Patch(folders=["DATA"])
    p.changed("ZANDORAX.EXE", V10, V15)
    p.whole("README15.TXT", README15, folder=0, word=0xC0)
    return p.encode()


def patch16():
    p = rw.Patch(folders=["DATA"])
    p.changed("ZANDORAX.EXE", V15, V16)
    p.changed("README15.TXT", README15, README16)
    return p.encode()


def put(folder, rel, data):
    p = os.path.join(folder, *rel.split("/"))
    os.makedirs(os.path.dirname(p), exist_ok=True)
    with open(p, "wb") as f:
        f.write(data)


def zip_with(path, members, opts=()):
    """An archive made by zip from files of these names and contents."""
    work = tempfile.mkdtemp(dir=bench.WORK)
    for n, d in members.items():
        put(work, n, d)
    subprocess.run(["zip", "-q", "-X"] + list(opts) + [os.path.abspath(path)] + list(members), cwd=work, check=True)
    shutil.rmtree(work)
    with open(path, "rb") as f:
        return f.read()


def game_files(folder):
    out = {}
    game = os.path.join(folder, "game")
    for root, _, files in os.walk(game):
        for n in files:
            p = os.path.join(root, n)
            with open(p, "rb") as f:
                out[os.path.relpath(p, game).replace(os.sep, "/")] = f.read()
    return out


class Showcase(unittest.TestCase):
    def check_1_6(self, folder, names):
        r = bench.run(folder, ["quit"], timeout=60)
        log = r.log
        self.assertEqual(r.rc, 0, log)
        for n in names:
            self.assertRegex(log, r"patch applied: %s \(2 files\)" % n.replace("\\", "\\\\"))
        self.assertIn("2 patch(es) applied at start", log)
        self.assertIn("game version: 1.6 (official patches 1.5 + 1.6)", log)
        self.assertEqual(r.rep("build"), "1.6")
        files = game_files(folder)
        self.assertTrue(files["ZANDORAX.EXE"] == V16)
        self.assertTrue(files["DATA/README15.TXT"] == README16)
        self.assertFalse([n for n in files if n.endswith(".zndrx~")])
        # The second start finds nothing to do and starts the same game.
        r = bench.run(folder, ["quit"], timeout=60)
        log = r.log
        self.assertEqual(r.rc, 0, log)
        for n in names:
            self.assertIn("patch not needed or not for these files: %s" % n, log)
        self.assertNotIn("patch applied", log)
        self.assertNotIn("applied at start", log)
        self.assertIn("game version: 1.6 (official patches 1.5 + 1.6)", log)

    def test_loose(self):
        folder = bench.layout("patch_loose", "1.0")
        # Name order puts 1.6 first: it finds no 1.5 files in the first pass and applies in the second.
        put(folder, "patches/A_16.RTP", patch16())
        put(folder, "patches/B_15.RTP", patch15())
        self.check_1_6(folder, ["patches\\B_15.RTP", "patches\\A_16.RTP"])

    def test_packed(self):
        folder = bench.layout("patch_packed", "1.0")
        with open(os.path.join(bench.STAGE, "tools", "boxcloser.exe"), "rb") as f:
            stub = f.read()  # a Windows program: the archives appended to it make self-extracting files
        # 1.6: a 7z archive holding a self-extracting file whose ZIP archive holds the patch.
        inner16 = zip_with(os.path.join(bench.WORK, "p16.zip"), {"PATCH16.RTP": patch16()}, ["-9"])
        work = tempfile.mkdtemp(dir=bench.WORK)
        put(work, "update16.exe", stub + inner16)
        os.makedirs(os.path.join(folder, "patches"), exist_ok=True)
        subprocess.run(["7z", "a", "-bd", "-bso0", "-bsp0", os.path.join(folder, "patches", "a16.7z"), "update16.exe"],
                       cwd=work, check=True)
        shutil.rmtree(work)
        # 1.5: a self-extracting file in a sub-folder.
        inner15 = zip_with(os.path.join(bench.WORK, "p15.zip"), {"PATCH15.RTP": patch15()}, ["-9"])
        put(folder, "patches/downloads/update15.exe", stub + inner15)
        self.check_1_6(folder, ["patches\\downloads\\update15.exe > PATCH15.RTP",
                                "patches\\a16.7z > update16.exe > PATCH16.RTP"])


class AfterSetup(unittest.TestCase):
    def test_setup_from_the_cd_applies_both(self):
        """The setup installs the 1.0 game from the fixture CD and applies the patches it finds in
        the loader folder; the installed game starts as 1.6, and the next start has nothing to do."""
        folder = st.loader("patch_setup")
        put(folder, "patches/A_16.RTP", patch16())
        put(folder, "patches/B_15.RTP", patch15())
        r = bench.run(folder, ["--setup", st.win(st.image("cue1")), "quit"], env={"ZDRX_SETUP_QUIET": "1"},
                      timeout=240)
        self.assertFalse(r.timed_out, r.log)
        self.assertEqual(r.rc, 0, r.log)
        self.assertIn("patch applied: patches\\B_15.RTP (2 files)", r.log)
        self.assertIn("patch applied: patches\\A_16.RTP (2 files)", r.log)
        # applied by the setup itself, before the game's own start finds nothing left to do
        self.assertIn("setup OK: 1.6 (official patches 1.5 + 1.6), 3 audio tracks", r.log)
        self.assertNotIn("applied at start", r.log)
        self.assertIn("game version: 1.6 (official patches 1.5 + 1.6)", r.log)
        self.assertEqual(r.rep("build"), "1.6")
        files = game_files(folder)
        self.assertTrue(files["ZANDORAX.EXE"] == V16)
        self.assertTrue(files["DATA/README15.TXT"] == README16)
        r = bench.run(folder, ["quit"], timeout=90)
        self.assertEqual(r.rc, 0, r.log)
        for n in ("patches\\B_15.RTP", "patches\\A_16.RTP"):
            self.assertIn("patch not needed or not for these files: %s" % n, r.log)
        self.assertNotIn("patch applied", r.log)
        self.assertIn("game version: 1.6 (official patches 1.5 + 1.6)", r.log)


class Failures(unittest.TestCase):
    def test_patch_that_does_not_rebuild_changes_nothing(self):
        folder = bench.layout("patch_bad", "1.0", game_files={"SCORES.DAT": b"old scores"})
        p = rw.Patch()
        p.changed("ZANDORAX.EXE", V10, V15)
        e = p.changed("SCORES.DAT", b"old scores", b"new scores")
        e.new = (e.new[0], e.new[1] ^ 0x155)
        p.whole("NEWFILE.TXT", b"never")
        put(folder, "patches/BAD.RTP", p.encode())
        before = game_files(folder)
        r = bench.run(folder, ["quit"], timeout=60)
        log = r.log
        self.assertEqual(r.rc, 0, log)
        self.assertIn("patch: patches\\BAD.RTP: SCORES.DAT could not be rebuilt", log)
        self.assertIn("patch not needed or not for these files: patches\\BAD.RTP", log)
        self.assertIn("game version: 1.0 (original CD)", log)
        after = game_files(folder)
        for n, d in before.items():
            self.assertTrue(after[n] == d, n)
        self.assertNotIn("NEWFILE.TXT", after)

    def test_hostile_archive_is_refused_at_once(self):
        """A 3.4 MB ZIP of 65,535 directory entries over one 64 KB member that inflates to 64 MB
        lies in patches\\ beside the 1.5 patch: it is refused in one line before anything is
        inflated, the patch still applies, and the start takes about as long as without it (both
        times are printed)."""
        fx = os.path.join(bench.WORK, "patch-fixtures")
        bomb = os.path.join(fx, "hostile", "bomb.zip")
        if not os.path.exists(bomb):
            subprocess.run([sys.executable, os.path.join(bench.TOP, "tests", "patch", "make_fixtures.py"), fx],
                           check=True, stdout=subprocess.DEVNULL)
        plain = bench.layout("patch_hostile_none", "1.0")
        put(plain, "patches/B_15.RTP", patch15())
        without = bench.run(plain, ["quit"], timeout=60)
        folder = bench.layout("patch_hostile", "1.0")
        put(folder, "patches/B_15.RTP", patch15())
        shutil.copy(bomb, os.path.join(folder, "patches", "bomb.zip"))
        r = bench.run(folder, ["quit"], timeout=60)
        self.assertEqual(r.rc, 0, r.log)
        self.assertEqual([l for l in r.log_lines() if "bomb.zip" in l],
                         ["patch: patches\\bomb.zip: archive refused (65535 entries, at most 4096)"])
        self.assertIn("patch applied: patches\\B_15.RTP (2 files)", r.log)
        self.assertEqual(r.rep("build"), "1.5")
        print("start to quit with the hostile archive %.2f s, without it %.2f s" % (r.elapsed, without.elapsed),
              file=sys.stderr)

    def test_killed_while_writing(self):
        """The process is killed the moment a temporary file appears: every game file is then the
        old one, and the next start applies the whole patch."""
        big_old = os.urandom(40 << 20)
        big_new = big_old[:len(big_old) - 4096] + b"\x55" * 8192
        def patch(big_first):
            p = rw.Patch()
            if not big_first:
                p.changed("ZANDORAX.EXE", V10, V15)
            p.changed("BIG.DAT", big_old, big_new, [("copy", 0, len(big_old) - 4096), ("fill1", 0x55, 8192), ("end",)])
            if big_first:
                p.changed("ZANDORAX.EXE", V10, V15)
            return p.encode()

        wait_for = "BIG.DAT.zndrx~"
        for big_first in (True, False):
            folder = bench.layout("patch_kill_%d" % big_first, "1.0")
            put(folder, "game/BIG.DAT", big_old)
            put(folder, "patches/P.RTP", patch(big_first))
            game = os.path.join(folder, "game")
            proc = subprocess.Popen([bench.WINE_RUN, os.path.join(folder, "zndrx.exe"), "quit"], cwd=folder,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=bench.wine_env(),
                                    start_new_session=True)
            seen = False
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and proc.poll() is None:
                if os.path.exists(os.path.join(game, wait_for)):
                    os.killpg(proc.pid, signal.SIGKILL)
                    seen = True
                    break
                time.sleep(0.0005)
            proc.wait()
            self.assertTrue(seen, "no %s seen before the end" % wait_for)
            files = game_files(folder)
            # Killed while writing BIG.DAT: nothing of the patch is renamed into place before all
            # its files are written, so both are still the old ones, whichever came first.
            self.assertTrue(files["BIG.DAT"] == big_old)
            self.assertTrue(files["ZANDORAX.EXE"] == V10)
            r = bench.run(folder, ["quit"], timeout=60)
            files = game_files(folder)
            self.assertFalse([n for n in files if n.endswith(".zndrx~")], r.log)
            self.assertFalse(os.path.exists(os.path.join(folder, "patch.journal")), r.log)
            self.assertEqual(r.rc, 0, r.log)
            # the next start applies the whole patch
            self.assertIn("patch applied: patches\\P.RTP (2 files)", r.log)
            self.assertTrue(files["BIG.DAT"] == big_new and files["ZANDORAX.EXE"] == V15)
            self.assertIn("game version: 1.5 (official US patch)", r.log)


if __name__ == "__main__":
    unittest.main()
