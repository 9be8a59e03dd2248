#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The tree's C and C++ files in the layout of their .clang-format. `check_format.py --check [PATH...]`
lists the files clang-format would change (exit 1 when there are any); `--fix [PATH...]` rewrites them.
Without paths, every C-family file of the tree (not build/, not the fuzz seeds). The layout is clang-format
14's: another major version lays some lines out differently, so it is refused. With --skip-missing, a
machine without clang-format 14 gets one line starting "check_format: skipped:" and exit 0."""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import cli  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SUFFIXES = (".c", ".cpp", ".h")
SKIP_DIRS = (".git", "__pycache__")
SKIP_PREFIXES = ("build/", "Fuzz/Corpus/")
MAJOR = 14


class Unusable(Exception):
    pass


def find_clang_format(given):
    """The clang-format binary of the supported major version: the one given, clang-format-14, or
    clang-format when that is version 14."""
    candidates = [given] if given else ["clang-format-%d" % MAJOR, "clang-format"]
    seen = []
    for name in candidates:
        path = shutil.which(name)
        if path is None:
            continue
        try:
            out = subprocess.run([path, "--version"], capture_output=True, text=True, check=True).stdout
        except (OSError, subprocess.CalledProcessError) as e:
            raise Unusable("%s: cannot run: %s" % (path, e))
        m = re.search(r"version (\d+)\.", out)
        if m and int(m.group(1)) == MAJOR:
            return path
        seen.append("%s is %s" % (path, out.strip() or "of unknown version"))
    if given and not seen:
        raise Unusable("%s: not found" % given)
    raise Unusable("no clang-format %d (%s); scripts/setup.sh installs it" %
                   (MAJOR, "; ".join(seen) if seen else "none on PATH"))


def skipped(rel_path):
    """build/ and the fuzz seeds: a tree-relative path below one of SKIP_PREFIXES."""
    return (os.path.normpath(rel_path).replace(os.sep, "/") + "/").startswith(SKIP_PREFIXES)


def tree_files(paths):
    """The C-family files below the given paths (tree-relative), or the whole tree's, sorted."""
    found = []
    for top_arg in paths or ["."]:
        top = os.path.normpath(os.path.join(ROOT, top_arg))
        if not os.path.exists(top):
            raise Unusable("%s: no such file or directory" % top_arg)
        if os.path.isfile(top):
            found.append(os.path.relpath(top, ROOT))
            continue
        for here, dirs, files in os.walk(top):
            rel_here = os.path.relpath(here, ROOT)
            dirs[:] = [d for d in dirs if d not in SKIP_DIRS and not skipped(os.path.join(rel_here, d) + "/")]
            for name in files:
                if name.endswith(SUFFIXES):
                    found.append(os.path.normpath(os.path.join(rel_here, name)))
    return sorted(set(p for p in found if not skipped(p)))


def formatted(clang_format, path):
    """The file as its .clang-format lays it out, and as it is."""
    full = os.path.join(ROOT, path)
    with open(full, "rb") as f:
        current = f.read()
    run = subprocess.run([clang_format, "--style=file", "--fallback-style=none", full], capture_output=True)
    if run.returncode != 0:
        raise Unusable("%s: clang-format failed: %s" % (path, run.stderr.decode(errors="replace").strip()))
    return run.stdout, current


def main():
    parser = cli.ArgumentParser(description=__doc__.split("\n")[0])
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--check", action="store_true", help="list the files that differ (exit 1 when any do)")
    mode.add_argument("--fix", action="store_true", help="rewrite the files that differ")
    parser.add_argument("--clang-format", help="the clang-format %d binary (default: found on PATH)" % MAJOR)
    parser.add_argument("--skip-missing", action="store_true",
                        help="without clang-format %d, say so and exit 0 (the test's mode)" % MAJOR)
    parser.add_argument("-j", "--jobs", type=int, default=min(8, len(os.sched_getaffinity(0))))
    parser.add_argument("paths", nargs="*", help="files or folders, relative to the tree (default: all)")
    args = parser.parse_args()
    try:
        clang_format = find_clang_format(args.clang_format)
    except Unusable as e:
        if args.skip_missing:
            print("check_format: skipped: %s" % e)
            return 0
        print("check_format: %s" % e, file=sys.stderr)
        return 2
    try:
        files = tree_files(args.paths)
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            results = list(pool.map(lambda p: (p,) + formatted(clang_format, p), files))
    except (Unusable, OSError) as e:
        print("check_format: %s" % e, file=sys.stderr)
        return 2
    differ = [(p, new) for p, new, old in results if new != old]
    for path, new in differ:
        if args.fix:
            with open(os.path.join(ROOT, path), "wb") as f:
                f.write(new)
            print("%s: formatted" % path)
        else:
            print("%s: not formatted (Tools/format/check_format.py --fix %s)" % (path, path))
    if args.check:
        print("check_format: %d of %d files differ from their .clang-format" % (len(differ), len(files)),
              file=sys.stderr)
        return 1 if differ else 0
    return 0


if __name__ == "__main__":
    cli.run(main, "check_format")
