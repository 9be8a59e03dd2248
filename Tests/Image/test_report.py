# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The stack analysis of the image report on hand-written code in both compilers' styles: the deepest
offset each function reaches (bytes below its return address) and the depth of each call it makes, as
x86 semantics give them. GCC's frame-pointer epilogues (`leave`, `lea -N(%ebp), %esp`) must restore the
depth before a tail call, or every chain through that call is overstated."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "Tools", "image"))
import report  # noqa: E402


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


if __name__ == "__main__":
    unittest.main(verbosity=2)
