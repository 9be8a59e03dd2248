#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Line endings as each side of the tree keeps them: every text file in LogKelPkg/ ends its lines with CRLF, as
EDK II's own files do (its CI refuses anything else), and every text file outside it with LF.
`line_endings.py --check` lists the files that differ (exit 1 when there are any); `--fix` rewrites them, so
a file merged or added with the wrong endings is put right by running it again."""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PACKAGE = "LogKelPkg/"
# Data, not text: the fuzz seeds hold CR bytes on purpose.
SKIP_PREFIXES = ("Fuzz/Corpus/",)


def tree_files():
    """The tree's files as a checkout has them: not .git, the build directory or Python's caches."""
    for top, dirs, files in os.walk(ROOT):
        rel_top = os.path.relpath(top, ROOT)
        dirs[:] = sorted(d for d in dirs if d not in (".git", "__pycache__") and not (rel_top == "." and d == "build"))
        for name in sorted(files):
            path = os.path.normpath(os.path.join(rel_top, name)).replace(os.sep, "/")
            full = os.path.join(ROOT, path)
            if path == ".git" or path.startswith(SKIP_PREFIXES) or os.path.islink(full) or name.endswith(".pyc"):
                continue
            yield path


def wants_crlf(path):
    return path.startswith(PACKAGE)


def converted(data, crlf):
    """The text with every line ending made CRLF or LF; None for a binary file (a NUL byte)."""
    if b"\0" in data:
        return None
    lf = data.replace(b"\r\n", b"\n")
    return lf.replace(b"\n", b"\r\n") if crlf else lf


def wrong_files():
    """(path, contents as they should be) for each text file whose endings differ from its side's."""
    for path in tree_files():
        with open(os.path.join(ROOT, path), "rb") as f:
            data = f.read()
        want = converted(data, wants_crlf(path))
        if want is not None and want != data:
            yield path, want


def main():
    args = sys.argv[1:]
    if args not in (["--check"], ["--fix"]):
        print("usage: line_endings.py --check | --fix", file=sys.stderr)
        return 2
    wrong = list(wrong_files())
    for path, want in wrong:
        ending = "CRLF" if wants_crlf(path) else "LF"
        if args == ["--fix"]:
            with open(os.path.join(ROOT, path), "wb") as f:
                f.write(want)
            print("%s: now %s" % (path, ending))
        else:
            print("%s: not all lines end in %s (Tools/format/line_endings.py --fix)" % (path, ending))
    return 1 if wrong and args == ["--check"] else 0


if __name__ == "__main__":
    sys.exit(main())
