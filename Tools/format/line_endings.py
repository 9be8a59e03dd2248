#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Line endings as each side of the tree keeps them: every text file in LogKelPkg/ ends its lines with CRLF, as
EDK II's own files do (its CI refuses anything else), and every text file outside it with LF.
`line_endings.py --check` lists the files that differ (exit 1 when there are any); `--fix` rewrites them, so
a file merged or added with the wrong endings is put right by running it again."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import cli  # noqa: E402
import tree  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PACKAGE = "LogKelPkg/"
# Data, not text: the fuzz seeds hold CR bytes on purpose.
SKIP_PREFIXES = ("Fuzz/Corpus/",)


def tree_files():
    return (path for path in tree.files(ROOT) if not path.startswith(SKIP_PREFIXES))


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
    parser = cli.ArgumentParser(description=__doc__.split("\n")[0])
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--check", action="store_true", help="list the files whose endings differ (exit 1)")
    mode.add_argument("--fix", action="store_true", help="rewrite them")
    args = parser.parse_args()
    wrong = list(wrong_files())
    for path, want in wrong:
        ending = "CRLF" if wants_crlf(path) else "LF"
        if args.fix:
            with open(os.path.join(ROOT, path), "wb") as f:
                f.write(want)
            print("%s: now %s" % (path, ending))
        else:
            print("%s: not all lines end in %s (Tools/format/line_endings.py --fix)" % (path, ending))
    return 1 if wrong and args.check else 0


if __name__ == "__main__":
    cli.run(main, "line_endings")
