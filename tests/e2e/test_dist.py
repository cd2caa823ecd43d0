"""The release zip (`make dist`): the same bytes from two runs, the files a player gets, the
licence texts THIRD-PARTY.md names, no folder of the build machine in its exe, and its zndrx.exe
under Wine: the version in the file's properties and in the log's first line, and the stand-in
game running."""
import hashlib
import io
import os
import re
import shutil
import subprocess
import unittest
import zipfile

import bench

BUILD = bench.STAGE  # the build folder: zndrx.exe and the configured win32 build
DIST = os.path.join(bench.TOP, "scripts", "dist")


def build_version():
    with open(os.path.join(BUILD, "win32", "gen", "zndrx_version.h")) as f:
        return re.search(r'#define ZNDRX_VERSION "([^"]+)"', f.read()).group(1)


def cache_value(key):
    """A value of the win32 build's CMake cache."""
    with open(os.path.join(BUILD, "win32", "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(key + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    raise AssertionError("%s not in the win32 build's cache" % key)


def make_dist():
    """Runs scripts/dist from another working folder; the zip's bytes and the SHA-256 file's text."""
    out = subprocess.run([DIST, BUILD], cwd=bench.WORK, capture_output=True, text=True, timeout=300)
    if out.returncode != 0:
        raise AssertionError("scripts/dist failed: " + out.stderr)
    path = out.stdout.strip()
    with open(path, "rb") as f:
        data = f.read()
    with open(path + ".sha256") as f:
        return path, data, f.read()


class Dist(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(bench.WORK, exist_ok=True)
        cls.version = build_version()
        cls.path, cls.data, cls.sha = make_dist()
        cls.zip = zipfile.ZipFile(io.BytesIO(cls.data))

    def test_two_runs_give_the_same_zip(self):
        # An input's time moves on between the runs (a checkout or an edit touches it), and the
        # second run is in another time zone: the zip follows neither.
        os.utime(os.path.join(bench.TOP, "LICENSE"))
        os.environ["TZ"] = "Asia/Tokyo"
        try:
            path, data, sha = make_dist()
        finally:
            del os.environ["TZ"]
        self.assertEqual(path, self.path)
        self.assertEqual(os.path.basename(path), "zndrx-%s-win32.zip" % self.version)
        self.assertEqual(data, self.data)
        self.assertEqual(sha, "%s  %s\n" % (hashlib.sha256(data).hexdigest(), os.path.basename(path)))
        names = [i.filename for i in self.zip.infolist()]
        self.assertEqual(names, sorted(names))
        self.assertEqual(len({i.date_time for i in self.zip.infolist()}), 1)

    def test_the_zip_holds_what_a_player_needs(self):
        names = set(self.zip.namelist())
        for n in ("zndrx.exe", "README.txt", "LICENSE", "THIRD-PARTY.md"):
            self.assertIn(n, names)
        for n in ("LICENSE", "THIRD-PARTY.md"):
            with open(os.path.join(bench.TOP, n), "rb") as f:
                want = f.read().replace(b"\n", b"\r\n")
            self.assertEqual(self.zip.read(n), want, n)
        readme = self.zip.read("README.txt")
        self.assertNotIn(b"\n", readme.replace(b"\r\n", b""), "README.txt has a line end that is not CRLF")
        text = readme.decode("utf-8")
        self.assertTrue(text.startswith("ZNDRX %s\r\n" % self.version), text[:80])
        self.assertIn("## For players (Windows)", text)
        self.assertIn("### Settings (`zndrx.ini`, section `[zndrx]`)", text)
        self.assertNotIn("## For developers", text)
        self.assertNotIn("docs/pictures/", text)
        # The licence texts: every file THIRD-PARTY.md names is in the zip, and nothing else.
        with open(os.path.join(bench.TOP, "THIRD-PARTY.md")) as f:
            third = f.read()
        named = set(re.findall(r"`(licences/[^`]+)`", third))
        self.assertEqual(named, {n for n in names if n.startswith("licences/")})
        self.assertIn(b"GNU LESSER GENERAL PUBLIC LICENSE", self.zip.read("licences/LGPL-2.1.txt"))
        self.assertIn(b"SIL OPEN FONT LICENSE Version 1.1", self.zip.read("licences/anton-OFL.txt"))
        self.assertIn(b"Nuked OPL3", self.zip.read("licences/nuked-opl3.txt"))
        # THIRD-PARTY.md names the versions the build is pinned to.
        for script, pat in (("deps", r"([a-z0-9]+)=(\S+)"), ("fonts", r"(@fontsource/[a-z-]+)@([0-9.]+)")):
            with open(os.path.join(bench.TOP, "scripts", script)) as f:
                block = re.search(r"^PINS=\(([^)]*)\)", f.read(), re.M).group(1)
            pins = re.findall(pat, block)
            self.assertTrue(pins, script)
            for name, ver in pins:
                self.assertIn(ver, third, "%s %s" % (name, ver))
        # The exe is the build's without its debugging symbols.
        exe = self.zip.read("zndrx.exe")
        self.assertEqual(exe[:2], b"MZ")
        self.assertLess(len(exe), os.path.getsize(os.path.join(bench.STAGE, "zndrx.exe")))

    def test_its_exe_names_no_folder_of_the_machine_it_was_built_on(self):
        # The checkout, the build and the fetched dependencies go into the objects under fixed
        # names (assert messages, the libraries' own messages), so another checkout in another
        # folder builds the same exe.
        exe = self.zip.read("zndrx.exe")
        deps = cache_value("ZNDRX_DEPS")
        for folder in (bench.TOP, BUILD, deps):
            self.assertFalse(os.fsencode(folder) in exe, "the exe holds the folder " + folder)
        self.assertTrue(b"[deps/src/mpg123_" in exe, "no mpg123 message that names its file as deps/src/...")

    def test_its_exe_shows_the_version_and_runs_the_standin(self):
        folder = bench.layout("dist_run", "1.6")
        with open(os.path.join(folder, "zndrx.exe"), "wb") as f:
            f.write(self.zip.read("zndrx.exe"))
        props = subprocess.run([bench.WINE_RUN, os.path.join(bench.STAGE, "tools", "verinfo.exe"),
                                bench.windows_path(folder) + "zndrx.exe"],
                               capture_output=True, text=True, timeout=60, env=bench.wine_env())
        self.assertEqual(props.returncode, 0, props.stdout)
        fields = dict(l.split("=", 1) for l in props.stdout.splitlines() if "=" in l)
        self.assertEqual(fields.get("FileVersion"), self.version)
        self.assertEqual(fields.get("ProductVersion"), self.version)
        self.assertEqual(fields.get("ProductName"), "ZNDRX")
        self.assertEqual(fields.get("OriginalFilename"), "zndrx.exe")
        self.assertIn("GNU General Public License, version 2 or later", fields.get("Comments", ""))
        m = re.match(r"(\d+)\.(\d+)\.(\d+)", self.version)
        self.assertRegex(props.stdout, r"(?m)^fixed %s\.%s\.%s\.\d+$" % m.groups())

        r = bench.run(folder, ["quit"])
        self.assertFalse(r.timed_out, r.log)
        self.assertEqual(r.rc, 0, r.log)
        first = r.log_lines()[0]
        self.assertEqual(first, "ZNDRX loader %s in %s" % (self.version, bench.windows_path(folder).rstrip("\\")))
        self.assertIn("game version: %s" % bench.VERSION_NAMES["1.6"], r.log)
        self.assertIn("ExitProcess(0) chiamato dal gioco", r.log)
        self.assertEqual(r.rep("cmdline1"), "ZANDORAX.EXE quit")
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
