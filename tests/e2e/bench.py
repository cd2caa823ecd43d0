"""End-to-end bench: lays out a fresh loader folder, runs the real zndrx.exe under Wine on a
stand-in build, and hands back what a user would see: the exit code, zndrx.log, the stand-in's
report and the files left behind.

Environment (set by CMake through ctest): ZNDRX_STAGE (folder with zndrx.exe, standin/ and
tools), ZNDRX_TOP (repository, for scripts/wine-run), ZNDRX_E2E_WORK (scratch folder).
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

STAGE = os.environ.get("ZNDRX_STAGE", "")
TOP = os.environ.get("ZNDRX_TOP", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
WORK = os.environ.get("ZNDRX_E2E_WORK", tempfile.gettempdir())
WINE_RUN = os.path.join(TOP, "scripts", "wine-run")

VERSIONS = ["1.0", "1.5", "1.6"]
VERSION_NAMES = {
    "1.6": "1.6 (official patches 1.5 + 1.6)",
    "1.5": "1.5 (official US patch)",
    "1.0": "1.0 (original CD)",
}


def standin_path(version):
    return os.path.join(STAGE, "standin", version, "ZANDORAX.EXE")


class Run:
    def __init__(self, folder, rc, timed_out, stdout, elapsed):
        self.folder = folder
        self.rc = rc
        self.timed_out = timed_out
        self.stdout = stdout
        self.elapsed = elapsed

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def read(self, *parts, binary=False):
        p = self.path(*parts)
        if not os.path.exists(p):
            return None
        with open(p, "rb") as f:
            data = f.read()
        return data if binary else data.decode("utf-8", "replace")

    @property
    def log(self):
        """zndrx.log with its Windows line ends made plain."""
        return (self.read("zndrx.log") or "").replace("\r\n", "\n")

    def log_lines(self):
        return self.log.splitlines()

    @property
    def report(self):
        """The stand-in's report as a list of (key, value), in order."""
        text = self.read("game", "STANDIN.TXT") or ""
        out = []
        for line in text.splitlines():
            if "=" in line:
                k, v = line.split("=", 1)
                out.append((k.strip(), v.strip()))
        return out

    def rep(self, key, default=None):
        for k, v in self.report:
            if k == key:
                return v
        return default

    def rep_all(self, key):
        return [v for k, v in self.report if k == key]


def layout(name, version="1.6", ini=None, game_files=None, cd_files=None, exe_bytes=None, no_exe=False):
    """A fresh loader folder: zndrx.exe, game/ZANDORAX.EXE (a stand-in build), cd/, audio/."""
    folder = os.path.join(WORK, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "game"))
    os.makedirs(os.path.join(folder, "cd"))
    os.makedirs(os.path.join(folder, "audio"))
    shutil.copy(os.path.join(STAGE, "zndrx.exe"), folder)
    if not no_exe:
        dst = os.path.join(folder, "game", "ZANDORAX.EXE")
        if exe_bytes is not None:
            with open(dst, "wb") as f:
                f.write(exe_bytes)
        else:
            shutil.copy(standin_path(version), dst)
    files = {"CDTEST.TXT": b"virtual cd ok\r\n"}
    files.update(cd_files or {})
    for n, data in files.items():
        with open(os.path.join(folder, "cd", n), "wb") as f:
            f.write(data)
    for n, data in (game_files or {}).items():
        with open(os.path.join(folder, "game", n), "wb") as f:
            f.write(data)
    if ini is not None:
        with open(os.path.join(folder, "zndrx.ini"), "w", encoding="utf-8", newline="\r\n") as f:
            f.write(ini)
    return folder


def log_now(folder):
    """The loader's log in folder as it stands now (empty before it is made), lines ending in \\n."""
    try:
        with open(os.path.join(folder, "zndrx.log"), "rb") as f:
            return f.read().decode("utf-8", "replace").replace("\r\n", "\n")
    except OSError:
        return ""


def wait_log(folder, pattern, seconds):
    """The first match of pattern in the running loader's log within seconds, or None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        m = re.search(pattern, log_now(folder))
        if m:
            return m
        time.sleep(0.1)
    return None


def windows_path(folder):
    """The Wine path of a Unix folder (drive Z: is the Unix root)."""
    return "Z:" + os.path.abspath(folder).replace("/", "\\") + "\\"


def wine_env(extra=None):
    env = dict(os.environ)
    for k in list(env):
        if k.startswith("ZDRX_"):
            del env[k]
    env.update(extra or {})
    return env


def run(folder, args=(), env=None, timeout=20.0, closer=False, posts=None, d3d=False):
    """Runs zndrx.exe in folder; kills it after timeout seconds. With closer, a helper program
    closes the first message box that appears and its text comes back in Run.stdout. The
    pictures go through GDI unless d3d is set: the bench's software Direct3D (llvmpipe) cannot
    keep 70 presents a second while other builds share the machine, and tests of other parts
    keep the timing they were written for."""
    e = wine_env(env)
    if not d3d:
        e.setdefault("ZDRX_GDI", "1")
    cmd = [WINE_RUN, os.path.join(folder, "zndrx.exe")] + list(args)
    boxer = None
    if closer:
        boxer = subprocess.Popen([WINE_RUN, os.path.join(STAGE, "tools", "boxcloser.exe"), windows_path(folder),
                                  str(int(timeout))],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=e)
    poster = None
    if posts:
        poster = subprocess.Popen([WINE_RUN, os.path.join(STAGE, "tools", "winmsg.exe"), windows_path(folder)] +
                                  [str(c) for c in posts],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=e)
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=e,
                         start_new_session=True)
    timed_out = False
    try:
        out, _ = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        timed_out = True
        os.killpg(p.pid, signal.SIGKILL)
        out, _ = p.communicate()
    elapsed = time.monotonic() - t0
    box = b""
    if boxer:
        try:
            box, _ = boxer.communicate(timeout=max(1.0, timeout - elapsed + 2))
        except subprocess.TimeoutExpired:
            boxer.kill()
            box, _ = boxer.communicate()
    r = Run(folder, p.returncode, timed_out, (box if closer else out).decode("utf-8", "replace"), elapsed)
    r.console = out.decode("utf-8", "replace")
    if poster:
        try:
            posted, _ = poster.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            poster.kill()
            posted, _ = poster.communicate()
        r.posts = [int(l.split()[1]) for l in posted.decode().splitlines() if l.startswith("post ")]
    return r


def loader_pids(folder):
    """The Linux processes working in folder: the loader running there (and its Wine starter)."""
    want = os.path.realpath(folder)
    out = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if os.path.realpath(os.readlink("/proc/%s/cwd" % pid)) == want:
                out.append(int(pid))
        except OSError:
            continue
    return out


def thread_cpu(folder, prefix="zndrx "):
    """{thread name: CPU time in ns} of the named threads of the loader running in folder (its
    working directory), from the Linux scheduler's own accounting (exact, where the Windows
    thread times count in 10 ms steps)."""
    out = {}
    for pid in loader_pids(folder):
        try:
            tasks = os.listdir("/proc/%s/task" % pid)
        except OSError:
            continue
        for t in tasks:
            try:
                with open("/proc/%s/task/%s/comm" % (pid, t)) as f:
                    name = f.read().strip()
                if name.startswith(prefix):
                    with open("/proc/%s/task/%s/schedstat" % (pid, t)) as f:
                        out[name] = out.get(name, 0) + int(f.read().split()[0])
            except OSError:
                continue
    return out
