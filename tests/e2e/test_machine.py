"""The emulated machine under the stand-in: timer rate, DPMI answers, keyboard bytes in order,
delivery without injection, the crash report, and the palette fade with its hot port sites
rewritten equal to the fade with every port access on the fault path."""
import os
import re
import unittest

import bench
from test_video import read_bmp8


def fade_step(k):
    """Step k of the stand-in's fade as 6-bit (r, g, b) entries."""
    return [((i + k) & 63, (i + 2 * k) & 63, (i + 3 * k) & 63) for i in range(256)]


class Machine(unittest.TestCase):
    def test_timer_dpmi_and_keys_on_each_build(self):
        for version in bench.VERSIONS:
            with self.subTest(version=version):
                folder = bench.layout("machine_" + version, version)
                keys = "70:1e,72:9e,74:e0,74:1d,76:e0,76:9d"
                r = bench.run(folder, ["seconds=6"], env={"ZDRX_RAWSC": keys}, timeout=40)
                log = r.log
                self.assertFalse(r.timed_out, log[-3000:])
                self.assertEqual(r.rc, 0, log[-3000:])
                self.assertIn("PIT: divisore 11931 -> 100.01 Hz", log)
                for vec in ("08", "09"):
                    m = re.search(r"DPMI 0205h: INT %sh -> 0x([0-9a-f]{6})" % vec, log)
                    self.assertTrue(m, log)
                    self.assertTrue(0x100000 <= int(m.group(1), 16) < 0x300000)
                self.assertIn("DPMI 0300h: INT 10h real-mode AX=0013", log)
                self.assertIn("INT 10h: modo video 0x13", log)
                self.assertIn("MSCDEX 1500h: 1 unita', lettera Q:", log)
                ticks = int(r.rep("ticks"))
                ms = int(r.rep("elapsed_ms"))
                self.assertGreaterEqual(ms, 5000)
                rate = ticks * 1000.0 / ms
                self.assertTrue(98 <= rate <= 102, "%.2f ticks/s" % rate)
                got = [v.split()[0] for v in r.rep_all("key")]
                self.assertEqual(got, ["1e", "9e", "e0", "1d", "e0", "9d"])
                self.assertEqual(r.rep("palette_readback"), "ok")

    def test_noinject_still_advances_in_the_hooks(self):
        folder = bench.layout("noinject")
        r = bench.run(folder, ["seconds=3"], env={"ZDRX_NOINJECT": "1"}, timeout=30)
        self.assertFalse(r.timed_out, r.log[-2000:])
        self.assertEqual(r.rc, 0)
        self.assertGreaterEqual(int(r.rep("ticks")), 300)

    def test_debug_line_about_every_second(self):
        folder = bench.layout("debug")
        r = bench.run(folder, ["seconds=3"], env={"ZDRX_DEBUG": "1"}, timeout=30)
        self.assertEqual(r.rc, 0)
        lines = [l for l in r.log_lines() if l.startswith("DBG ")]
        self.assertTrue(2 <= len(lines) <= 4, lines)
        self.assertRegex(lines[-1], r"^DBG vif=\d+ in_irq=\d+ pend0=-?\d+ kq=\d+ ticks=\d+ frames=\d+ exc=\d+$")

    def test_crash_report(self):
        folder = bench.layout("crash")
        probe = None
        # The stand-in documents a 16-bit variable holding 0xFFFF; its address is in the report.
        r0 = bench.run(folder, ["quit"], timeout=20)
        probe = r0.rep("dump_probe")
        self.assertTrue(probe, "stand-in reports its 16-bit probe address")
        r = bench.run(folder, ["crash"], env={"ZDRX_DUMP": "%s:2,%s:1,0x50000000" % (probe, probe)}, timeout=30)
        self.assertNotEqual(r.rc, 0)
        log = r.log
        heads = re.findall(r"ECCEZIONE 0x([0-9a-f]{8}) a EIP=([0-9a-f]{8}) \(orig 0x([0-9a-f]{6})\) addr=[0-9a-f]{8}",
                           log)
        self.assertEqual(len(heads), 1, log[-3000:])
        self.assertTrue(0x100000 <= int(heads[0][2], 16) < 0x300000)
        self.assertRegex(log, r"\n  EAX=[0-9a-f]{8} EBX=[0-9a-f]{8} ECX=[0-9a-f]{8} EDX=[0-9a-f]{8} ESI")
        m = re.search(r"\n  byte: ((?:[0-9a-f]{2} ){12})", log)
        self.assertTrue(m, log[-3000:])
        self.assertTrue(m.group(1).startswith("f0 ec "))
        self.assertRegex(log, r"\n  stack\[\d+\] = 0x[0-9a-f]{6}")
        p = int(probe, 16)
        self.assertIn("  [0x%06x] = 0xffff (-1)" % p, log)
        self.assertIn("  [0x%06x] = 0xff (255)" % p, log)
        self.assertTrue(r.read("game", "crash.bmp", binary=True))


if __name__ == "__main__":
    unittest.main()


class PortSites(unittest.TestCase):
    """The stand-in's fade (a loop of OUT DX,AL, REP OUTSB, a read-back loop entered at its test,
    0x3DA and 0x60 read in loops) once with its hot port sites rewritten and once with
    ZDRX_SLOWIO: the same report, the same port log lines, and every picture of a fade step
    that both runs saved equal byte for byte."""

    @classmethod
    def setUpClass(cls):
        cls.runs = {}
        for name, env in (("fast", {}), ("slow", {"ZDRX_SLOWIO": "1"})):
            folder = bench.layout("ports_" + name)
            env = dict(env, ZDRX_SHOT="1")
            cls.runs[name] = bench.run(folder, ["fade", "seconds=2"], env=env, timeout=60)

    def shots(self, run):
        """{step: BMP bytes} of the pictures saved while the fade ran."""
        steps = {tuple(tuple(v * 255 // 63 for v in c) for c in fade_step(k)): k for k in range(70)}
        out = {}
        for f in sorted(os.listdir(run.path("game"))):
            if re.match(r"shot_\d{5}\.bmp$", f):
                data = run.read("game", f, binary=True)
                _, table = read_bmp8(data)
                k = steps.get(tuple(table))
                if k is not None:
                    self.assertEqual(out.setdefault(k, data), data, f + ": two pictures of one step differ")
        return out

    def test_both_runs_end_well_and_report_the_same(self):
        fast, slow = self.runs["fast"], self.runs["slow"]
        for r in (fast, slow):
            self.assertEqual(r.rc, 0, r.log[-2000:])
            self.assertEqual(r.rep("fade"), "steps 70")
            self.assertEqual(r.rep("fade_readback"), "ok")
            self.assertEqual(r.rep("palette_readback"), "ok")
        self.assertEqual(fast.rep("fade_ports"), slow.rep("fade_ports"))
        self.assertRegex(fast.rep("fade_ports"), r"^3da \d+ 60 00$")

    def test_the_hot_sites_are_rewritten_only_without_the_switch(self):
        fast, slow = self.runs["fast"], self.runs["slow"]
        rewritten = [l for l in fast.log_lines() if re.match(r"port site 0x[0-9a-f]{6} rewritten: ", l)]
        self.assertGreaterEqual(len(rewritten), 5, fast.log[-3000:])
        self.assertTrue(any(l.endswith(", a branch into it caught by a breakpoint") for l in rewritten), rewritten)
        self.assertIn("port sites: every port access on the fault path (ZDRX_SLOWIO)", slow.log_lines())
        self.assertFalse([l for l in slow.log_lines() if l.startswith("port site ")])

    def test_the_port_log_lines_are_the_same(self):
        def port_lines(r):
            return [l for l in r.log_lines() if re.match(r"(IN |OUT) porta |PIT: ", l)]
        self.assertEqual(port_lines(self.runs["fast"]), port_lines(self.runs["slow"]))

    def test_every_picture_of_a_step_is_the_same_in_both_runs(self):
        fast, slow = self.shots(self.runs["fast"]), self.shots(self.runs["slow"])
        both = sorted(set(fast) & set(slow))
        self.assertGreater(len(both), 35, (sorted(fast), sorted(slow)))
        for k in both:
            self.assertEqual(fast[k], slow[k], "step %d" % k)
