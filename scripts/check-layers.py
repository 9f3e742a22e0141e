#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers of src/, lowest first (docs/architecture.md explains them). A folder may include its
own headers and those of any folder before it in this list; folders on one line are peers and
may not include each other. Within classes/, every area may use core/, and core/ uses no area.
"""
import pathlib
import re
import sys

LAYERS = [
    ["io"],
    ["graphics"],
    ["pack"],
    ["platform"],
    ["sound", "net", "input", "storage"],
    ["video"],
    ["lang"],
    ["classes"],
    ["startup"],
    ["tools"],
]
RANK = {folder: rank for rank, peers in enumerate(LAYERS) for folder in peers}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"')


def check(root: pathlib.Path) -> list[str]:
    faults = []
    src = root / "src"
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".inc") or not path.is_file():
            continue
        parts = path.relative_to(src).parts
        own = parts[0]
        if own not in RANK:
            faults.append(f"{path}: folder src/{own} has no place in the layer list")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if target not in RANK:
                continue  # a header beside the file, or a library's own folder
            if target == own:
                if own == "classes" and len(parts) > 2 and parts[1] == "core":
                    area = match.group(2).split("/")[0]
                    if area != "core":
                        faults.append(f"{path}:{number}: classes/core includes classes/{area}")
                continue
            if RANK[target] >= RANK[own]:
                faults.append(f"{path}:{number}: src/{own} includes src/{target} ({match.group(0).strip()})")
    return faults


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) run against the layer order in docs/architecture.md")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
