# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The shared edge of the Python tools: every tool answers an argument or input it cannot use with exit 2
and one line `tool: ...` on stderr, never a traceback, and never reads an endless stream; the helper's
bounded reads and its mapping of what escapes a tool to an exit status."""
import contextlib
import io
import os
import pathlib
import re
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[3]
sys.path.insert(0, str(ROOT / "Tools" / "common"))
import cli  # noqa: E402


def tool(path, *args, cwd=None):
    return subprocess.run([sys.executable, str(ROOT / path), *map(str, args)], capture_output=True, text=True,
                          timeout=60, cwd=cwd)


class EveryToolTest(unittest.TestCase):
    def test_unusable_arguments_and_inputs_are_one_line_and_exit_2(self):
        with tempfile.TemporaryDirectory() as tmp:
            tmp = pathlib.Path(tmp)
            latin = tmp / "latin.txt"
            latin.write_bytes(b"caf\xe9\n")
            fifo = tmp / "fifo"
            os.mkfifo(fifo)
            (tmp / "bad.toml").write_text("[[fault]\n")
            (tmp / "scalar.toml").write_text("fault = 3\n")
            (tmp / "nameless.toml").write_text('[[fault]]\nfile = "LogKelPkg/Library/x.cpp"\n')
            missing = tmp / "missing"
            out = tmp / "out.fd"
            cases = {  # name: (tool, arguments, what the line starts with, says)
                "spdx: an unknown option": ("Tools/spdx/spdx.py", ["--bogus"], "spdx", "--bogus"),
                "check_format: an unknown option": ("Tools/format/check_format.py", ["--check", "--bogus"], "check_format",
                                                    "--bogus"),
                "fvinsert: /dev/zero": ("Tools/ffs/fvinsert.py", ["/dev/zero", "-o", out], "fvinsert: /dev/zero",
                                        "not a regular file"),
                "fvinsert: a FIFO": ("Tools/ffs/fvinsert.py", [fifo, "-o", out], f"fvinsert: {fifo}",
                                     "not a regular file"),
                "fvinsert: no output": ("Tools/ffs/fvinsert.py", ["/dev/zero"], "fvinsert", "-o/--output"),
                "mutate: a missing fault list": ("Tools/mutate/mutate.py", ["--faults", missing, "--list"],
                                                 f"mutate: {missing}", "cannot read"),
                "mutate: a fault list not UTF-8": ("Tools/mutate/mutate.py", ["--faults", latin, "--list"],
                                                   f"mutate: {latin}", "not UTF-8"),
                "mutate: a fault list not TOML": ("Tools/mutate/mutate.py", ["--faults", tmp / "bad.toml", "--list"],
                                                  f"mutate: {tmp / 'bad.toml'}", "not a TOML"),
                "mutate: `fault` not a list": ("Tools/mutate/mutate.py", ["--faults", tmp / "scalar.toml", "--list"],
                                               f"mutate: {tmp / 'scalar.toml'}", "not a list of tables"),
                "mutate: a fault without a name": ("Tools/mutate/mutate.py",
                                                   ["--faults", tmp / "nameless.toml", "--list"],
                                                   f"mutate: {tmp / 'nameless.toml'}", "`name` missing"),
                "figures: a document not UTF-8": ("Tools/readme/figures.py", ["--doc", latin, "--check", "--only",
                                                                              "tree"], f"figures: {latin}",
                                                  "not UTF-8"),
                "derive_fdf: a missing FDF": ("Integration/Ovmf/Edk2/derive_fdf.py", [missing, tmp / "o.fdf"],
                                              f"derive_fdf: {missing}", "cannot read"),
                "derive_fdf: an FDF not UTF-8": ("Integration/Ovmf/Edk2/derive_fdf.py", [latin, tmp / "o.fdf"],
                                                 f"derive_fdf: {latin}", "not UTF-8"),
                "check_image: /dev/zero as the image": ("Tools/image/check_image.py", ["/dev/zero", "--map", latin],
                                                        "image check: /dev/zero", "not a regular file"),
                "report: a folder as the image": ("Tools/image/report.py", ["--image", tmp, "--map", latin,
                                                                            "--objects", tmp], f"report: {tmp}",
                                                  "is a directory"),
                "ovmf_run: a negative time limit": ("Integration/Ovmf/ovmf_run.py", ["--timeout", "-1"], "ovmf",
                                                    "time limit"),
            }
            for name, (path, args, starts, says) in cases.items():
                with self.subTest(case=name):
                    result = tool(path, *args, cwd=tmp)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertNotIn("Traceback", result.stderr)
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertTrue(lines[0].startswith(starts + ": "), lines[0])
                    self.assertIn(says, lines[0])
                    self.assertFalse(out.exists(), "nothing is written")


class ReadTest(unittest.TestCase):
    def test_what_a_bounded_read_refuses(self):
        with tempfile.TemporaryDirectory() as tmp:
            tmp = pathlib.Path(tmp)
            fifo, big, latin = tmp / "fifo", tmp / "big", tmp / "latin"
            os.mkfifo(fifo)  # no writer: a blocking open would wait for ever
            big.write_bytes(bytes(101))
            latin.write_bytes(b"ok\ncaf\xe9\n")
            cases = {  # name: (read, says)
                "a FIFO": (lambda: cli.read_bytes(fifo), "not a regular file"),
                "a character device": (lambda: cli.read_bytes("/dev/zero"), "not a regular file"),
                "a folder": (lambda: cli.read_bytes(tmp), "is a directory"),
                "a missing file": (lambda: cli.read_bytes(tmp / "missing"), "cannot read"),
                "more than the limit": (lambda: cli.read_bytes(big, 100), "101 bytes, more than the 100"),
                "text that is not UTF-8": (lambda: cli.read_text(latin), "not UTF-8 text (line 2"),
            }
            for name, (read, says) in cases.items():
                with self.subTest(case=name), self.assertRaisesRegex(cli.Refused, re.escape(says)):
                    read()
            self.assertEqual(cli.read_bytes(big, 101), bytes(101))


def raising(e):
    def main():
        raise e
    return main


class RunTest(unittest.TestCase):
    def tearDown(self):
        for signum in (signal.SIGTERM, signal.SIGINT):
            signal.signal(signum, signal.SIG_DFL if signum == signal.SIGTERM else signal.default_int_handler)

    def test_what_escapes_a_tool_becomes_one_line_and_a_status(self):
        cases = {  # name: (main, exit status, the line after "tool: ")
            "a refusal": (raising(cli.Refused("f.bin", "too short")), 2, "f.bin: too short"),
            "an OSError with its file": (raising(FileNotFoundError(2, "No such file or directory", "x")), 2,
                                         "x: No such file or directory"),
            "a cut-short structure": (raising(struct.error("unpack requires a buffer of 4 bytes")), 2,
                                      "input cut short or malformed"),
            "text that is not UTF-8": (raising(UnicodeDecodeError("utf-8", b"\xff", 0, 1, "invalid start byte")), 2,
                                       "not UTF-8"),
            "nesting too deep": (raising(RecursionError("maximum recursion depth exceeded")), 2, "nested too deeply"),
            "a value": (raising(ValueError("bad field")), 2, "bad field"),
            "memory": (raising(MemoryError()), 3, "out of memory"),
            "a message and a status of its own": (lambda: cli.fail("no such scenario", 2), 2, "no such scenario"),
            "a line with a newline in it": (raising(ValueError("two\nlines")), 2, "two lines"),
            "a status returned": (lambda: 1, 1, None),
        }
        for name, (main, status, line) in cases.items():
            with self.subTest(case=name):
                err = io.StringIO()
                with contextlib.redirect_stderr(err), self.assertRaises(SystemExit) as done:
                    cli.run(main, "tool")
                self.assertEqual(done.exception.code, status)
                if line is None:
                    self.assertEqual(err.getvalue(), "")
                else:
                    self.assertEqual(len(err.getvalue().splitlines()), 1, err.getvalue())
                    self.assertTrue(err.getvalue().startswith("tool: "), err.getvalue())
                    self.assertIn(line, err.getvalue())

    def test_a_signal_unwinds_the_tool_and_ends_its_child(self):
        # The child's pid is printed once it runs; SIGTERM must leave no child behind and exit 128+15.
        script = ("import subprocess, sys; sys.path.insert(0, %r); import cli\n"
                  "def main():\n"
                  "    child = subprocess.Popen(['sleep', '60'])\n"
                  "    try:\n"
                  "        print(child.pid, flush=True); child.wait()\n"
                  "    finally:\n"
                  "        child.kill(); child.wait()\n"
                  "cli.run(main, 'tool')\n" % str(ROOT / "Tools" / "common"))
        proc = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)
        child = int(proc.stdout.readline())
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 128 + signal.SIGTERM, err)
        self.assertEqual(err, "tool: stopped by signal %d\n" % signal.SIGTERM)
        with self.assertRaises(ProcessLookupError):
            os.kill(child, 0)


if __name__ == "__main__":
    unittest.main()
