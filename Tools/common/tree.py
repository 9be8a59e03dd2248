# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The tree's files as a checkout has them, for the tools that check every file (licence lines, line
endings): relative paths with '/', in a stable order, without .git (a folder, or a linked worktree's file),
the build directory, Python's caches and symbolic links."""
import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def files(root=ROOT):
    for top, dirs, names in os.walk(root):
        rel_top = os.path.relpath(top, root)
        dirs[:] = sorted(d for d in dirs if d not in (".git", "__pycache__") and not (rel_top == "." and d == "build"))
        for name in sorted(names):
            path = os.path.normpath(os.path.join(rel_top, name)).replace(os.sep, "/")
            if path == ".git" or name.endswith(".pyc") or os.path.islink(os.path.join(root, path)):
                continue
            yield path
