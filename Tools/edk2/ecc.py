#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""EDK II's ECC on the package, as EDK II's CI runs it on one package: the tree's own config.ini and
exception list, on a copy (ECC may correct what it checks), its findings less the cross-package ones that a
scan of one package always reports falsely. `ecc.py [--package DIR]` lists the findings (exit 1 when there
are any); exit 2 with one line when ECC cannot run here (no EDK II tree, no fitting antlr4 runtime).

ECC parses .c and .h files only: the package's .cpp sources get the path name rule and nothing else. Its C
parser is generated for one antlr4 runtime; the ATN format changed in 4.10, so a parser generated before it
(EDK II 2022.11's, 4.7.1) needs a runtime before it (Debian's python3-antlr4, 4.9), one generated after it
a runtime after it."""
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import workspace  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# What EDK II's CI ignores when it scans one package: library instance, class and PCD checks that look
# for the other packages' definitions, which such a scan does not hold.
PARTIAL_SCAN_FALSE = {str(code) for code in list(range(10000, 10014)) + [10015, 10016, 10017, 10022]}
# Include guards: 2022.11's ECC requires #ifndef guards (6001-6003), later trees' want #pragma once (6006).
# The headers keep the form of the EDK II the package builds against.
LATER_TREES_GUARD_RULE = "6006"
# The package's own exceptions, as a package's CI settings list them: (error code, keyword).
EXCEPTIONS = [
    # The firmware layout for clang-format; a dot file, as EDK II's own tree keeps them.
    ("8004", ".clang-format"),
]
INTERPRETERS = (sys.executable, "/usr/bin/python3")
# Run in the chosen interpreter: antlr4 before 4.8 took getText an interval, which the 4.7.1 parser passes.
RUNNER = """
import runpy, sys
from antlr4.BufferedTokenStream import BufferedTokenStream
_text = BufferedTokenStream.getText
def getText(self, start=None, stop=None):
    if isinstance(start, tuple) and stop is None:
        start, stop = start
    return _text(self, start, stop)
BufferedTokenStream.getText = getText
sys.argv[0] = "Ecc"
runpy.run_module("Ecc.EccMain", run_name="__main__")
"""


class Unusable(Exception):
    """ECC cannot run here: no EDK II tree, no fitting antlr4 runtime."""


class Failed(Exception):
    """ECC ran and stopped without a report (a file it cannot parse, among others)."""


def version(text):
    return tuple(int(p) for p in text.split("."))


def parser_version(ecc_dir):
    with open(os.path.join(ecc_dir, "CParser4", "CParser.py")) as f:
        m = re.search(r"ANTLR (\d+(?:\.\d+)+)", f.readline())
    if not m:
        raise Unusable("%s/CParser4 names no antlr version" % ecc_dir)
    return version(m.group(1))


def runtime_version(python):
    run = subprocess.run([python, "-c", "import importlib.metadata as m; print(m.version('antlr4-python3-runtime'))"],
                         capture_output=True, text=True)
    return version(run.stdout.strip()) if run.returncode == 0 and run.stdout.strip() else None


def interpreter(ecc_dir):
    """A Python whose antlr4 runtime reads the ATN format of the tree's generated C parser."""
    wanted = parser_version(ecc_dir) >= (4, 10)
    seen = []
    for python in dict.fromkeys(INTERPRETERS):
        if not python or not os.path.isfile(python):
            continue
        found = runtime_version(python)
        seen.append("%s: %s" % (python, ".".join(map(str, found)) if found else "none"))
        if found and (found >= (4, 10)) == wanted:
            return python
    raise Unusable("no antlr4 runtime %s 4.10 for ECC's parser %s (%s); scripts/setup.sh installs python3-antlr4" %
                   ("from" if wanted else "before", ".".join(map(str, parser_version(ecc_dir))), "; ".join(seen)))


def exception_file(ecc_dir, dest):
    with open(os.path.join(ecc_dir, "exception.xml")) as f:
        text = f.read()
    extra = "".join("  <Exception>\n    <KeyWord>%s</KeyWord>\n    <ErrorID>%s</ErrorID>\n  </Exception>\n" % (k, c)
                    for c, k in EXCEPTIONS)
    with open(dest, "w") as f:
        f.write(text.replace("</ExceptionList>", extra + "</ExceptionList>"))


def findings(package=None, edk2=None):
    """ECC's findings on the package folder: (code, message, path in the package, line, detail) rows."""
    package = os.path.abspath(package or os.path.join(ROOT, "LogKelPkg"))
    edk2 = edk2 or workspace.load()
    tools = os.path.join(edk2.src, "BaseTools", "Source", "Python")
    ecc_dir = os.path.join(tools, "Ecc")
    if not os.path.isfile(os.path.join(ecc_dir, "EccMain.py")):
        raise Unusable("no ECC in %s (scripts/edk2-setup.sh)" % edk2.src)
    python = interpreter(ecc_dir)
    with tempfile.TemporaryDirectory(prefix="logkel-ecc-") as tmp:
        name = os.path.basename(package)
        shutil.copytree(package, os.path.join(tmp, name))
        exception_file(ecc_dir, os.path.join(tmp, "exception.xml"))
        report = os.path.join(tmp, "report.csv")
        env = dict(os.environ, WORKSPACE=tmp, PACKAGES_PATH=os.pathsep.join([tmp, edk2.src]),
                   EDK_TOOLS_PATH=os.path.join(edk2.src, "BaseTools"), PYTHONPATH=tools, PYTHONDONTWRITEBYTECODE="1")
        cmd = [python, "-c", RUNNER, "-c", os.path.join(ecc_dir, "config.ini"), "-e", os.path.join(tmp, "exception.xml"),
               "-t", os.path.join(tmp, name), "-r", report]
        run = subprocess.run(cmd, cwd=tmp, env=env, capture_output=True, text=True)
        if run.returncode != 0 or not os.path.isfile(report):
            raise Failed("ECC failed (%d): %s" % (run.returncode, (run.stderr or run.stdout).strip()[-1500:]))
        with open(report, newline="") as f:
            rows = list(csv.reader(f))[1:]
    prefix = os.path.join(tmp, name) + os.sep
    out = []
    for row in rows:
        if len(row) < 6 or row[1] in PARTIAL_SCAN_FALSE or row[1] == LATER_TREES_GUARD_RULE:
            continue
        path = os.path.normpath(row[3].lstrip("/").replace("\\", "/"))
        path = os.path.relpath("/" + path, prefix) if ("/" + path).startswith(prefix) else row[3]
        out.append((row[1], row[2], path, row[4], row[5]))
    return out


def main():
    args = sys.argv[1:]
    package = None
    if args[:1] == ["--package"] and len(args) == 2:
        package = args[1]
    elif args:
        print("usage: ecc.py [--package DIR]", file=sys.stderr)
        return 2
    try:
        rows = findings(package)
    except (Unusable, Failed) as e:
        print("ecc: %s" % e, file=sys.stderr)
        return 2
    for code, message, path, line, detail in rows:
        print("%s(%s): [%s] %s %s" % (path, line, code, message, detail))
    print("ecc: %d findings" % len(rows), file=sys.stderr)
    return 1 if rows else 0


if __name__ == "__main__":
    sys.exit(main())
