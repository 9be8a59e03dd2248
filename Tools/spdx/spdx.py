#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Every file in the tree names its licence. `spdx.py --check` lists the tracked files without the SPDX
line (exit 1 when there are any); `spdx.py --fix [PATH...]` adds it in the file's own comment form (to the
files below the given paths only, when some are given), after a shebang and, for C-family files, after the
comment lines that open the file and say what it holds. The package's sources, headers, INF, DEC, DSC and UNI
files carry EDK II's file header instead, which holds the copyright line too (`/** @file`, `## @file`,
`// /** @file`); --fix turns a package file's opening comment into that header."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import cli  # noqa: E402
import tree  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TAG = "SPDX-License-Identifier: BSD-2-Clause-Patent"
COPYRIGHT = "Copyright (c) 2026, the LogKel authors. All rights reserved.<BR>"
PACKAGE = "LogKelPkg/"
# EDK II's header forms, by suffix: how it opens, each line's prefix, and how it closes.
EDK2_C = (".cpp", ".h")
EDK2_META = (".inf", ".dec", ".dsc", ".inc")
EDK2_UNI = (".uni",)
# Data, not text a licence line could go into: fuzz seeds, JSON.
SKIP_PREFIXES = ("Fuzz/Corpus/",)
SKIP_SUFFIXES = (".json",)
LINE = {
    ".cpp": "// " + TAG, ".h": "// " + TAG, ".S": "// " + TAG, ".ld": "/* " + TAG + " */",
    ".py": "# " + TAG, ".sh": "# " + TAG, ".txt": "# " + TAG, ".cmake": "# " + TAG, ".toml": "# " + TAG,
    ".inf": "#  " + TAG, ".dec": "#  " + TAG, ".dsc": "#  " + TAG, ".inc": "#  " + TAG,
    ".md": "<!-- " + TAG + " -->", ".gitignore": "# " + TAG, ".gitattributes": "# " + TAG, "run": "# " + TAG, ".clang-format": "# " + TAG,
}


def tracked():
    """The tree's files this check reads (see tree.files)."""
    for path in tree.files(ROOT):
        if path.startswith(SKIP_PREFIXES) or path.endswith(SKIP_SUFFIXES) or path == "LogKelPkg/License.txt":
            continue
        if not path.endswith(".su"):
            yield path


def kind(path):
    name = os.path.basename(path)
    if name in LINE:
        return name
    return os.path.splitext(name)[1]


def read(path):
    """The file's text with LF line endings, and whether it had CRLF (the package's files do)."""
    with open(os.path.join(ROOT, path), "rb") as f:
        text = f.read().decode("utf-8", errors="replace")
    return text.replace("\r\n", "\n"), "\r\n" in text


def write(path, text, crlf):
    with open(os.path.join(ROOT, path), "wb") as f:
        f.write((text.replace("\n", "\r\n") if crlf else text).encode("utf-8"))


def edk2_header(path):
    """The EDK II header form a package file takes: (first line, block prefix, closing line), or None."""
    if not path.startswith(PACKAGE):
        return None
    if path.endswith(EDK2_C):
        return "/** @file", "", "**/"
    if path.endswith(EDK2_META):
        return "## @file", "#", "##"
    if path.endswith(EDK2_UNI):
        return "// /** @file", "//", "// **/"
    return None


def header_problem(path, text):
    """Why the file's licence header is not what it should be, or None."""
    form = edk2_header(path)
    if form is None:
        return None if TAG in text[:4000] else "no " + TAG
    first, prefix, last = form
    lines = text.split("\n")
    if lines[0] != first or last not in lines:
        return "no EDK II file header (%s ... %s)" % (first, last)
    block = [line[len(prefix):].strip() for line in lines[1:lines.index(last)]]
    for want in (COPYRIGHT, TAG):
        if want not in block:
            return "its %s header has no line '%s'" % (first, want)
    return None


def missing():
    for path in tracked():
        problem = header_problem(path, read(path)[0])
        if problem:
            yield path, problem


def edk2_fix(path, form):
    """Rewrites a package file's opening comment (the description and, if any, the SPDX line) as EDK II's
    header; a file that has some other header is left alone."""
    first, prefix, last = form
    text, crlf = read(path)
    lines = text.split("\n")
    if lines[0] == first:
        # EDK II's form already, without the copyright or the SPDX line: both go before the closing line.
        if last not in lines:
            return False
        end = lines.index(last)
        body = [line for line in lines[1:end] if line[len(prefix):].strip() not in (COPYRIGHT, TAG)]
        while body and not body[-1][len(prefix):].strip():
            body.pop()
        lines[1:end] = body + edk2_licence(prefix)
        write(path, "\n".join(lines), crlf)
        return True
    if path.endswith(EDK2_C):
        at = 0
        while at < len(lines) and lines[at].startswith("//"):
            at += 1
        about = [line[2:].strip() for line in lines[:at] if TAG not in line]
        rest = lines[at:]
        while rest and not rest[0].strip():
            rest = rest[1:]
        head = [first] + ["  " + line if line else "" for line in about] + [""] + edk2_licence(prefix) + [last, ""]
        write(path, "\n".join(head + rest), crlf)
        return True
    return False


def edk2_licence(prefix):
    """The copyright and SPDX lines as EDK II writes them in each form."""
    if prefix == "":
        return [COPYRIGHT, TAG, ""]
    pad = prefix + "  "
    return [prefix, pad + COPYRIGHT, prefix, pad + TAG, prefix]


def fix(path):
    form = edk2_header(path)
    if form is not None:
        return edk2_fix(path, form)
    line = LINE.get(kind(path))
    if line is None:
        return False
    text, crlf = read(path)
    lines = text.split("\n")
    at = 0
    if lines and lines[0].startswith("#!"):
        at = 1
    if kind(path) in (".cpp", ".h", ".S") and len(lines) > at and lines[at].startswith("//"):
        while at < len(lines) and lines[at].startswith("//"):
            at += 1
    lines.insert(at, line)
    write(path, "\n".join(lines), crlf)
    return True


def main():
    ap = cli.ArgumentParser(description=__doc__.split("\n")[0])
    mode = ap.add_mutually_exclusive_group()
    mode.add_argument("--check", action="store_true", help="list the files without the header (the default)")
    mode.add_argument("--fix", action="store_true", help="add or complete the header (below the given paths only)")
    ap.add_argument("paths", nargs="*", help="with --fix: files or folders, relative to the tree")
    args = ap.parse_args()
    if args.paths and not args.fix:
        ap.error("paths are taken with --fix only")
    if args.fix:
        below = tuple(a.rstrip("/") + "/" if os.path.isdir(os.path.join(ROOT, a)) else a for a in args.paths)
        left = [(p, why) for p, why in missing() if (below and not p.startswith(below)) or not fix(p)]
        left = [(p, why) for p, why in left if header_problem(p, read(p)[0])]
    else:
        left = list(missing())
    for path, why in left:
        print(f"{path}: {why}")
    return 1 if left else 0


if __name__ == "__main__":
    cli.run(main, "spdx")
