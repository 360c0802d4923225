#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks the shape of the sources under src/:
  - no circle of includes between units (a unit is a header and the files that serve it, e.g.
    platform/hardware/board.h and board.cpp, or platform/host/system/files.h and files.cpp,
    files_posix.cpp and files_win32.cpp);
  - the system's code includes its own headers by relative paths and of the platform only its
    public headers (src/platform/include);
  - no room (folder) holds more than a quarter of all the lines under src/;
  - the README's map of the stand-in's rooms and units matches the tree: every room (a folder of
    src/platform with sources) has its row, every unit of a room is named in it, and the map
    names no room or unit that is not there; every src/ path the README names exists.
A source file longer than 400 lines is named in a warning, which fails nothing.
Prints what is wrong and exits 1; exits 0 when all holds."""
import os
import re
import sys

# The tree to check: the one this script is in, or the one given (tests of the check).
ROOT = (os.path.abspath(sys.argv[1]) if len(sys.argv) > 1
        else os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SRC = os.path.join(ROOT, "src")
PUBLIC = os.path.join(SRC, "platform", "include")
PLATFORM = os.path.join(SRC, "platform")
README = os.path.join(ROOT, "README.md")
MAP_HEADING = "### The stand-in's rooms and units"
SYSTEM_ROOMS = ("common", "control", "link", "measure", "screen")
MAX_LINES = 400
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
TICKED = re.compile(r"`([^`]+)`")
UNIT_NAME = re.compile(r"^[a-z0-9_]+$")
TWIN = re.compile(r"_(posix|win32)$")


def sources(top):
    for folder, _, files in os.walk(top):
        if "/build" in folder or "/." in folder:
            continue
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                yield os.path.join(folder, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [m.group(1) for m in map(INCLUDE.match, f) if m]


def resolve(path, included, system):
    """The file under src/ that `included` names from `path`, or None (a generated header)."""
    bases = [os.path.dirname(path)] + ([PUBLIC] if system else [SRC, PUBLIC])
    for base in bases:
        candidate = os.path.normpath(os.path.join(base, included))
        if os.path.exists(candidate):
            return candidate
    return None


def unit_of(path):
    """The unit a file belongs to: its path under src/ without extension or host suffix."""
    name = os.path.splitext(os.path.relpath(path, SRC))[0]
    if name.startswith("platform/include/"):
        name = name[len("platform/include/"):]
    return TWIN.sub("", name)


def find_circle(graph):
    """A list of units forming a circle, or None."""
    state = {}
    stack = []

    def visit(unit):
        state[unit] = "open"
        stack.append(unit)
        for target in sorted(graph.get(unit, ())):
            if state.get(target) == "open":
                return stack[stack.index(target):] + [target]
            if target not in state:
                found = visit(target)
                if found:
                    return found
        stack.pop()
        state[unit] = "done"
        return None

    for unit in sorted(graph):
        if unit not in state:
            found = visit(unit)
            if found:
                return found
    return None


def tree_rooms():
    """Each folder of src/platform that holds sources, as its path from the top, with its units."""
    rooms = {}
    for path in sources(PLATFORM):
        folder = os.path.relpath(os.path.dirname(path), ROOT).replace(os.sep, "/")
        name = TWIN.sub("", os.path.splitext(os.path.basename(path))[0])
        rooms.setdefault(folder, set()).add(name)
    return rooms


def map_rows(text):
    """The README map's rows as (line number, room, [units named]); None without a map."""
    lines = text.split("\n")
    try:
        start = lines.index(MAP_HEADING)
    except ValueError:
        return None
    rows = []
    in_table = False
    for number, line in enumerate(lines[start + 1:], start + 2):
        if not line.startswith("|"):
            if in_table:
                break
            continue
        in_table = True
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) < 2 or set(cells[0]) <= set("-: "):
            continue
        room = TICKED.findall(cells[0])
        if not room:
            continue  # the heading row
        units = [t for t in TICKED.findall("|".join(cells[1:])) if UNIT_NAME.match(t)]
        rows.append((number, room[0], units))
    return rows


def check_map():
    """What the README says of the tree that is not so, one line each."""
    problems = []
    with open(README, encoding="utf-8") as f:
        text = f.read()
    for path in sorted(set(t for t in TICKED.findall(text) if t.startswith("src/"))):
        if not os.path.exists(os.path.join(ROOT, path)):
            problems.append(f"README.md: names {path}, which is not in the tree")
    rows = map_rows(text)
    if rows is None:
        return problems + [f'README.md: no map of the stand-in\'s rooms and units (a table under "{MAP_HEADING}")']
    rooms = tree_rooms()
    mapped = {}
    for number, room, units in rows:
        where = f"README.md:{number}: room {room}"
        if room in mapped:
            problems.append(f"{where}: has a row already")
            continue
        mapped[room] = True
        if room not in rooms:
            problems.append(f"{where}: no such room (a folder of src/platform with sources)")
            continue
        seen = set()
        for unit in units:
            if unit in seen:
                problems.append(f"{where}: names unit {unit} twice")
            elif unit not in rooms[room]:
                problems.append(f"{where}: names unit {unit}, which the room does not hold")
            seen.add(unit)
        for unit in sorted(rooms[room] - seen):
            problems.append(f"{where}: does not name unit {unit}, which the room holds")
    for room in sorted(set(rooms) - set(mapped)):
        problems.append(f"README.md: room {room} has no row in the map (its units: "
                        + ", ".join(sorted(rooms[room])) + ")")
    return problems


def main():
    problems = []
    warnings = []
    graph = {}
    lines = {}
    for path in sources(SRC):
        name = os.path.relpath(path, SRC)
        room = name.split(os.sep)[0]
        system = room in SYSTEM_ROOMS
        unit = unit_of(path)
        with open(path, encoding="utf-8", errors="replace") as f:
            count = sum(1 for _ in f)
        folder = os.path.dirname(name)
        lines[folder] = lines.get(folder, 0) + count
        if count > MAX_LINES:
            warnings.append(f"warning: src/{name}: {count} lines, more than {MAX_LINES}")
        for included in includes(path):
            target = resolve(path, included, system)
            if target is None:
                if system:
                    problems.append(f"src/{name}: includes {included}, which the system cannot reach")
                continue
            if unit_of(target) != unit:
                graph.setdefault(unit, set()).add(unit_of(target))
            where = os.path.relpath(target, SRC).split(os.sep)[0]
            if system and not (where in SYSTEM_ROOMS or target.startswith(PUBLIC + os.sep)):
                problems.append(f"src/{name}: includes {included}, not a public platform header")
    circle = find_circle(graph)
    if circle:
        problems.append("circle of includes: " + " -> ".join(circle))
    total = sum(lines.values())
    for folder, count in sorted(lines.items()):
        if count * 4 > total:
            problems.append(f"src/{folder}: {count} of {total} lines, over a quarter")
    problems += check_map()
    for warning in warnings:
        print(warning)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
