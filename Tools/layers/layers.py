#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The simulator's folders are layers: each may include headers of its own folder and of the folders it
declares it depends on (directly or through them), never of one above. `layers.py ROOT LAYER...` checks every
.cpp and .h below ROOT/Simulator; a LAYER is `Folder=Dep,Dep` (Simulator/CMakeLists.txt passes the table its
libraries are linked from). Lists each include that breaks the order and exits 1; exit 2 for a bad table."""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import cli  # noqa: E402

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def parse(layers):
    deps = {}
    for layer in layers:
        folder, _, listed = layer.partition("=")
        if not folder or folder in deps:
            raise ValueError(f"bad or repeated layer '{layer}'")
        deps[folder] = [d for d in listed.split(",") if d]
    for folder, listed in deps.items():
        for d in listed:
            if d not in deps:
                raise ValueError(f"{folder} depends on {d}, which is not a layer")
    return deps


def closure(deps):
    """Every folder's transitive dependencies; a cycle in the table itself is an error."""
    done = {}

    def visit(folder, path):
        if folder in path:
            raise ValueError("layers in a circle: " + " -> ".join(path + [folder]))
        if folder not in done:
            below = set()
            for d in deps[folder]:
                below |= {d} | visit(d, path + [folder])
            done[folder] = below
        return done[folder]

    for folder in deps:
        visit(folder, [])
    return done


def folder_of(sim, source_dir, name):
    """The Simulator folder an include names, or None for a header outside the simulator. Includes are
    written relative to the file, to Simulator/ ("Render/...") or to the tree ("Simulator/...")."""
    for base in (source_dir, sim, os.path.dirname(sim)):
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            rel = os.path.relpath(path, sim)
            return None if rel.startswith("..") else rel.split(os.sep)[0]
    return None


def violations(root, deps):
    sim = os.path.join(root, "Simulator")
    below = closure(deps)
    for top, dirs, files in os.walk(sim):
        dirs.sort()
        rel_top = os.path.relpath(top, sim)
        if rel_top == ".":
            continue
        folder = rel_top.split(os.sep)[0]
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(top, name)
            with open(path, errors="replace") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                target = folder_of(sim, top, m.group(1))
                if target is None or target == folder:
                    continue
                if folder not in deps:
                    yield f"Simulator/{rel_top}/{name}: folder {folder} is not a declared layer"
                    break
                if target not in below[folder]:
                    line = text.count("\n", 0, m.start()) + 1
                    yield (f"Simulator/{rel_top}/{name}:{line}: {folder} includes \"{m.group(1)}\" of {target}, "
                           f"which is not below it (declared: {', '.join(sorted(below[folder])) or 'nothing'})")


def main(argv):
    if len(argv) < 2:
        print("usage: layers.py ROOT Folder=Dep,Dep ...", file=sys.stderr)
        return 2
    try:
        deps = parse(argv[1:])
        found = list(violations(argv[0], deps))
    except ValueError as e:
        print(f"layers.py: {e}", file=sys.stderr)
        return 2
    for v in found:
        print(v, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    cli.run(main, "layers.py", sys.argv[1:])
