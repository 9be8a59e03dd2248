#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Mutation run over the module's sources: applies each fault of a fault list (a textual replacement that
must match exactly once) to a private copy of the tree, rebuilds the host preset there, runs the host suite
and tells which faults no test caught. The checkout itself is never written.

    Tools/mutate/mutate.py                      # every fault of Tools/mutate/faults.toml
    Tools/mutate/mutate.py --only NAME [NAME..] # some of them
    Tools/mutate/mutate.py --list | --check     # list them / check that each still matches once

The copy (build/mutate/tree), its build (build/mutate/build-host) and one build and ctest log per fault
(build/mutate/logs) are kept between runs, so a second run rebuilds only what changed. Edit the fault list
when a source changes so that a `find` no longer matches: --check names those faults.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time
import tomllib

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "Tools" / "common"))
import cli  # noqa: E402

DEFAULT_FAULTS = pathlib.Path(__file__).resolve().parent / "faults.toml"
# Only module code is mutated; the tests, the simulator and the tools are what judges it.
MUTABLE = ("LogKelPkg/Universal/", "LogKelPkg/Library/", "Platform/Library/")


class Fault:
    def __init__(self, entry, index):
        if not isinstance(entry, dict):
            raise cli.Refused("fault %d: not a table ([[fault]])" % (index + 1))
        for key in ("name", "file", "find", "replace"):
            if not isinstance(entry.get(key), str):
                raise cli.Refused("fault %d: `%s` missing or not a string" % (index + 1, key))
        self.name, self.file, self.find, self.replace = entry["name"], entry["file"], entry["find"], entry["replace"]
        if not self.file.startswith(MUTABLE) or ".." in pathlib.PurePosixPath(self.file).parts:
            raise cli.Refused("fault %s: %s is not module code (%s)" % (self.name, self.file, ", ".join(MUTABLE)))
        if self.find == self.replace or not self.find:
            raise cli.Refused("fault %s: an empty `find`, or replacing a text by itself" % self.name)

    def problem(self, tree):
        """Why the fault cannot be applied to tree, or None."""
        path = tree / self.file
        if not path.is_file():
            return "no file %s" % self.file
        n = source_text(path)[0].count(self.find)
        return None if n == 1 else "`find` occurs %d times in %s" % (n, self.file)


def source_text(path):
    """A source's text with LF line endings (the fault list's), and whether the file has CRLF (the package's)."""
    text = cli.read_bytes(path).decode("utf-8")
    return text.replace("\r\n", "\n"), "\r\n" in text


def load_faults(path):
    try:
        data = tomllib.loads(cli.read_text(path))
    except tomllib.TOMLDecodeError as e:
        raise cli.Refused(path, "not a TOML fault list: %s" % e)
    entries = data.get("fault", [])
    if not isinstance(entries, list):
        raise cli.Refused(path, "`fault` is not a list of tables ([[fault]])")
    try:
        faults = [Fault(e, i) for i, e in enumerate(entries)]
    except cli.Refused as e:
        raise cli.Refused(path, e)
    names = [f.name for f in faults]
    dup = sorted({n for n in names if names.count(n) > 1})
    if dup:
        raise cli.Refused(path, "duplicate fault names: " + ", ".join(dup))
    return faults


def tree_files():
    """The checkout's files as they are now (tracked and untracked, not ignored), relative paths."""
    out = subprocess.run(["git", "-C", str(ROOT), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                         check=True, capture_output=True).stdout
    return sorted({p for p in out.decode().split("\0") if p and (ROOT / p).is_file()})


def sync_tree(copy):
    """Makes copy hold the checkout's current files. A file is rewritten only when its bytes differ, with
    a fresh time stamp, so the copy's build redoes exactly what changed (a restored mutant included)."""
    wanted = tree_files()
    wanted_set = set(wanted)
    copy.mkdir(parents=True, exist_ok=True)
    changed = 0
    for rel in wanted:
        src, dst = ROOT / rel, copy / rel
        data = src.read_bytes()
        if dst.is_file() and dst.read_bytes() == data:
            continue
        dst.parent.mkdir(parents=True, exist_ok=True)
        dst.write_bytes(data)
        shutil.copymode(src, dst)
        changed += 1
    for path in sorted(copy.rglob("*"), reverse=True):
        rel = path.relative_to(copy).as_posix()
        if path.is_file() and rel not in wanted_set:
            path.unlink()
        elif path.is_dir() and not any(path.iterdir()):
            path.rmdir()
    return changed


def run(cmd, cwd, log, timeout=None):
    """Runs cmd with its output into log; returns (returncode, output)."""
    with open(log, "w") as out:
        try:
            rc = subprocess.run(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            rc = "timeout"
    return rc, pathlib.Path(log).read_text(errors="replace")


def failed_tests(output):
    """The failed tests ctest names in its closing list, or else in its progress lines."""
    _, found, tail = output.partition("The following tests FAILED:")
    if found:
        return re.findall(r"^\s*\d+ - (\S+)", tail, re.M)
    return re.findall(r"Test\s+#\d+: (\S+) \.+\*+\s*(?:Failed|Exception|Timeout)", output)


class Runner:
    def __init__(self, args):
        self.work = pathlib.Path(args.work).resolve()
        self.copy = self.work / "tree"
        self.build = self.work / "build-host"
        self.logs = self.work / "logs"
        self.jobs = str(args.jobs)
        self.ctest_extra = (["-LE", args.exclude_label] if args.exclude_label else []) + (
            ["-E", args.exclude_tests] if args.exclude_tests else [])
        self.test_timeout = str(args.test_timeout)

    def configure(self):
        self.logs.mkdir(parents=True, exist_ok=True)
        return run(["cmake", "--preset", "host", "-B", str(self.build)], self.copy, self.logs / "configure.log")

    def build_and_test(self, tag):
        rc, out = run(["cmake", "--build", str(self.build), "-j", self.jobs], self.copy, self.logs / (tag + ".build.log"))
        if rc != 0:
            return "no-build", [], out
        rc, out = run(["ctest", "--test-dir", str(self.build), "-j", self.jobs, "--timeout", self.test_timeout,
                       "--stop-on-failure", "--output-on-failure"] + self.ctest_extra,
                      self.copy, self.logs / (tag + ".ctest.log"), timeout=1800)
        return ("passed" if rc == 0 else "failed"), failed_tests(out), out


def parse_args():
    ap = cli.ArgumentParser(description=__doc__, formatter_class=cli.argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--faults", default=str(DEFAULT_FAULTS), help="the fault list (TOML)")
    ap.add_argument("--only", nargs="+", metavar="NAME", help="run only these faults")
    ap.add_argument("--list", action="store_true", help="list the faults and exit")
    ap.add_argument("--check", action="store_true", help="check that every fault matches the sources once, and exit")
    ap.add_argument("--work", default=str(ROOT / "build" / "mutate"),
                    help="where the copy of the tree, its build and the logs live (default build/mutate)")
    ap.add_argument("-j", "--jobs", type=int, default=len(os.sched_getaffinity(0)),
                    help="build and test parallelism (default: the processors this process may use)")
    ap.add_argument("--exclude-label", default="edk2|package",
                    help="ctest labels left out, a regular expression (default edk2|package: EDK II's tree, the "
                         "conventions and the documents' figures, which check no behaviour); '' for none")
    ap.add_argument("--exclude-tests", metavar="REGEX",
                    help="tests left out (ctest -E), e.g. one that fails in the checkout for another reason")
    ap.add_argument("--test-timeout", type=int, default=120, help="seconds per test (default 120)")
    return ap.parse_args()


def check_faults(faults):
    """--check: every fault matches its file once."""
    bad = [(f, f.problem(ROOT)) for f in faults]
    bad = [(f, p) for f, p in bad if p]
    for f, p in bad:
        print("%s: %s" % (f.name, p))
    print("%d faults, %d do not apply" % (len(faults), len(bad)))
    return 1 if bad else 0


def prepare(runner, start):
    """The copy of the tree, configured, built and passing its suite; False when it is not."""
    print("copying the tree to %s ..." % runner.copy, flush=True)
    changed = sync_tree(runner.copy)
    print("  %d files updated" % changed, flush=True)
    rc, out = runner.configure()
    if rc != 0:
        print(out[-3000:])
        print("configure failed (log: %s)" % (runner.logs / "configure.log"))
        return False
    print("baseline: build and host suite ...", flush=True)
    status, failed, out = runner.build_and_test("baseline")
    if status != "passed":
        print(out[-3000:])
        print("baseline %s%s: fix the tree first" % (status, (" (" + ", ".join(failed) + ")") if failed else ""))
        return False
    print("  passed in %.0f s" % (time.monotonic() - start), flush=True)
    return True


def try_fault(runner, fault):
    """Applies one fault to the copy, builds and tests, and puts the file back: (verdict, detail)."""
    problem = fault.problem(runner.copy)
    if problem:
        return "not-applied", problem
    path = runner.copy / fault.file
    original = path.read_bytes()
    try:
        text, crlf = source_text(path)
        text = text.replace(fault.find, fault.replace)
        path.write_bytes((text.replace("\n", "\r\n") if crlf else text).encode("utf-8"))
        status, failed, _ = runner.build_and_test(fault.name)
    finally:
        path.write_bytes(original)  # a fresh time stamp: the next build compiles it back
    if status == "failed":
        return "killed", ", ".join(failed[:3]) + (" ..." if len(failed) > 3 else "")
    if status == "no-build":
        return "no-build", "the build rejected it (log: logs/%s.build.log)" % fault.name
    return "SURVIVED", ""


def summarize(results, start):
    survivors = [f for f, v, _ in results if v == "SURVIVED"]
    counts = {v: sum(1 for _, x, _ in results if x == v) for v in ("killed", "SURVIVED", "no-build", "not-applied")}
    print("\n%d faults: %d killed, %d survived, %d rejected by the build, %d not applied (%.0f s)" % (
        len(results), counts["killed"], counts["SURVIVED"], counts["no-build"], counts["not-applied"],
        time.monotonic() - start))
    if survivors:
        print("survived (no test saw them):")
        for f in survivors:
            print("  %s  (%s)" % (f.name, f.file))


def main():
    args = parse_args()
    faults = load_faults(args.faults)
    if args.only:
        unknown = sorted(set(args.only) - {f.name for f in faults})
        if unknown:
            cli.fail("unknown faults: " + ", ".join(unknown))
        faults = [f for f in faults if f.name in args.only]
    if args.list:
        for f in faults:
            print("%-45s %s" % (f.name, f.file))
        return 0
    if args.check:
        return check_faults(faults)

    # SIGTERM and Ctrl-C unwind through try_fault's finally (cli.run), so the copy's file is put back.
    runner = Runner(args)
    start = time.monotonic()
    if not prepare(runner, start):
        return 1
    results = []
    try:
        for i, fault in enumerate(faults, 1):
            t0 = time.monotonic()
            verdict, detail = try_fault(runner, fault)
            results.append((fault, verdict, detail))
            if verdict == "not-applied":
                print("[%2d/%d] %-45s NOT APPLIED: %s" % (i, len(faults), fault.name, detail), flush=True)
            else:
                print("[%2d/%d] %-45s %-9s %5.0f s  %s" % (i, len(faults), fault.name, verdict.upper(),
                                                           time.monotonic() - t0, detail), flush=True)
    except cli.Interrupted:
        print("\ninterrupted; the copy's sources are restored (the checkout was never touched)")
        raise
    summarize(results, start)
    return 0


if __name__ == "__main__":
    cli.run(main, "mutate")
