#!/usr/bin/env python3
"""Fails when a file includes a layer above its own.

The layers, bottom up, are those of the top-level CMakeLists.txt; each may
use only the layers before it, and cli and ui, the two front ends, may use
the whole core but not each other. A file in src/<layer>/ or
tests/<layer>/ is of that layer. Tests may also include tests/support,
but not a support header that itself reaches above their layer (a
platform test cannot have the CLI runner). src/ never includes test
support.

Usage: scripts/check_layers.py [ROOT]   (default: the repository this
script is in). Prints each offending include as file:line and exits 1;
exits 0 with one line when there is none.
"""

import pathlib
import re
import sys

LAYERS = ["platform", "settings", "archive", "disc", "remote", "engine", "restore", "sources", "cli", "ui"]
RANK = {layer: i for i, layer in enumerate(LAYERS)}
RANK["ui"] = RANK["cli"]  # side by side: neither may use the other

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/([^"]*)"')
SOURCES = {".h", ".hpp", ".cpp", ".cc", ".inc"}


def includes(path):
    """(line number, prefix, include text) of every quoted include with a folder."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1), m.group(1) + "/" + m.group(2)


def may_use(own, other):
    return other == own or RANK[other] < RANK[own]


def support_reach(root):
    """The layers each support header reaches, through the support headers it includes."""
    direct, nested = {}, {}
    for path in sorted((root / "tests" / "support").glob("*")):
        if path.suffix not in SOURCES:
            continue
        direct[path.name] = {prefix for _, prefix, _ in includes(path) if prefix in RANK}
        nested[path.name] = {text[len("support/"):] for _, prefix, text in includes(path) if prefix == "support"}
    reach = {}

    def walk(name, seen):
        if name in reach:
            return reach[name]
        layers = set(direct.get(name, ()))
        for inner in nested.get(name, ()):
            if inner not in seen:
                layers |= walk(inner, seen | {inner})
        reach[name] = layers
        return layers

    for name in direct:
        walk(name, {name})
    return reach


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    reach = support_reach(root)
    problems, files = [], 0
    for tree in ("src", "tests"):
        for layer in LAYERS:
            folder = root / tree / layer
            for path in sorted(folder.rglob("*")) if folder.is_dir() else []:
                if path.suffix not in SOURCES:
                    continue
                files += 1
                where = path.relative_to(root)
                for number, prefix, text in includes(path):
                    if prefix in RANK and not may_use(layer, prefix):
                        problems.append(f'{where}:{number}: {layer} includes "{text}" of the layer {prefix}')
                    elif prefix == "support" and tree == "src":
                        problems.append(f'{where}:{number}: {layer} includes "{text}", which is test support')
                    elif prefix == "support":
                        above = sorted((l for l in reach.get(text[len("support/"):], ()) if not may_use(layer, l)),
                                       key=RANK.get)
                        if above:
                            problems.append(f'{where}:{number}: {layer} includes "{text}", which reaches the layer '
                                            f'{", ".join(above)}')
    for line in problems:
        print(line)
    if problems:
        print(f"layers: {len(problems)} include(s) reach above their layer (order: {' < '.join(LAYERS[:-2])} "
              f"< cli | ui)")
        return 1
    print(f"layers: {files} files under src/ and tests/, no include reaches above its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
