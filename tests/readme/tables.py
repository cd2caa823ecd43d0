"""The README's settings table and switch table against the program's own tables.

Usage: tables.py PRINT_TABLES README.md. PRINT_TABLES prints the program's tables (print_tables.cpp);
every disagreement is one line on standard output and the exit code is 1; none: exit 0.
Rules: the settings table names every key of zndrx.ini once, in file order (a row `a` … `b` stands
for the keys from a to b), with the program's default and range ("low–high"); the switch table
names every ZDRX_* switch the program reads and no other."""
import re
import subprocess
import sys

ROW = re.compile(r"^\|(.*)\|\s*$")
NAME = re.compile(r"`([^`]+)`")


def section(text, head, level):
    """The lines of the section whose heading starts with head, up to the next heading of that
    level or above."""
    lines, inside = [], False
    for line in text.splitlines():
        m = re.match(r"^(#+)\s", line)
        if m and len(m.group(1)) <= level and inside:
            break
        if line.startswith("#" * level + " " + head):
            inside = True
            continue
        if inside:
            lines.append(line)
    return lines


def cells(line):
    m = ROW.match(line)
    return [c.strip() for c in m.group(1).split("|")] if m else None


def parse_program(out):
    settings, switches = [], []
    for line in out.splitlines():
        f = line.split(" ", 2)
        if f[0] == "setting":
            key, rest = f[1], f[2].split(" ")
            settings.append({"key": key, "kind": rest[0], "default": rest[1], "lo": rest[2], "hi": rest[3]})
        elif f[0] == "switch":
            switches.append(f[1])
    return settings, switches


def check_settings(readme, settings):
    errors = []
    keys = [s["key"] for s in settings]
    by_key = {s["key"]: s for s in settings}
    seen = []
    rows = [cells(l) for l in section(readme, "Settings (`zndrx.ini`", 3)]
    rows = [r for r in rows if r and r[0].startswith("`")]
    if not rows:
        return ["README: no settings table (### Settings ...) found"]
    for r in rows:
        if len(r) < 3:
            errors.append(f"README settings row {r[0]}: needs Key, Default and Range cells")
            continue
        names = NAME.findall(r[0])
        if "…" in r[0] and len(names) == 2 and names[0] in by_key and names[1] in by_key:
            names = keys[keys.index(names[0]) : keys.index(names[1]) + 1]
        for n in names:
            if n not in by_key:
                errors.append(f"README settings table: `{n}` is not a key of zndrx.ini")
                continue
            seen.append(n)
            errors += check_row(n, by_key[n], r[1], r[2], names)
    for k in keys:
        if k not in seen:
            errors.append(f"README settings table: the key `{k}` is missing")
    dupes = {k for k in seen if seen.count(k) > 1}
    for k in sorted(dupes):
        errors.append(f"README settings table: `{k}` is listed more than once")
    if not errors and seen != keys:
        errors.append("README settings table: the keys are not in the file's order: " + ", ".join(seen))
    return errors


def check_row(name, s, default, rng, group):
    errors = []
    if s["kind"] == "int":
        if default != s["default"]:
            errors.append(f"README settings table: `{name}` default {default}, the program's is {s['default']}")
        want = f"{s['lo']}–{s['hi']}"
        if rng != want:
            errors.append(f"README settings table: `{name}` range {rng}, the program's is {want}")
    elif s["kind"] == "pad":
        # A pad row lists the defaults of one pad's attacks in order; pad 2 repeats pad 1's.
        names = [d.strip() for d in default.split(",")]
        attack = int(re.search(r"(\d+)$", name).group(1)) if re.search(r"(\d+)$", name) else 0
        shown = names[attack - 1] if 0 < attack <= len(names) else None
        if shown != s["default"]:
            errors.append(f"README settings table: `{name}` default {shown}, the program's is {s['default']}")
    return errors


def check_switches(readme, switches):
    errors = []
    rows = [cells(l) for l in section(readme, "Diagnostic and test switches", 2)]
    listed = []
    for r in rows:
        if r and r[0].startswith("`ZDRX_"):
            listed.append(NAME.search(r[0]).group(1).split("=")[0])
    if not listed:
        return ["README: no switch table (## Diagnostic and test switches) found"]
    for n in switches:
        if n not in listed:
            errors.append(f"README switch table: `{n}` is read by the program but not listed")
    for n in listed:
        if n not in switches:
            errors.append(f"README switch table: `{n}` is listed but the program reads no such switch")
        elif listed.count(n) > 1:
            errors.append(f"README switch table: `{n}` is listed more than once")
    return sorted(set(errors), key=errors.index)


def check(readme, program_out):
    settings, switches = parse_program(program_out)
    return check_settings(readme, settings) + check_switches(readme, switches)


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    with open(sys.argv[2], encoding="utf-8") as f:
        errors = check(f.read(), out)
    for e in errors:
        print(e)
    if errors:
        return 1
    print("README tables: the settings and switches agree with the program")
    return 0


if __name__ == "__main__":
    sys.exit(main())
