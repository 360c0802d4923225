#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks the shape of the sources under src/:
  - no circle of includes between units (a unit is a header and the file that serves it, e.g.
    platform/hardware/board.h and board.cpp);
  - the system's code includes of the platform only its public headers;
  - no source file under src/ is longer than 400 lines.
Prints what is wrong and exits 1; exits 0 when all holds."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
SYSTEM_ROOMS = ("common", "control", "link", "measure", "screen")
PUBLIC_PLATFORM = {"platform/" + name + ".h"
                   for name in ("ports", "interrupts", "dos", "crt", "graph", "machine")}
MAX_LINES = 400
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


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
    for path in sources(SRC):
        name = os.path.relpath(path, SRC)
        unit = os.path.splitext(name)[0]
        for included in includes(path):
            target = os.path.splitext(included)[0]
            if target != unit and os.path.exists(os.path.join(SRC, included)):
                graph.setdefault(unit, set()).add(target)
            room = name.split(os.sep)[0]
            if (room in SYSTEM_ROOMS and included.startswith("platform/")
                    and included not in PUBLIC_PLATFORM):
                problems.append(f"src/{name}: includes {included}, not a public platform header")
    circle = find_circle(graph)
    if circle:
        problems.append("circle of includes: " + " -> ".join(circle))
    for top in ("src",):
        for path in sources(os.path.join(ROOT, top)):
            with open(path, encoding="utf-8", errors="replace") as f:
                count = sum(1 for _ in f)
            if count > MAX_LINES:
                problems.append(f"{os.path.relpath(path, ROOT)}: {count} lines (at most {MAX_LINES})")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
