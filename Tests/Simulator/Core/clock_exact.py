#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Runs every built-in scenario with the default clock and with `--clock step` (every primitive at its base
cost, nothing skipped) and requires the same platform: the JSON reports equal, and the traces equal line by
line, platform times included, once the rounds each skip line of the default trace names are taken out of
the step trace (and checked to be those rounds' accesses). The step traces are streamed, never stored. The
default clock runs once more without a trace, where nobody sees the accesses and a delay's loops are
planned a round earlier: its report must be the step report too.

    clock_exact.py LOGKEL_SIM [SCENARIO ...]

Exit 0 when every scenario agrees, 1 with the first difference of each that does not."""
import concurrent.futures
import json
import os
import re
import subprocess
import sys

SKIP = re.compile(r"^\s*\d+\.\d{3} us  skip  (\d+) rounds of (.*)$")
# The NVRAM window sits where each process mapped its store: its addresses are compared as offsets.
BAR_READ = re.compile(r"out 0x0CF8/4 <- 0x80010224 .*\n.*in  0x0CFC/4 -> 0x([0-9A-F]{8})")
HEX = re.compile(r"0x([0-9A-F]{8})")
SIZE_NVRAM = 0xC0000
# A traced primitive of a round as the skip line names it, and the start of its line in the trace.
TRACED = re.compile(r"^(in|out) (0x[0-9A-F]{4}/\d)$|^(rd|wr) ((?:0x[0-9A-F]{8}|NV\+0x[0-9A-F]{5})/\d)$")


def line_start(item):
    m = TRACED.match(item)
    if not m:
        return None
    if m.group(1):
        return f"io    {m.group(1):<3} {m.group(2)} "
    return f"mmio  {m.group(3):<3} {m.group(4)} "


def text(line):
    """A trace line without its time stamp."""
    return line.split(" us  ", 1)[-1]


class Window:
    """Rewrites the window's addresses once the trace has shown its base."""

    def __init__(self):
        self.base = None
        self.previous = ""

    def __call__(self, line):
        if self.base is None:
            m = BAR_READ.search(self.previous + "\n" + line)
            if m:
                self.base = int(m.group(1), 16)
            self.previous = line
        if self.base is None:
            return line
        return HEX.sub(lambda h: f"NV+0x{int(h.group(1), 16) - self.base:05X}"
                       if self.base <= int(h.group(1), 16) < self.base + SIZE_NVRAM else h.group(0), line)


def run(sim, name, step):
    """The JSON report and, as an iterator of lines, the trace (through a pipe)."""
    read_end, write_end = os.pipe()
    args = [sim, "run", name, "--json", "--trace", f"/dev/fd/{write_end}"] + (["--clock", "step"] if step else [])
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, pass_fds=(write_end,))
    os.close(write_end)
    return proc, os.fdopen(read_end, "r")


def compare(sim, name):
    fast, fast_trace = run(sim, name, False)
    fast_window, step_window = Window(), Window()
    fast_lines = [fast_window(line) for line in fast_trace.read().splitlines()]
    fast_report = fast.communicate()[0]
    step, step_trace = run(sim, name, True)
    problem = None
    skips = 0
    position = 0  # lines of the step trace read
    try:
        for number, line in enumerate(fast_lines, 1):
            m = SKIP.match(line)
            if m:
                skips += 1
                starts = [s for s in map(line_start, m.group(2).split(", ")) if s is not None]
                for _ in range(int(m.group(1))):
                    for start in starts:
                        dropped = step_window(step_trace.readline().rstrip("\n"))
                        position += 1
                        if not text(dropped).startswith(start):
                            raise ValueError(f"line {number} skips {m.group(2)!r}, but stepping has there: {dropped!r}")
                continue
            stepped = step_window(step_trace.readline().rstrip("\n"))
            position += 1
            if stepped != line:
                raise ValueError(f"trace line {number} (step line {position}):\n    default: {line}\n    step:    {stepped}")
        rest = step_trace.readline()
        if rest:
            raise ValueError(f"the step trace goes on after the default one ends: {rest.strip()!r}")
    except ValueError as e:
        problem = str(e)
    finally:
        for _ in step_trace:  # drain, so the run can end
            pass
        step_report = step.communicate()[0]
    for label, report in (("default", fast_report), ("untraced", untraced_report(sim, name))):
        if problem is None and json.loads(report) != json.loads(step_report):
            a, b = json.loads(report), json.loads(step_report)
            keys = [k for k in sorted(set(a) | set(b)) if a.get(k) != b.get(k)]
            problem = f"{label} and step reports differ in {keys}: {str(a.get(keys[0]))[:200]} != {str(b.get(keys[0]))[:200]}"
    return name, problem, skips, position


def untraced_report(sim, name):
    return subprocess.run([sim, "run", name, "--json"], stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def main():
    sim = sys.argv[1]
    names = sys.argv[2:] or [s["name"] for s in json.loads(subprocess.check_output([sim, "list", "--json"]))]
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=int(os.environ.get("CLOCK_EXACT_JOBS", "2"))) as pool:
        for name, problem, skips, lines in pool.map(lambda n: compare(sim, n), names):
            if problem:
                failed += 1
                print(f"{name}: {problem}")
            else:
                print(f"{name}: same as stepping ({lines} step trace lines, {skips} skip lines)")
    print(f"{len(names) - failed} of {len(names)} scenarios keep the step clock's times")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
