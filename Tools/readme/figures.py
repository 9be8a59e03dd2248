#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The figures and tables README.md and docs/*.md state, measured by the built tools rather than typed. Each
sits between markers, `<!-- figure:NAME -->188,475<!-- /figure -->` (or around whole lines, for a block of
output or a table that logkel-sim prints: its scenario keys, fault points and exit statuses).

    Tools/readme/figures.py                 # rewrite every figure the present builds can give
    Tools/readme/figures.py --check         # compare the deterministic ones (exit 1 when one differs)
    Tools/readme/figures.py --bench         # also the benchmark and fuzz smoke blocks (timings; about a minute)
    Tools/readme/figures.py --mutate        # also the mutation run's outcome (Tools/mutate/mutate.py, minutes)

Groups: `host` needs build/host (logkel-sim: platform time, polls, trace lengths), `ia32` build/ia32
(the image's size and stack report), `tree` nothing built (the mutation list, the DEC's board PCDs).
Platform time and counts are deterministic and checked; host timings (the benchmark) and the EDK II
image's sizes (its read-only data holds the absolute paths of the sources, so they move with the
checkout's path) are rewritten, never checked. A group whose build is missing is left as it is, with a note."""
import glob
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "Tools", "edk2"))
import dec_pcds  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "Tools", "common"))
import cli  # noqa: E402

MARKER = re.compile(r"<!-- figure:([a-z0-9-]+) -->(.*?)<!-- /figure -->", re.S)


class Unusable(Exception):
    pass


class Missing(Unusable):
    """What a figure is measured with is not there (a build, a staged image): the figure is left as it is."""


def run(cmd, ok=(0,), **kw):
    try:
        done = subprocess.run(cmd, capture_output=True, text=True, timeout=3600, **kw)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise Unusable("%s: %s" % (cmd[0], e))
    if done.returncode not in ok:
        raise Unusable("%s exited %d: %s" % (" ".join(cmd), done.returncode,
                                             (done.stderr or done.stdout).strip()[-400:]))
    return done.stdout


class Host:
    """logkel-sim's reports and traces, each run once."""

    def __init__(self, build):
        self.sim = os.path.join(build, "Simulator", "logkel-sim")
        if not os.access(self.sim, os.X_OK):
            raise Missing("no %s (build the host preset)" % self.sim)
        self.bench = os.path.join(build, "Simulator", "Bench", "logkel-bench")
        self._json = {}
        self._traces = {}

    def report(self, scenario):
        if scenario not in self._json:
            self._json[scenario] = json.loads(run([self.sim, "run", scenario, "--json"]))
        return self._json[scenario]

    def trace(self, name, scenario_text=None):
        """Lines and bytes of a run's trace, streamed through a pipe (the 1200-baud one is 340 MB)."""
        if name in self._traces:
            return self._traces[name]
        with tempfile.TemporaryDirectory() as tmp:
            scenario = name
            if scenario_text is not None:
                scenario = os.path.join(tmp, name + ".toml")
                with open(scenario, "w") as f:
                    f.write(scenario_text)
            r, w = os.pipe()
            try:
                proc = subprocess.Popen([self.sim, "run", scenario, "--trace", "/dev/fd/%d" % w], pass_fds=(w,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            except OSError as e:
                raise Unusable("%s: %s" % (self.sim, e))
            finally:
                os.close(w)
            lines = size = 0
            last = b""
            with os.fdopen(r, "rb") as pipe:
                while True:
                    chunk = pipe.read(1 << 20)
                    if not chunk:
                        break
                    lines += chunk.count(b"\n")
                    size += len(chunk)
                    last = (last + chunk)[-200:]
            err = proc.stderr.read().decode(errors="replace")
            if proc.wait() != 0:
                raise Unusable("logkel-sim run %s --trace exited %d: %s" % (name, proc.returncode, err.strip()))
            if b"trace cut here" in last:
                raise Unusable("the trace of %s was cut: its length is not the run's" % name)
        self._traces[name] = (lines, size)
        return self._traces[name]

    def table(self, command):
        """A reference table logkel-sim prints from the tables it reads and returns by, as a Markdown block."""
        return "\n\n" + run([self.sim, command, "--markdown"]) + "\n"

    def vcd_size(self, scenario):
        """Bytes of a run's value change dump."""
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, scenario + ".vcd")
            run([self.sim, "run", scenario, "--vcd", path])
            return os.path.getsize(path)

    def hung_at(self, baud):
        with open(os.path.join(ROOT, "Simulator", "Scenarios", "hung.toml")) as f:
            text = f.read()
        if "[platform]\n" not in text:
            raise Unusable("Simulator/Scenarios/hung.toml has no [platform] table to set uart_baud in")
        return self.trace("hung-%d-baud" % baud, text.replace("[platform]\n", "[platform]\nuart_baud = %d\n" % baud))


class Ia32:
    """The CMake image's size and stack report, and (when staged) the comparison with EDK II's image."""

    def __init__(self, build):
        self.build = build
        self.image = os.path.join(build, "Image", "LogKelEventPei.efi")
        if not os.path.isfile(self.image):
            raise Missing("no %s (build the ia32 preset)" % self.image)
        self.boot_elf = os.path.join(build, "Image", "Boot", "LogKelBoot.elf")
        self._report = None

    def report(self):
        if self._report is None:
            text = run([sys.executable, os.path.join(ROOT, "Tools", "image", "report.py"), "--image", self.image,
                        "--map", self.image[:-4] + ".map", "--objects", self.build])
            self._report = text
        return self._report

    def number(self, pattern):
        m = re.search(pattern, self.report(), re.M)
        if not m:
            raise Unusable("the image report has no line matching %r" % pattern)
        return int(m.group(1))

    def compare_table(self):
        edk2 = os.path.join(self.build, "Image", "Edk2")
        if not os.path.isfile(os.path.join(edk2, "LogKelEventPei.efi")):
            raise Missing("no EDK II image staged in %s (configure ia32 with -DLOGKEL_EDK2_IMAGE=...)" % edk2)
        text = run([sys.executable, os.path.join(ROOT, "Tools", "image", "compare.py"), self.image,
                    os.path.join(edk2, "LogKelEventPei.efi"), "--cmake-map", self.image[:-4] + ".map",
                    "--cmake-objects", self.build, "--edk2-elf", os.path.join(edk2, "LogKelEventPei.debug"),
                    "--edk2-map", os.path.join(edk2, "LogKelEventPei.map")])
        table = text.split("\n\n")[0].rstrip("\n").split("\n")
        return block(table)


def block(lines):
    """Lines as a Markdown code block between block markers."""
    return "\n\n" + "\n".join(("    " + l).rstrip() for l in lines) + "\n\n"


def grouped(n):
    return "{:,}".format(n)


def bench_block(host, ia32):
    for need in (host.bench, ia32.boot_elf):
        if not os.path.isfile(need):
            raise Missing("no %s" % need)
    # The boot program by its path in the tree, which the program prints: no machine's absolute path.
    boot_elf = os.path.relpath(ia32.boot_elf, ROOT)
    # A built image's figures are measured by hand (docs/Performance.md): its path is the machine's.
    text = run([host.bench, "--qemu-repeats", "3", "--seconds", "2", "--boot-elf", boot_elf, "--image", ""], cwd=ROOT)
    return block([l for l in text.rstrip("\n").split("\n")])


def fuzz_block():
    """The fuzz smoke run's line per target: its executions and libFuzzer's own exec/s."""
    out = run(["bash", os.path.join(ROOT, "Fuzz", "run.sh"), "smoke"], cwd=ROOT)
    lines = [l for l in out.split("\n") if l.startswith("fuzz: ")]
    if not lines:
        raise Unusable("Fuzz/run.sh smoke printed no target line")
    return block(lines)


class Mutation:
    """The outcome of a whole mutation run: how many faults a test caught, the build rejected, survived."""

    def __init__(self):
        self._summary = None

    def count(self, what):
        if self._summary is None:
            out = run([sys.executable, os.path.join(ROOT, "Tools", "mutate", "mutate.py")], ok=(0, 1),
                      cwd=ROOT)
            m = re.search(r"^(\d+) faults: (\d+) killed, (\d+) survived, (\d+) rejected by the build", out, re.M)
            if not m:
                raise Unusable("mutate.py printed no summary line")
            self._summary = dict(zip(("faults", "killed", "survived", "rejected"), m.groups()))
        return self._summary[what]


def board_pcds():
    """The table of the package's fixed settings, from the DEC that declares them."""
    try:
        return "\n\n" + dec_pcds.table(dec_pcds.read()) + "\n\n"
    except (OSError, ValueError) as e:
        raise Unusable(str(e))


def mutation_faults():
    with open(os.path.join(ROOT, "Tools", "mutate", "faults.toml")) as f:
        return str(sum(1 for l in f if l.strip() == "[[fault]]"))


# name: (group, checked, how). `how` takes the group's source (None for tree).
FIGURES = {
    "trace-lines": ("host", True, lambda h: grouped(h.trace("hung")[0])),
    "trace-size": ("host", True, lambda h: "%.1f MB" % (h.trace("hung")[1] / 1e6)),
    "vcd-size": ("host", True, lambda h: "%.0f KB" % (h.vcd_size("hung") / 1e3)),
    "trace-lines-1200": ("host", True, lambda h: grouped(h.hung_at(1200)[0])),
    "trace-size-1200": ("host", True, lambda h: "%.0f MB" % (h.hung_at(1200)[1] / 1e6)),
    "scenario-keys": ("host", True, lambda h: h.table("keys")),
    "fault-points": ("host", True, lambda h: h.table("faults")),
    "exit-codes": ("host", True, lambda h: h.table("exit-codes")),
    "hung-polls": ("host", True, lambda h: str(h.report("hung")["sends"][0]["polls"])),
    # Each poll's delay is two polling loops: the calibration against the PM timer, then the wait on the TSC.
    "hung-loops": ("host", True, lambda h: grouped(2 * h.report("hung")["sends"][0]["polls"])),
    "healthy-polls": ("host", True, lambda h: str(h.report("healthy")["sends"][0]["polls"])),
    "healthy-send-ms": ("host", True, lambda h: "%.2f" % (h.report("healthy")["sends"][0]["platform_ns"] / 1e6)),
    "hung-platform-s": ("host", True, lambda h: "%.3f" % (h.report("hung")["platform_time_ns"] / 1e9)),
    "image-code-rodata": ("ia32", True, lambda i: grouped(i.number(r"^size: code .* together (\d+) bytes"))),
    "image-file": ("ia32", True, lambda i: grouped(i.number(r"^size: file (\d+) bytes"))),
    "image-ffs": ("ia32", True, lambda i: grouped(i.number(r"^size: file .*FFS file (\d+) bytes"))),
    "stack-entry": ("ia32", True, lambda i: grouped(i.number(r"^stack: deepest chain from _ModuleEntryPoint: (\d+)"))),
    "stack-cricsend": ("ia32", True, lambda i: grouped(i.number(r"^stack: deepest chain from CricSend: (\d+)"))),
    "stack-timeout": ("ia32", True, lambda i: grouped(i.number(r"^stack: timeout path from CricSend.*: (\d+) bytes"))),
    "image-compare": ("ia32", False, lambda i: i.compare_table()),
    "mutation-faults": ("tree", True, lambda _: mutation_faults()),
    "board-pcds": ("tree", True, lambda _: board_pcds()),
    "mutation-killed": ("mutate", False, lambda m: m.count("killed")),
    "mutation-rejected": ("mutate", False, lambda m: m.count("rejected")),
    "mutation-survived": ("mutate", False, lambda m: m.count("survived")),
    "bench": ("bench", False, None),
    "fuzz-smoke": ("fuzz", False, lambda _: fuzz_block()),
}


def shown(path):
    """A document's path as the tree names it, or as given when it lies elsewhere."""
    rel = os.path.relpath(path, ROOT)
    return path if rel.startswith("..") else rel


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def main():
    parser = cli.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare the deterministic figures with the documents instead of rewriting them")
    parser.add_argument("--bench", action="store_true", help="also rerun the benchmark (never checked)")
    parser.add_argument("--mutate", action="store_true", help="also rerun the mutation list (never checked)")
    parser.add_argument("--only", nargs="+", choices=("host", "ia32", "tree"),
                        help="these groups only (the tests: host and tree in the host build, ia32 in the ia32 one)")
    parser.add_argument("--host-build", default=os.path.join(ROOT, "build", "host"))
    parser.add_argument("--ia32-build", default=os.path.join(ROOT, "build", "ia32"))
    parser.add_argument("--doc", "--readme", dest="docs", action="append",
                        help="a document to read (repeatable; default README.md and docs/*.md)")
    args = parser.parse_args()

    paths = args.docs or [os.path.join(ROOT, "README.md")] + sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))
    texts = {}
    for path in paths:
        texts[path] = cli.read_text(path)
    marks = [(path, m) for path, text in texts.items() for m in MARKER.finditer(text)]
    for path, m in marks:
        if m.group(1) not in FIGURES:
            print("figures: %s:%d: unknown figure %r (known: %s)" % (path, line_of(texts[path], m.start()),
                  m.group(1), ", ".join(sorted(FIGURES))), file=sys.stderr)
            return 2
    groups = set(args.only or ("host", "ia32", "tree"))
    if args.bench and not args.check:
        groups |= {"bench", "fuzz", "host", "ia32"}
    if args.mutate and not args.check:
        groups.add("mutate")

    sources = {"tree": None, "fuzz": None, "mutate": Mutation()}
    for group, make, build in (("host", Host, args.host_build), ("ia32", Ia32, args.ia32_build)):
        if group in groups:
            try:
                sources[group] = make(os.path.abspath(build))
            except Missing as e:
                print("figures: %s figures left as they are: %s" % (group, e), file=sys.stderr)

    values = {}
    for name, (group, checked, how) in FIGURES.items():
        if group not in groups or (args.check and not checked):
            continue
        if group == "bench":
            if "host" not in sources or "ia32" not in sources:
                continue
            how = lambda _: bench_block(sources["host"], sources["ia32"])
        elif group not in sources:
            continue
        try:
            values[name] = how(sources.get(group))
        except Missing as e:
            print("figures: %s left as it is: %s" % (name, e), file=sys.stderr)
        except (Unusable, KeyError, IndexError, ValueError) as e:
            print("figures: %s: %s" % (name, e), file=sys.stderr)
            return 2

    if args.check:
        wrong = 0
        for path, m in marks:
            name, stated = m.group(1), m.group(2)
            if name in values and stated != values[name]:
                wrong += 1
                print("%s:%d: figure %s: the text says %r, the build gives %r (Tools/readme/figures.py rewrites "
                      "it)" % (shown(path), line_of(texts[path], m.start()), name, stated.strip(),
                               values[name].strip()))
        missing = sorted(set(values) - {m.group(1) for _, m in marks})
        for name in missing:
            print("figure %s has no marker in %s" % (name, ", ".join(shown(p) for p in paths)))
        checked = sum(1 for _, m in marks if m.group(1) in values)
        print("figures: %d of %d stated figures checked, %d differ" % (checked, len(marks), wrong), file=sys.stderr)
        return 1 if wrong or missing else 0

    changed = 0
    for path, text in texts.items():
        new = MARKER.sub(lambda m: "<!-- figure:%s -->%s<!-- /figure -->" % (m.group(1), values.get(m.group(1),
                                                                                                    m.group(2))), text)
        if new != text:
            with open(path, "w") as f:
                f.write(new)
        changed += sum(1 for m in MARKER.finditer(text) if m.group(1) in values and values[m.group(1)] != m.group(2))
    print("figures: %d figures measured, %d rewritten" % (len(values), changed), file=sys.stderr)
    return 0


if __name__ == "__main__":
    cli.run(main, "figures")
