#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks the shape of the sources under src/:
  - no circle of includes between units (a unit is a header and the files that serve it, e.g.
    platform/hardware/board.h and board.cpp, or platform/host/system/files.h and files.cpp,
    files_posix.cpp and files_win32.cpp);
  - the system's code includes its own headers by relative paths and of the platform only its
    public headers (src/platform/include);
  - no source file under src/ is longer than 400 lines, and no room (folder) holds more than a
    quarter of all the lines under src/.
Prints what is wrong and exits 1; exits 0 when all holds."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
PUBLIC = os.path.join(SRC, "platform", "include")
SYSTEM_ROOMS = ("common", "control", "link", "measure", "screen")
MAX_LINES = 400
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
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


def main():
    problems = []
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
            problems.append(f"src/{name}: {count} lines (at most {MAX_LINES})")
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
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
