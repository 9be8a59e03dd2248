#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""logkel-sim's files and report as a user's shell sees them: an output that would destroy an input or
another output is refused before anything is written, a write that fails is status 2 with one line, an
interrupted run leaves no partial file and no temporary one, and memory that runs out is status 3."""
import os
import shutil
import shlex
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SIM = os.environ.get("LOGKEL_SIM", "")
FONT = "/usr/share/consolefonts/Uni2-VGA16.psf.gz"
# Under AddressSanitizer the address space cannot be limited; the memory cases are skipped there.
SANITIZED = os.environ.get("LOGKEL_SANITIZED", "") == "1"


def run(args, folder, stdout=subprocess.PIPE, shell_prefix=None, timeout=120):
    if shell_prefix is not None:
        command = shell_prefix + " exec " + " ".join(shlex.quote(a) for a in [SIM] + args)
        return subprocess.run(["sh", "-c", command], cwd=folder, stdout=stdout, stderr=subprocess.PIPE, text=True,
                              timeout=timeout)
    return subprocess.run([SIM] + args, cwd=folder, stdout=stdout, stderr=subprocess.PIPE, text=True,
                          timeout=timeout)


def leftovers(folder):
    """Temporary files an output left beside its final name."""
    return [name for name in os.listdir(folder) if name.startswith(".") and "." in name[1:]]


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="logkel-outputs-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.scenario = self.path("s.toml")
        with open(self.scenario, "w") as f:
            f.write('description = "mine"\n[[send]]\ndata = "x"\n')

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


class OutputsNeverDestroyInputs(Folder):
    def test_an_output_that_names_an_input_or_another_output_is_refused(self):
        os.symlink("s.toml", self.path("link.toml"))
        os.link(self.scenario, self.path("hard.toml"))
        shutil.copy(FONT, self.path("f.psf.gz"))
        cases = [
            (["run", "s.toml", "--trace", "s.toml"], "trace: s.toml: is the scenario file s.toml"),
            (["run", "s.toml", "--trace", "link.toml"], "trace: link.toml: is the scenario file s.toml"),
            (["run", "s.toml", "--vcd", "hard.toml"], "vcd: hard.toml: is the scenario file s.toml"),
            (["run", "./s.toml", "--screenshot", "s.toml"], "screenshot: s.toml: is the scenario file ./s.toml"),
            (["run", "hung", "--trace", "x", "--screenshot", "./x"], "screenshot: ./x: is the --trace file x"),
            (["run", "hung", "--trace", "x", "--vcd", "x"], "vcd: x: is the --trace file x"),
            (["run", "hung", "--screenshot", "f.psf.gz", "--font", "f.psf.gz"],
             "screenshot: f.psf.gz: is the --font file f.psf.gz"),
        ]
        before = {name: self.read(name) for name in ("s.toml", "f.psf.gz")}
        for args, message in cases:
            with self.subTest(args=args):
                r = run(args, self.folder)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stderr, f"logkel-sim: {message}; writing it would destroy it\n")
                self.assertEqual(r.stdout, "", "nothing ran")
                self.assertEqual({name: self.read(name) for name in before}, before)
                self.assertFalse(os.path.exists(self.path("x")))
                self.assertEqual(leftovers(self.folder), [])

    def test_the_report_file_is_not_an_output_too(self):
        with open(self.path("out"), "w") as out:
            r = run(["run", "hung", "--trace", "out"], self.folder, stdout=out)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr, "logkel-sim: trace: out: is the report (stdout); writing it would destroy it\n")

    def test_what_was_there_stays_until_the_new_file_is_complete(self):
        for args in (["--image", "missing.efi"], ["--screenshot", "no-such-folder/x.png"]):
            with self.subTest(args=args):
                self.write("old.trace", "the old trace\n")
                r = run(["run", "hung", "--trace", "old.trace"] + args, self.folder)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(self.read("old.trace"), b"the old trace\n")
                self.assertEqual(leftovers(self.folder), [])
        # A symlinked output replaces its target and keeps the link.
        os.symlink("old.trace", self.path("via-link.trace"))
        r = run(["run", "healthy", "--trace", "via-link.trace"], self.folder)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.islink(self.path("via-link.trace")))
        self.assertIn(b" us  ", self.read("old.trace"))


class FailuresAreNeverSuccess(Folder):
    def test_asked_for_and_not_done_is_status_two(self):
        cases = [
            (["run", "hung", "--trace", ""], "--trace: an empty file name"),
            (["run", "hung", "--screenshot", ""], "--screenshot: an empty file name"),
            (["hung", "--vcd", ""], "--vcd: an empty file name"),
            (["run", "hung", "--font", FONT], "--font: used only with --screenshot"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run(args, self.folder)
                self.assertEqual((r.returncode, r.stderr, r.stdout), (2, f"logkel-sim: {message}\n", ""))

    def test_a_write_that_fails_is_status_two_with_one_line(self):
        full = "cannot write: No space left on device"
        cases = [  # options, where stdout goes, the one line on stderr
            ("--trace /dev/full", ">/dev/null", f"trace: /dev/full: {full}"),
            ("--vcd /dev/full", ">/dev/null", f"vcd: /dev/full: {full}"),
            ("--screenshot /dev/full", ">/dev/null", f"screenshot: /dev/full: {full}"),
            ("", ">/dev/full", "stdout: cannot write the report: No space left on device"),
            ("--json", ">/dev/full", "stdout: cannot write the report: No space left on device"),
            ("", ">&-", "stdout: cannot write the report: Bad file descriptor"),
            ("--trace t.trace", ">&-", "stdout: cannot write the report: Bad file descriptor"),
        ]
        for options, stdout, message in cases:
            with self.subTest(options=options, stdout=stdout):
                r = subprocess.run(["sh", "-c", f"exec '{SIM}' run hung {options} 2>&1 {stdout}"], cwd=self.folder,
                                   stdout=subprocess.PIPE, text=True, timeout=120)
                self.assertEqual(r.returncode, 2, r.stdout)
                self.assertEqual(r.stdout, f"logkel-sim: {message}\n")
        # The closed stdout's number went to no file of the run: the trace holds the trace only.
        trace = self.read("t.trace")
        self.assertTrue(trace.startswith(b"  "), trace[:80])
        self.assertNotIn(b"Screen (80 x 25", trace)


class InterruptedRunsLeaveNothingHalfWritten(Folder):
    def test_each_signal_removes_the_temporary_files_and_gives_128_plus_it(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
            with self.subTest(signal=sig.name):
                self.write("hung.trace", "the old trace\n")
                process = subprocess.Popen([SIM, "run", "hung", "--trace", "hung.trace", "--screenshot", "hung.png",
                                            "--vcd", "hung.vcd"], cwd=self.folder, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE, text=True)
                deadline = time.monotonic() + 60
                while not any(name.startswith(".hung.trace.") for name in os.listdir(self.folder)):
                    self.assertLess(time.monotonic(), deadline, "no temporary trace appeared")
                    self.assertIsNone(process.poll(), "the run ended before the signal")
                    time.sleep(0.005)
                process.send_signal(sig)
                _, err = process.communicate(timeout=60)
                self.assertEqual(process.returncode, 128 + sig, err)
                self.assertEqual(err, f"logkel-sim: stopped by {sig.name}; the unfinished output files were removed\n")
                self.assertEqual(self.read("hung.trace"), b"the old trace\n")
                self.assertFalse(os.path.exists(self.path("hung.png")))
                self.assertFalse(os.path.exists(self.path("hung.vcd")))
                self.assertEqual(leftovers(self.folder), [])


@unittest.skipIf(SANITIZED, "AddressSanitizer reserves more address space than a limit leaves")
class MemoryIsBoundedAndItsEndIsStatusThree(Folder):
    def test_any_address_space_limit_ends_in_success_or_status_three(self):
        # From the least address space the program starts in, each step fails a later allocation: new,
        # the NVRAM store's mapping, libpng's buffers.
        def limited(limit_kb, args):
            return run(args, self.folder, shell_prefix=f"ulimit -v {limit_kb};")

        least = next((kb for kb in range(4_000, 64_000, 100) if limited(kb, ["--version"]).returncode == 0), None)
        self.assertIsNotNone(least, "the program does not start in 64 MB")
        for limit_kb in range(least, least + 4_000, 100):
            with self.subTest(limit_kb=limit_kb):
                r = limited(limit_kb, ["run", "hung", "--screenshot", "x.png", "--trace", "x.trace", "--json"])
                self.assertIn(r.returncode, (0, 3), r.stderr)
                if r.returncode == 3:
                    self.assertEqual(r.stderr,
                                     "logkel-sim: out of memory: the run needed more than the process could allocate\n")
                    self.assertEqual(leftovers(self.folder), [])

    def test_sends_to_the_slowest_processor_that_answers_cost_little_memory(self):
        # Each send waits 5.99 s of platform time, about 3,000 GPO polls: kept per poll, 1,000 such sends
        # took 270 MB.
        sends = "[[send]]\ndata = \"x\"\n" * 1_000
        self.write("slow.toml", "[mp]\nack_after_us = 5990000\n" + sends)
        # The peak of that run alone: measured in a process of its own.
        measure = ("import resource, subprocess, sys\n"
                   "r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)\n"
                   "print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
        r = subprocess.run([sys.executable, "-c", measure, SIM, "run", "slow.toml"], cwd=self.folder,
                           stdout=subprocess.PIPE, text=True, timeout=300)
        status, peak_kb = map(int, r.stdout.split())
        self.assertEqual(status, 0)
        self.assertLess(peak_kb, 40_000)


class LargeScenarioFilesAreQuick(Folder):
    def test_the_nvram_clash_check_of_a_large_file(self):
        # 160,000 entries took 39 s when every pair was compared.
        entries = "".join(f'"{4 * i}" = "01 02"\n' for i in range(160_000))
        self.write("big.toml", "[nvram]\n" + entries + '"0x9C3FD" = "00"\n')
        started = time.monotonic()
        r = run(["plan", "big.toml"], self.folder, timeout=60)
        self.assertLess(time.monotonic() - started, 15)
        self.assertEqual(r.returncode, 2)
        # The last line sets byte 0x9C3FD (639,997), which the entry at 639,996 (line 160,001) sets too.
        self.assertEqual(r.stderr, "logkel-sim: big.toml:160002: nvram.0x9C3FD: sets NVRAM byte 0x9C3FD, which "
                                   "nvram.639996 (line 160001) sets too; give one of them\n")


if __name__ == "__main__":
    if not SIM:
        raise SystemExit("LOGKEL_SIM names the logkel-sim program")
    unittest.main()
