# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The stack analysis of the image report on hand-written code in both compilers' styles: the deepest
offset each function reaches (bytes below its return address) and the depth of each call it makes, as
x86 semantics give them. GCC's frame-pointer epilogues (`leave`, `lea -N(%ebp), %esp`) must restore the
depth before a tail call, or every chain through that call is overstated."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "Tools", "image"))
import report  # noqa: E402
from test_check_image import build, cut_elf, malformed  # noqa: E402

REPORT = os.path.join(os.path.dirname(__file__), "..", "..", "Tools", "image", "report.py")


def code(*lines):
    """[(address, mnemonic, operands)] at consecutive addresses from 0x100, 4 bytes apart."""
    out = []
    for i, line in enumerate(lines):
        op, _, args = line.partition(" ")
        out.append((0x100 + 4 * i, op, args.strip()))
    return out


CASES = {  # name: (code, (deepest, [(depth at the call, callee)]))
    "pushes and a frame": (code("pushl %ebx", "subl $24, %esp", "pushl $1", "calll 0x900 <Leaf>",
                                "addl $28, %esp", "popl %ebx", "retl"),
                           (32, [(32, "Leaf")])),
    "frame pointer, leave, then a tail call": (
        code("pushl %ebp", "movl %esp, %ebp", "pushl %esi", "subl $520, %esp", "calll 0x900 <Leaf>", "leave",
             "jmp 0x900 <Leaf>"),
        (528, [(528, "Leaf"), (-4, "Leaf")])),
    "lea from the frame pointer restores the depth": (
        code("pushl %ebp", "movl %esp, %ebp", "pushl %edi", "pushl %esi", "subl $44, %esp",
             "leal -8(%ebp), %esp", "popl %esi", "popl %edi", "popl %ebp", "jmp 0x900 <Leaf>"),
        (56, [(-4, "Leaf")])),
    "a branch that skips the deep part still counts it": (
        code("pushl %ebx", "jne 0x110 <F+0x10>", "subl $100, %esp", "addl $100, %esp", "popl %ebx", "retl"),
        (104, [])),
    "a call through a pointer has no callee": (code("pushl %eax", "calll *12(%eax)", "popl %ecx", "retl"),
                                               (4, [(4, None)])),
}


class StackAnalysisTest(unittest.TestCase):
    def test_depths_and_calls(self):
        for name, (insns, (deepest, calls)) in CASES.items():
            with self.subTest(case=name):
                got = report.analyse("F", 0x100, insns, {0x900: "Leaf"}.get)
                self.assertEqual((got[0], got[1]), (deepest, calls))

    def test_a_loop_that_moves_the_stack_pointer_has_no_bound(self):
        loops = {  # name: (code, bounded)
            "push %eax; jmp .-1": (code("pushl %eax", "jmp 0x100 <F>"), False),
            "a conditional loop that pushes": (code("pushl %ebx", "pushl %eax", "jne 0x104 <F+0x4>", "retl"),
                                               False),
            "a loop that pops what it pushed": (code("pushl %eax", "popl %eax", "jne 0x100 <F>", "retl"), True),
        }
        for name, (insns, bounded) in loops.items():
            with self.subTest(case=name):
                if bounded:
                    self.assertEqual(report.analyse("F", 0x100, insns)[0], 4)
                else:
                    with self.assertRaisesRegex(report.Unbounded, "cannot bound the stack of F"):
                        report.analyse("F", 0x100, insns)


def run_report(*args):
    return subprocess.run([sys.executable, REPORT, *args], capture_output=True, text=True, timeout=60)


class BadInputTest(unittest.TestCase):
    """Every input the report cannot use ends in one line naming it and exit 2, never in a traceback."""

    def assert_refused(self, result, named, says=""):
        self.assertEqual(result.returncode, 2, result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith(f"report: {named}: "), lines[0])
        self.assertIn(says, lines[0])
        self.assertEqual(result.stdout, "", "nothing is reported from a bad input")

    def test_malformed_images_and_unusable_arguments(self):
        with tempfile.TemporaryDirectory() as tmp:
            good = build(tmp, "good", "", [])
            map_path = good[:-4] + ".map"
            self.assertEqual(run_report("--image", good, "--map", map_path, "--objects", tmp).returncode, 0)
            with open(good, "rb") as f:
                data = f.read()
            image = os.path.join(tmp, "bad.efi")
            for name, bad, says in malformed(data):
                with self.subTest(case=name):
                    with open(image, "wb") as f:
                        f.write(bad)
                    self.assert_refused(run_report("--image", image, "--map", map_path, "--objects", tmp), image,
                                        says)
            missing = os.path.join(tmp, "missing")
            elf = cut_elf(tmp)
            su = os.path.join(tmp, "objs", "m.su")
            os.makedirs(os.path.dirname(su))
            with open(su, "w") as f:
                f.write("m.cpp:3:5:Send\tlots\tstatic\n")
            latin = os.path.join(tmp, "objs-latin", "m.su")
            os.makedirs(os.path.dirname(latin))
            with open(latin, "wb") as f:
                f.write(b"m\xe9.cpp:3:5:Send\t16\tstatic\n")
            spin = build(tmp, "spin", 'extern "C" void Spin() { asm volatile("1: pushl %eax\\n jmp 1b"); }',
                         ["/debug:symtab"])  # with its symbols, as the image's symbol twin
            no_su = os.path.join(tmp, "no-su")
            os.makedirs(no_su)
            cases = {  # name: (arguments, the file the line names)
                "a missing image": (["--image", missing, "--map", map_path, "--objects", tmp], missing),
                "a missing map": (["--image", good, "--map", missing, "--objects", tmp], missing),
                "a missing objects folder": (["--image", good, "--map", map_path, "--objects", missing], missing),
                "a broken -fstack-usage file": (["--image", good, "--map", map_path, "--objects",
                                                 os.path.dirname(su)], su),
                "a -fstack-usage file that is not UTF-8": (["--image", good, "--map", map_path, "--objects",
                                                            os.path.dirname(latin)], latin),
                "code whose loop pushes on every pass": (["--image", spin, "--map", spin[:-4] + ".map", "--objects",
                                                          no_su], spin),
                "a missing ELF": (["--image", good, "--elf", missing, "--map", map_path], missing),
                "an ELF that is not one": (["--image", good, "--elf", map_path, "--map", map_path], map_path),
                "an ELF cut short": (["--image", good, "--elf", elf, "--map", map_path], elf),
            }
            for name, (args, named) in cases.items():
                with self.subTest(case=name):
                    self.assert_refused(run_report(*args), named)


if __name__ == "__main__":
    unittest.main(verbosity=2)
