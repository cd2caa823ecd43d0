"""The README's pictures (`make pictures`): the real zndrx.exe under Wine with Direct3D on the
stand-in game, captured from the back buffer (ZDRX_SHOTFINAL) or, for the setup window, off the
screen (build/tools/grabwin.exe), scaled down with netpbm's pamscale and written as PNG files.

    python3 tests/e2e/pictures.py OUT_DIR      (under scripts/bench: Xvfb and one wineserver)

Each picture is a function of PICTURES; make(out_dir) makes them all and returns their paths.
tests/e2e/test_pictures.py makes them again and compares them with the committed ones."""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402
from formats import read_bmp24, read_bmp32  # noqa: E402

sys.path.insert(0, os.path.join(bench.TOP, "tests", "setup"))
import make_cd  # noqa: E402

FULL = "[zndrx]\nschermo_intero=1\n"
WIDE = 800  # 1920x1080 captures scaled to 800x450
NARROW = 640  # the 960x720 window scaled to 640x480
FILTERS = ["sharp", "smooth", "scanlines", "crt"]
F1 = 0x70


def ppm(w, h, rgb):
    return b"P6\n%d %d\n255\n" % (w, h) + rgb


def bmp24_to_ppm(data):
    """A bottom-up or top-down 24-bit BMP (the loader's captures) as a binary PPM."""
    w, h, row, px = read_bmp24(data)
    out = bytearray()
    for y in range(h):
        line = px[y * row: y * row + 3 * w]
        rgb = bytearray(3 * w)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::3], line[1::3], line[0::3]
        out += rgb
    return ppm(w, h, bytes(out))


def bmp32_to_ppm(data):
    """grabwin's 32-bit top-down BMP as a binary PPM."""
    w, h, px = read_bmp32(data)
    rgb = bytearray(3 * w * h)
    rgb[0::3], rgb[1::3], rgb[2::3] = px[2::4], px[1::4], px[0::4]
    return ppm(w, h, bytes(rgb))


def write_png(ppm_data, width, path):
    """The picture scaled to width (pixel mixing), as a PNG file at path."""
    tmp = path + ".part"
    with open(tmp, "wb") as out:
        scale = subprocess.Popen(["pamscale", "-width", str(width)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
        png = subprocess.Popen(["pnmtopng", "-compression", "9"], stdin=scale.stdout, stdout=out,
                               stderr=subprocess.DEVNULL)
        scale.stdout.close()
        scale.stdin.write(ppm_data)
        scale.stdin.close()
        if scale.wait() or png.wait():
            raise RuntimeError("pamscale | pnmtopng failed for " + path)
    os.replace(tmp, path)


def last_final(r, after=0):
    """The last back-buffer capture (final_NNNNN.bmp) at or after frame after."""
    frames = sorted(int(m.group(1)) for f in os.listdir(r.path("game"))
                    for m in [re.match(r"final_(\d{5})\.bmp$", f)] if m)
    frames = [f for f in frames if f >= after]
    if not frames:
        raise RuntimeError("no capture after frame %d in %s:\n%s" % (after, r.folder, r.log[-2000:]))
    return r.read("game", "final_%05d.bmp" % frames[-1], binary=True)


def d3d_run(name, ini, env, args=(), art=None, exit_s=4):
    """A Direct3D run of the 1.6 stand-in with back-buffer captures every second."""
    folder = bench.layout("pic_" + name, ini=ini)
    if art:
        os.makedirs(os.path.join(folder, "artwork"))
        shutil.copy(art, os.path.join(folder, "artwork"))
    e = {"ZDRX_SHOT": "70", "ZDRX_SHOTFINAL": "1", "ZDRX_EXIT": str(exit_s)}
    e.update(env)
    r = bench.run(folder, list(args), env=e, timeout=120, d3d=True)
    if r.rc != 0 or "video: Direct3D 11 attivo" not in r.log:
        raise RuntimeError("%s: exit %s\n%s" % (name, r.rc, r.log[-3000:]))
    return r


def filter_picture(kind):
    def make(path):
        r = d3d_run("filter_" + kind, "[zndrx]\nfiltro=%d\n" % FILTERS.index(kind), {})
        write_png(bmp24_to_ppm(last_final(r, 140)), NARROW, path)
    return make


def menu_picture(old):
    def make(path):
        env = {"ZDRX_AUTOVK": "150:%x" % F1}
        if old:
            env["ZDRX_OLDMENU"] = "1"
        r = d3d_run("menu_old" if old else "menu_hd", FULL, env)
        write_png(bmp24_to_ppm(last_final(r, 210)), WIDE, path)
    return make


def artwork_picture(path):
    # An artwork picture: a dusk gradient, made with netpbm like the tests' fixtures.
    work = os.path.join(bench.WORK, "pic_fixtures")
    os.makedirs(work, exist_ok=True)
    art = os.path.join(work, "dusk.png")
    subprocess.run("pgmramp -tb 480 270 | pgmtoppm rgb:18/10/40-rgb:d0/60/28 | pnmtopng > " + art, shell=True,
                   check=True, stderr=subprocess.DEVNULL)
    r = d3d_run("artwork", FULL + "artwork=dusk.png\npannelli_mosse=1\n", {}, args=["select"], art=art)
    if "move panels: " not in r.log:
        raise RuntimeError("no move-list panels:\n" + r.log[-3000:])
    write_png(bmp24_to_ppm(last_final(r, 210)), WIDE, path)


def setup_picture(path):
    """The setup window while it converts the audio tracks."""
    implode = os.path.join(bench.STAGE, "tools", "zndrx-implode")
    cd = make_cd.GameCd(os.path.join(bench.WORK, "pic_cd"), bench.standin_path("1.0"), implode)
    # Tracks of 90 s in the six codecs of the cue-sheet fixture: decoding the MP3 one keeps the
    # window on the screen long enough to be captured.
    second = 75 * 2352
    piece = b"".join(cd.tracks)
    long = (piece * (90 * second // len(piece) + 1))[:90 * second]
    img = cd.image("cuecodec", os.path.join(bench.WORK, "pic_img"), tracks=[long])[0]
    folder = os.path.join(bench.WORK, "pic_setup")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(os.path.join(bench.STAGE, "zndrx.exe"), folder)
    env = bench.wine_env({"ZDRX_SETUP_QUIET": "1", "ZDRX_SETUP_ONLY": "1"})
    image = "Z:" + os.path.abspath(img).replace("/", "\\")
    p = subprocess.Popen([bench.WINE_RUN, os.path.join(folder, "zndrx.exe"), "--setup", image], cwd=folder,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, start_new_session=True)
    shot = os.path.join(folder, "setup.bmp")
    try:
        log = os.path.join(folder, "zndrx.log")
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if os.path.exists(log) and "Preparing audio tracks: 3 of 6" in open(log, errors="replace").read():
                break
            time.sleep(0.02)
        else:
            raise RuntimeError("the setup never reached the audio tracks")
        g = subprocess.run([bench.WINE_RUN, os.path.join(bench.STAGE, "tools", "grabwin.exe"),
                            bench.windows_path(folder), "100", bench.windows_path(folder) + "setup.bmp",
                            "ZNDRXSetup"], capture_output=True, text=True, timeout=60, env=env)
        if g.returncode != 0 or not os.path.exists(shot):
            raise RuntimeError("no picture of the setup window: " + g.stdout)
    finally:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
    with open(shot, "rb") as f:
        data = bmp32_to_ppm(f.read())
    w = int(data.split(b"\n")[1].split()[0])
    write_png(data, w, path)  # the window at its own size: it is small already


PICTURES = {"filter_%s.png" % k: filter_picture(k) for k in FILTERS}
PICTURES.update({
    "menu_hd.png": menu_picture(False),
    "menu_8x16.png": menu_picture(True),
    "artwork_panels.png": artwork_picture,
    "setup.png": setup_picture,
})


def make(out_dir, names=None):
    os.makedirs(out_dir, exist_ok=True)
    made = []
    for name in sorted(names or PICTURES):
        path = os.path.join(out_dir, name)
        PICTURES[name](path)
        made.append(path)
    return made


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    for p in make(os.path.abspath(argv[0])):
        print(p)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
