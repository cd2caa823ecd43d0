"""The layer check: every `#include "..."` of the product code (every folder but tests/ and tools/)
against the floors of the house. The floors are read from the README's layer table (the one table
of folder, floor and what it may include), so the README and the check cannot disagree: a folder
includes only itself and folders on lower floors, never one on its own floor or above, and never
one outside the floors. Includes that still break the table are listed below as known exceptions,
each with its reason; one that is no longer in the code fails the check too, so the list only
shrinks.

Run: python3 layers.py [SOURCE_ROOT]; prints one line per broken rule and exits 1, else 0."""
import os
import re
import sys

# (file, include, reason): back-arrows still in the code, each being removed by its owner.
KNOWN = []

SKIP = {"tests", "tools", "build"}  # not product code (tests and tools may include any folder)
SOURCE = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inc", ".rc", ".rc.in")
TABLE_HEAD = re.compile(r"^\|\s*Folder\s*\|\s*Floor\s*\|\s*May include")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_table(readme_text):
    """(floors, errors): floors maps a folder ("disc") to its floor number, or None for a folder
    outside the floors. Each row's "may include" cell must say what its floor allows: "nothing"
    on floor 0, else every folder below, as a list of `folder/` names or as "floors 0–N"."""
    lines = readme_text.splitlines()
    heads = [i for i, line in enumerate(lines) if TABLE_HEAD.match(line)]
    if len(heads) != 1:
        return {}, ["README: %d layer tables (a header row '| Folder | Floor | May include ...'), want 1" % len(heads)]
    rows = []
    for line in lines[heads[0] + 2:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 3:
            return {}, ["README layer table: row without three cells: " + line]
        rows.append((re.findall(r"`([\w.-]+)/`", cells[0]), cells[1], cells[2], line))
    floors, errors = {}, []
    for names, floor, _, line in rows:
        if not names:
            errors.append("README layer table: row names no `folder/`: " + line)
        for n in names:
            if n in floors:
                errors.append("README layer table: %s/ listed twice" % n)
            floors[n] = int(floor) if floor.isdigit() else None
    for names, floor, cell, line in rows:
        if not floor.isdigit():
            continue
        want = {f for f, fl in floors.items() if fl is not None and fl < int(floor)}
        span = re.search(r"floors? 0\s*[–-]\s*(\d+)", cell)
        if span:
            said = {f for f, fl in floors.items() if fl is not None and fl <= int(span.group(1))}
        else:
            said = set(re.findall(r"`([\w.-]+)/`", cell))
        if said != want:
            errors.append("README layer table: %s on floor %s says it may include %s; floor %s allows %s" %
                          ("/, ".join(names) + "/", floor, plain(said), floor, plain(want)))
    return floors, errors


def plain(folders):
    return ", ".join(f + "/" for f in sorted(folders)) or "nothing"


def includes(root):
    """(file, line number, include as written, folder it resolves to) of every quoted include of
    the product code. A name is looked up beside the file first, then from the source root (as the
    compiler does); one found in neither (a generated file, an outside library) is not ours."""
    for top in sorted(os.listdir(root)):
        if top in SKIP or top.startswith(".") or not os.path.isdir(os.path.join(root, top)):
            continue
        for d, subs, files in os.walk(os.path.join(root, top)):
            subs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE):
                    continue
                path = os.path.join(d, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    for no, text in enumerate(f, 1):
                        m = INCLUDE.match(text)
                        if m:
                            yield rel, no, m.group(1), resolve(root, d, m.group(1))


def resolve(root, here, inc):
    for base in (here, root):
        p = os.path.normpath(os.path.join(base, inc))
        if os.path.isfile(p):
            r = os.path.relpath(p, root).replace(os.sep, "/")
            return r.split("/")[0] if "/" in r and not r.startswith("..") else None
    return None


def source_folders(root):
    """The top folders of the product code that hold source files."""
    out = set()
    for top in os.listdir(root):
        if top in SKIP or top.startswith(".") or not os.path.isdir(os.path.join(root, top)):
            continue
        for _, _, files in os.walk(os.path.join(root, top)):
            if any(n.endswith(SOURCE) for n in files):
                out.add(top)
                break
    return out


def rule_broken(floors, src, dst):
    """Why src/ may not include dst/, or None when it may."""
    if src == dst:
        return None
    fs, fd = floors[src], floors.get(dst)
    if fd is None:
        return "%s/ is outside the floors; no floor includes it" % dst
    if fd == fs:
        return "%s/ and %s/ are both on floor %d; folders on the same floor never include each other" % (src, dst, fs)
    if fd > fs:
        return "%s/ (floor %d) may include only lower floors; %s/ is on floor %d" % (src, fs, dst, fd)
    return None


def check(root, known=KNOWN):
    """Every broken rule under root, one line each (empty: the house stands)."""
    readme = os.path.join(root, "README.md")
    with open(readme, encoding="utf-8") as f:
        floors, errors = read_table(f.read())
    if not floors:
        return errors
    for folder in sorted(source_folders(root) - set(floors)):
        errors.append("%s/: holds source files but is not in the README's layer table" % folder)
    reasons = {(f, i): r for f, i, r in known}
    seen = set()
    for rel, no, inc, dst in includes(root):
        src = rel.split("/")[0]
        if dst is None or floors.get(src) is None:
            continue  # not our header, or a folder outside the floors
        why = rule_broken(floors, src, dst)
        if why is None:
            continue
        if (rel, inc) in reasons:
            seen.add((rel, inc))
            continue
        errors.append('%s:%d: #include "%s": %s' % (rel, no, inc, why))
    for f, i, r in known:
        if (f, i) not in seen:
            errors.append('%s: #include "%s" is listed as a known exception (%s) but is no longer there (or no '
                          "longer breaks the table): remove it from KNOWN in tests/layers/layers.py" % (f, i, r))
    return errors


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    errors = check(os.path.abspath(root))
    for e in errors:
        print(e)
    if errors:
        print("layers: %d broken rule(s); the floors are the README's layer table" % len(errors))
        return 1
    print("layers: every include keeps to the floors")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
