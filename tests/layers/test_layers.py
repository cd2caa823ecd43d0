"""The layer check on small source trees: what it lets through, and the line it prints for each
rule broken (an include up, across a floor, out of the floors, a folder missing from the table, a
known exception that is gone, a README row that says something else than its floor allows)."""
import os
import shutil
import tempfile
import unittest

import layers

TABLE = """# A project

| Folder | Floor | May include (besides itself) |
|---|---|---|
| `low/` | 0 | nothing of the project |
| `mid/` | 1 | `low/` |
| `left/`, `right/` | 2 | floors 0–1 |
| `top/` | 3 | floors 0-2 |
| `tests/`, `extra/` | — | outside the floors |
"""

CLEAN = {
    "low/low.h": "",
    "mid/mid.h": '#include "low/low.h"\n',
    "mid/mid.cpp": '#include "mid.h"\n#include <vector>\n#include "generated.inc"\n',
    "left/left.cpp": '#include "mid/mid.h"\n  #  include "low/low.h"\n',
    "right/right.h": "",
    "top/main.cpp": '#include "left/../right/right.h"\n#include "mid/mid.h"\n',
    "extra/extra.h": '#include "top/main.cpp"\n',
    "tests/t.cpp": '#include "top/main.cpp"\n',
}


class LayerCheck(unittest.TestCase):
    def tree(self, files, readme=TABLE):
        root = tempfile.mkdtemp(prefix="layers_")
        self.addCleanup(shutil.rmtree, root)
        for rel, text in dict(files, **{"README.md": readme}).items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)) or root, exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        return root

    def test_includes_down_beside_and_outside_the_product_pass(self):
        self.assertEqual(layers.check(self.tree(CLEAN), known=[]), [])

    def test_each_broken_rule_is_one_line_naming_file_include_and_rule(self):
        cases = [
            ("up", {"mid/up.cpp": '\n#include "left/left.cpp"\n'},
             ['mid/up.cpp:2: #include "left/left.cpp": mid/ (floor 1) may include only lower floors; left/ is on floor 2']),
            ("same floor", {"left/x.cpp": '#include "right/right.h"\n'},
             ['left/x.cpp:1: #include "right/right.h": left/ and right/ are both on floor 2; folders on the same '
              'floor never include each other']),
            ("outside", {"top/t.cpp": '#include "extra/extra.h"\n'},
             ['top/t.cpp:1: #include "extra/extra.h": extra/ is outside the floors; no floor includes it']),
            ("nested file", {"low/sub/deep.h": '#include "../../mid/mid.h"\n'},
             ['low/sub/deep.h:1: #include "../../mid/mid.h": low/ (floor 0) may include only lower floors; mid/ '
              'is on floor 1']),
            ("unknown folder", {"new/n.cpp": '#include "low/low.h"\n'},
             ["new/: holds source files but is not in the README's layer table"]),
        ]
        for name, extra, want in cases:
            with self.subTest(name):
                self.assertEqual(layers.check(self.tree(dict(CLEAN, **extra)), known=[]), want)

    def test_a_known_exception_passes_while_present_and_fails_once_gone(self):
        root = self.tree(dict(CLEAN, **{"low/bad.cpp": '#include "top/main.cpp"\n'}))
        known = [("low/bad.cpp", "top/main.cpp", "being moved")]
        self.assertEqual(layers.check(root, known=known), [])
        os.remove(os.path.join(root, "low", "bad.cpp"))
        errors = layers.check(root, known=known)
        self.assertEqual(len(errors), 1, errors)
        self.assertTrue(errors[0].startswith('low/bad.cpp: #include "top/main.cpp" is listed as a known exception '
                                             "(being moved) but is no longer there"), errors[0])

    def test_the_readme_row_must_say_what_its_floor_allows(self):
        cases = [
            ("a lower folder left out", TABLE.replace("floors 0–1", "`low/`"),
             "README layer table: left/, right/ on floor 2 says it may include low/; floor 2 allows low/, mid/"),
            ("a span too high", TABLE.replace("floors 0-2", "floors 0–3"),
             "README layer table: top/ on floor 3 says it may include left/, low/, mid/, right/, top/; floor 3 "
             "allows left/, low/, mid/, right/"),
            ("no table", "# A project\n", "README: 0 layer tables (a header row '| Folder | Floor | May include "
             "...'), want 1"),
        ]
        for name, readme, want in cases:
            with self.subTest(name):
                self.assertEqual(layers.check(self.tree(CLEAN, readme=readme), known=[]), [want])


if __name__ == "__main__":
    unittest.main()
