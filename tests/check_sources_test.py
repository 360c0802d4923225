#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The source check on small trees of its own: the README's map of rooms and units is held
against the tree and every difference is named, so that a merge that renames or adds a unit
says what to change; a long file is a warning, not a failure. Exits 1 on the first fault."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools",
                     "check_sources.py")

# Lines spread over the rooms so that none holds more than a quarter of them.
FILES = {
    "src/control/main.cpp": 10,
    "src/link/driver.cpp": 10,
    "src/measure/sweep.cpp": 10,
    "src/screen/grid.cpp": 10,
    "src/platform/hw/board.h": 3,
    "src/platform/hw/board.cpp": 3,
    "src/platform/hw/uart_posix.cpp": 2,
    "src/platform/include/platform/ports.h": 3,
}

MAP = """# t

The system's rooms: `src/control`, `src/link`.

### The stand-in's rooms and units

| Room | Units |
| --- | --- |
| `src/platform/include/platform` | `ports` port I/O |
| `src/platform/hw` | `board` the board, and `uart` the 8250 (`fqm-sim` is no unit) |

After the map: `pic` is no unit here.
"""


def run(files, readme):
    with tempfile.TemporaryDirectory() as root:
        for name, lines in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write("// x\n" * lines)
        with open(os.path.join(root, "README.md"), "w") as f:
            f.write(readme)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines()


def expect(what, got, want):
    if got != want:
        print(f"{what}:\n  got  {got}\n  want {want}")
        sys.exit(1)


def main():
    expect("a map that matches", run(FILES, MAP), (0, []))

    # A unit renamed, one added, a room added and one gone, a path that is not there.
    files = dict(FILES)
    del files["src/platform/hw/uart_posix.cpp"]
    files["src/platform/hw/serial_port.cpp"] = 2
    files["src/platform/hw/pic.h"] = 1
    files["src/platform/bios/bios.cpp"] = 1
    readme = MAP.replace("`src/link`", "`src/link`, `src/gone`").replace(
        "| `src/platform/hw` |", "| `src/platform/old` | `x` |\n| `src/platform/hw` |")
    expect("a map behind the tree", run(files, readme), (1, [
        "README.md: names src/gone, which is not in the tree",
        "README.md: names src/platform/old, which is not in the tree",
        "README.md:10: room src/platform/old: no such room (a folder of src/platform with sources)",
        "README.md:11: room src/platform/hw: names unit uart, which the room does not hold",
        "README.md:11: room src/platform/hw: does not name unit pic, which the room holds",
        "README.md:11: room src/platform/hw: does not name unit serial_port, which the room holds",
        "README.md: room src/platform/bios has no row in the map (its units: bios)",
    ]))

    expect("a unit named twice", run(FILES, MAP.replace("`board` the board", "`board`, `board`")),
           (1, ["README.md:10: room src/platform/hw: names unit board twice"]))
    expect("no map", run(FILES, "# t\n"), (1, [
        "README.md: no map of the stand-in's rooms and units "
        "(a table under \"### The stand-in's rooms and units\")"]))

    # A long file is named, and fails nothing.
    files = {name: lines * 30 for name, lines in FILES.items()}
    files["src/control/main.cpp"] = 401
    expect("a long file", run(files, MAP),
           (0, ["warning: src/control/main.cpp: 401 lines, more than 400"]))
    print("the source check names every difference of the map and the tree")


if __name__ == "__main__":
    main()
