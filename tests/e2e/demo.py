"""make demo: the loader on the stand-in game (build 1.6) for a few seconds, on the user's
display or under Xvfb; the loader folder stays in build/demo/ with zndrx.log, the stand-in's
report and a picture per second (game/shot_*.bmp, game/ultimo_frame.bmp)."""
import glob
import os
import sys

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
os.environ.setdefault("ZNDRX_STAGE", os.path.join(TOP, "build"))
os.environ.setdefault("ZNDRX_TOP", TOP)
out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build", "demo"))
os.environ["ZNDRX_E2E_WORK"] = os.path.dirname(out)

import bench  # noqa: E402


def main():
    folder = bench.layout(os.path.basename(out), "1.6")
    env = {"ZDRX_SHOT": "70", "ZDRX_EXIT": "6", "ZDRX_AUTOKEY": "140:1e,210:30,280:2e"}
    r = bench.run(folder, [], env=env, timeout=40, d3d=True)
    shots = sorted(glob.glob(os.path.join(folder, "game", "*.bmp")))
    print("demo: exit code %s%s, %d pictures, folder %s" % (r.rc, " (timed out)" if r.timed_out else "",
                                                           len(shots), folder))
    for line in r.log_lines():
        if line.startswith(("game version", "rilocazioni", "import risolti", "PIT:", "ZDRX_EXIT")):
            print("  " + line)
    print("  keys the stand-in received: %s" % " ".join(v.split()[0] for v in r.rep_all("key")))
    return 0 if r.rc == 0 and shots else 1


if __name__ == "__main__":
    sys.exit(main())
