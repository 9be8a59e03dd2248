#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The test tree mirrors the source tree: the tests of X are in Tests/X. Every test folder (a folder under
Tests/ with a CMakeLists.txt) names a folder of the tree, spelt the same, unless it is one of the few that
test no single folder. Prints each straggler and exits 1."""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# Folders whose tests span the tree, and why.
CROSS_CUTTING = {
    "Support": "fixtures shared by the tests beside it",
    "Reliability": "the module as a whole: the fault matrix, the cursor sweep, the guard pages",
    "Debugging": "the gdb recipe of docs/Debugging.md, over the simulator and QEMU",
    "Package": "the package and the tree's conventions: EDK II's build, the header subset, licence lines, layout",
}


def stragglers(root):
    tests = os.path.join(root, "Tests")
    for folder, dirs, files in os.walk(tests):
        dirs.sort()
        rel = os.path.relpath(folder, tests)
        if rel == "." or "CMakeLists.txt" not in files:
            continue
        parts = rel.split(os.sep)
        if any(p in CROSS_CUTTING for p in parts):
            continue
        # Spelt as the tree spells it: os.path.isdir would accept another case on some file systems.
        here = root
        for p in parts:
            if p not in os.listdir(here) or not os.path.isdir(os.path.join(here, p)):
                yield "Tests/%s: no folder %s in the tree to mirror" % (rel.replace(os.sep, "/"), rel.replace(os.sep, "/"))
                break
            here = os.path.join(here, p)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else ROOT
    found = list(stragglers(root))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
