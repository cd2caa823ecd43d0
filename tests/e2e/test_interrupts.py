"""Interrupts as a compiled game has them, on the real loader: handlers ending in a plain IRETD
(the timer's chaining to the vector it replaced), pushfd/cli/popfd snapshots, a busy wait on the
tick counter, a file read into the tick counter's page, a two-second CLI section; and what the
stand-in reported of the DPMI services on the way."""
import re
import unittest

import bench


def rate(r):
    ticks = int(r.rep("ticks"))
    ms = int(r.rep("elapsed_ms"))
    return ticks, ms, ticks * 1000.0 / ms


class Interrupts(unittest.TestCase):
    maxDiff = None

    def test_plain_iretd_handlers_keep_their_rate_for_ten_seconds(self):
        folder = bench.layout("irq_rate")
        r = bench.run(folder, ["seconds=10"], timeout=60)
        self.assertFalse(r.timed_out, r.log[-3000:])
        self.assertEqual(r.rc, 0, r.log[-3000:])
        ticks, ms, per_s = rate(r)
        self.assertGreaterEqual(ms, 9500)
        self.assertTrue(98 <= per_s <= 102, "%.2f ticks/s" % per_s)
        self.assertRegex(r.rep("busy_wait"), r"^ok ms=\d+$")
        self.assertEqual(r.rep("tickpage_read"), "8/8 err=0 first=virtual cd ok")
        self.assertEqual(r.rep("irq_nest_max"), "timer:1 keyboard:0")
        self.assertEqual(r.rep("cli_sti"), "held:1 resumed:1")
        self.assertNotEqual(r.rep("tick_sync"), "timeout")

    def test_after_two_seconds_with_interrupts_off_once_per_tick_never_nested(self):
        folder = bench.layout("irq_cli")
        r = bench.run(folder, ["clisection", "seconds=2"], env={"ZDRX_RAWSC": "300:1e,302:9e"}, timeout=60)
        self.assertFalse(r.timed_out, r.log[-3000:])
        self.assertEqual(r.rc, 0, r.log[-3000:])
        m = re.match(r"held:(\d+) burst:(\d+) then:(\d+) in_ms:(\d+) nest:(\d+)$", r.rep("cli_section") or "")
        self.assertTrue(m, r.rep("cli_section"))
        held, burst, then, in_ms, nest = (int(g) for g in m.groups())
        self.assertEqual(held, 0)
        # What was owed is at most a quarter second of ticks, delivered one after the other.
        self.assertTrue(1 <= burst <= 27, burst)
        self.assertTrue(abs(then * 1000.0 / in_ms - 100) <= 5, (then, in_ms))
        self.assertEqual(nest, 1)
        self.assertEqual(r.rep("irq_nest_max"), "timer:1 keyboard:1")
        self.assertEqual([v.split()[0] for v in r.rep_all("key")], ["1e", "9e"])

    def test_debug_line_and_watch_lose_no_tick(self):
        folder = bench.layout("irq_watch")
        # The low byte of the tick counter (build 1.6 keeps it at 0x2DFCE0): the switch reads the
        # guarded page from the window's thread at every pass.
        r = bench.run(folder, ["seconds=10"], env={"ZDRX_DEBUG": "1", "ZDRX_WATCH": "2dfce0"}, timeout=60)
        self.assertFalse(r.timed_out, r.log[-3000:])
        self.assertEqual(r.rc, 0, r.log[-3000:])
        ticks, ms, per_s = rate(r)
        self.assertTrue(98 <= per_s <= 102, "%.2f ticks/s" % per_s)
        self.assertGreater(len([l for l in r.log_lines() if l.startswith("WATCH f")]), 200)
        self.assertGreaterEqual(len([l for l in r.log_lines() if l.startswith("DBG ")]), 8)

    def test_services_the_standin_reports_on_each_build(self):
        want = {
            "fmv_tick_copy": "0x00000000",
            "dpmi_0400": "eax=00000009 ebx=00000003 ecx=00000003 edx=00000870 cf=0",
            "dpmi_0204_08": "cx_is_cs=1 ecx_hi=5a5a edx=iret cf=0",
            "dpmi_0204_09": "cx_is_cs=1 ecx_hi=5a5a edx=iret cf=0",
            "dpmi_0205_08": "cf=0",
            "dpmi_0205_09": "cf=0",
            "dpmi_0204_08_after": "cx_is_cs=1 ecx_hi=5a5a edx=irq0 cf=0",
            "dpmi_0204_09_after": "cx_is_cs=1 ecx_hi=5a5a edx=irq1 cf=0",
            "dpmi_0900": "eax=77770901 cf=0",
            "dpmi_0902_off": "eax=77770900 cf=0",
            "dpmi_0901": "eax=77770900 cf=0",
            "dpmi_0902_on": "eax=77770901 cf=0",
            "dpmi_0002": "ax_is_ds=1 eax_hi=abcd cf=0",
            "dpmi_0006": "ecx=cccc0000 edx=dddd0000 cf=0",
            "dpmi_0300_10": "rm_eax=00000013 cf=0",
            "dpmi_1500": "rm_bx=0001 rm_cx=0010 rm_cf=0 cf=0",
            "dpmi_150b": "rm_ax=5ad4 rm_bx=adad cf=0",
            "dpmi_150b_d": "rm_ax=0000",
            "dpmi_150c": "rm_bx=0217 cf=0",
            "int21_62": "ebx_is_ds=1 cf=0",
            "int2f_1600": "eax=eeee0000",
            "cli_sti": "held:1 resumed:1",
        }
        for version in bench.VERSIONS:
            with self.subTest(version=version):
                folder = bench.layout("irq_services_" + version, version)
                r = bench.run(folder, ["quit"], timeout=30)
                self.assertEqual(r.rc, 0, r.log[-3000:])
                got = {k: r.rep(k) for k in want}
                self.assertEqual(got, want)
                self.assertNotEqual(r.rep("tick_sync"), "timeout")
                self.assertEqual(r.rep("tickpage_read"), "8/8 err=0 first=virtual cd ok")


if __name__ == "__main__":
    unittest.main()
