"""The README table check on small READMEs: each rule once, and a README that agrees."""
import unittest

import tables

PROGRAM = """setting schermo_intero int 0 0 1
setting dimensione_gioco int 100 40 100
setting language language 0 0 0
setting pad1_colpo1 pad X 0 0
setting pad1_colpo2 pad Y 0 0
setting pad2_colpo1 pad X 0 0
setting pad2_colpo2 pad Y 0 0
switch ZDRX_GDI
switch ZDRX_SHOT
"""

SETTINGS = """### Settings (`zndrx.ini`, section `[zndrx]`)

| Key | Default | Range | Values |
|---|---|---|---|
| `schermo_intero` | 0 | 0–1 | 0 window |
| `dimensione_gioco` | 100 | 40–100 | percent |
| `language` | (Windows) | — | it, en |
| `pad1_colpo1` … `pad2_colpo2` | X, Y | any button | masks |

### Next
"""

SWITCHES = """## Diagnostic and test switches (environment variables)

| Variable | Effect |
|---|---|
| `ZDRX_GDI` | GDI |
| `ZDRX_SHOT=N` | pictures |

## Tests
"""


class Tables(unittest.TestCase):
    def errors(self, settings=SETTINGS, switches=SWITCHES):
        return tables.check(settings + "\n" + switches, PROGRAM)

    def test_a_readme_that_agrees(self):
        self.assertEqual(self.errors(), [])

    def test_each_disagreement_is_named(self):
        cases = [
            ("a default", SETTINGS.replace("| 100 | 40–100 |", "| 90 | 40–100 |"),
             SWITCHES, "`dimensione_gioco` default 90, the program's is 100"),
            ("a range", SETTINGS.replace("40–100", "0–100"), SWITCHES,
             "`dimensione_gioco` range 0–100, the program's is 40–100"),
            ("a missing key", SETTINGS.replace("| `language` | (Windows) | — | it, en |\n", ""), SWITCHES,
             "the key `language` is missing"),
            ("a key the file has not", SETTINGS.replace("`language`", "`lingua`"), SWITCHES,
             "`lingua` is not a key of zndrx.ini"),
            ("the order", SETTINGS.replace("| `schermo_intero` | 0 | 0–1 | 0 window |\n", "")
             .replace("| `language`", "| `schermo_intero` | 0 | 0–1 | 0 window |\n| `language`"), SWITCHES,
             "the keys are not in the file's order"),
            ("a pad default", SETTINGS.replace("| X, Y |", "| X, B |"), SWITCHES,
             "`pad1_colpo2` default B, the program's is Y"),
            ("a switch not listed", SETTINGS, SWITCHES.replace("| `ZDRX_GDI` | GDI |\n", ""),
             "`ZDRX_GDI` is read by the program but not listed"),
            ("a switch the program has not", SETTINGS, SWITCHES.replace("`ZDRX_GDI`", "`ZDRX_GDX`"),
             "`ZDRX_GDX` is listed but the program reads no such switch"),
        ]
        for what, settings, switches, message in cases:
            with self.subTest(what):
                errors = self.errors(settings, switches)
                self.assertTrue(any(message in e for e in errors), errors)


if __name__ == "__main__":
    unittest.main()
