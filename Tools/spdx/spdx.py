#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Every file in the tree names its licence. `spdx.py --check` lists the tracked files without the SPDX
line (exit 1 when there are any); `spdx.py --fix [PATH...]` adds it in the file's own comment form (to the
files below the given paths only, when some are given), after a shebang and, for C-family files, after the
comment lines that open the file and say what it holds."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import cli  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TAG = "SPDX-License-Identifier: BSD-2-Clause-Patent"
# Data, not text a licence line could go into: fuzz seeds, JSON.
SKIP_PREFIXES = ("Fuzz/Corpus/",)
SKIP_SUFFIXES = (".json",)
LINE = {
    ".cpp": "// " + TAG, ".h": "// " + TAG, ".S": "// " + TAG, ".ld": "/* " + TAG + " */",
    ".py": "# " + TAG, ".sh": "# " + TAG, ".txt": "# " + TAG, ".cmake": "# " + TAG, ".toml": "# " + TAG,
    ".inf": "#  " + TAG, ".dec": "#  " + TAG, ".dsc": "#  " + TAG, ".inc": "#  " + TAG,
    ".md": "<!-- " + TAG + " -->", ".gitignore": "# " + TAG, "run": "# " + TAG, ".clang-format": "# " + TAG,
}


def tracked():
    """The tree's files, as a checkout has them: without .git (a folder, or a worktree's file), the build
    directory and Python's caches."""
    for top, dirs, files in os.walk(ROOT):
        rel_top = os.path.relpath(top, ROOT)
        dirs[:] = sorted(d for d in dirs if d not in (".git", "__pycache__") and
                         not (rel_top == "." and d == "build"))
        for name in sorted(files):
            path = os.path.normpath(os.path.join(rel_top, name))
            # A linked worktree has a .git file where a checkout has the folder.
            if path.startswith(SKIP_PREFIXES) or path.endswith(SKIP_SUFFIXES) or path in ("LogKelPkg/License.txt", ".git"):
                continue
            if name.endswith((".pyc", ".su")) or os.path.islink(os.path.join(ROOT, path)):
                continue
            yield path


def kind(path):
    name = os.path.basename(path)
    if name in LINE:
        return name
    return os.path.splitext(name)[1]


def missing():
    for path in tracked():
        with open(os.path.join(ROOT, path), errors="replace") as f:
            if TAG not in f.read(4000):
                yield path


def fix(path):
    line = LINE.get(kind(path))
    if line is None:
        return False
    full = os.path.join(ROOT, path)
    with open(full) as f:
        lines = f.read().split("\n")
    at = 0
    if lines and lines[0].startswith("#!"):
        at = 1
    if kind(path) in (".cpp", ".h", ".S") and len(lines) > at and lines[at].startswith("//"):
        while at < len(lines) and lines[at].startswith("//"):
            at += 1
    lines.insert(at, line)
    with open(full, "w") as f:
        f.write("\n".join(lines))
    return True


def main():
    ap = cli.ArgumentParser(description=__doc__.split("\n")[0])
    mode = ap.add_mutually_exclusive_group()
    mode.add_argument("--check", action="store_true", help="list the files without the line (the default)")
    mode.add_argument("--fix", action="store_true", help="add the line (below the given paths only)")
    ap.add_argument("paths", nargs="*", help="with --fix: files or folders, relative to the tree")
    args = ap.parse_args()
    if args.paths and not args.fix:
        ap.error("paths are taken with --fix only")
    if args.fix:
        below = tuple(a.rstrip("/") + "/" if os.path.isdir(os.path.join(ROOT, a)) else a for a in args.paths)
        left = [p for p in missing() if (below and not p.startswith(below)) or not fix(p)]
    else:
        left = list(missing())
    for path in left:
        print(f"{path}: no {TAG}")
    return 1 if left else 0


if __name__ == "__main__":
    cli.run(main, "spdx")
