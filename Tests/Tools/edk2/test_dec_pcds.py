# SPDX-License-Identifier: BSD-2-Clause-Patent
"""dec_pcds.py on a small DEC: each declaration is read with its own comment and kind, whatever else the
DEC holds; what the CMake builds compile gives the DEC's values (a -D still overrides a fixed one); a
declaration the reader cannot parse is refused rather than left out."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "Tools" / "edk2"))
import dec_pcds  # noqa: E402

DEC = """## @file
#  A package.
##
[Defines]
  PACKAGE_NAME = P

[Guids]
  ## Not a PCD
  gSpace = { 0x1, 0x2, 0x3, { 0, 0, 0, 0, 0, 0, 0, 0 }}

[PcdsFixedAtBuild]
  ## The first port
  gSpace.PcdPort|0x002E|UINT16|0x00000001
  gSpace.PcdUncommented|0x7|UINT8|0x00000002

  ## A flag
  gSpace.PcdFlag|TRUE|BOOLEAN|0x00000003
  ## An address
  gOther.PcdAddress|0x000B8000|UINT32|0x00000004

[PcdsPatchableInModule]
  ## A bound
  gSpace.PcdBound|0x000C0000|UINT32|0x00000005

[PcdsDynamic, PcdsDynamicEx]
  ## A switch
  gSpace.PcdSwitch|FALSE|BOOLEAN|0x12000034
"""


def read(text):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "P.dec")
        with open(path, "w") as f:
            f.write(text)
        return dec_pcds.read(path)


def expand(pcds, expression, *flags):
    """EXPRESSION as the preprocessor leaves it after the generated header."""
    source = dec_pcds.header(pcds) + "\n" + expression + "\n"
    done = subprocess.run(["cpp", "-P", *flags], input=source, capture_output=True, text=True, check=True)
    return done.stdout.strip().splitlines()[-1]


class DecPcdsTest(unittest.TestCase):
    def test_each_declaration_with_its_kind_and_comment(self):
        rows = [(p.kind, p.space, p.name, p.default, p.datum, p.comment) for p in read(DEC)]
        self.assertEqual(rows, [
            ("FixedAtBuild", "gSpace", "PcdPort", "0x002E", "UINT16", "The first port"),
            ("FixedAtBuild", "gSpace", "PcdUncommented", "0x7", "UINT8", ""),
            ("FixedAtBuild", "gSpace", "PcdFlag", "TRUE", "BOOLEAN", "A flag"),
            ("FixedAtBuild", "gOther", "PcdAddress", "0x000B8000", "UINT32", "An address"),
            ("PatchableInModule", "gSpace", "PcdBound", "0x000C0000", "UINT32", "A bound"),
            ("Dynamic", "gSpace", "PcdSwitch", "FALSE", "BOOLEAN", "A switch"),
        ])
        table = dec_pcds.table(read(DEC), space="gSpace")
        self.assertIn("| `PcdPort` | UINT16 | 0x002E | The first port |", table)
        self.assertNotIn("PcdAddress", table)  # another token space
        self.assertNotIn("PcdBound", table)  # not fixed

    def test_macros_give_the_dec_s_values(self):
        pcds = read(DEC)
        cases = [("PcdGet16(PcdPort)", [], "0x002EU"),
                 ("PcdGet16(PcdPort)", ["-D_PCD_VALUE_PcdPort=0x4E"], "0x4E"),
                 ("PcdGetBool(PcdFlag)", [], "((BOOLEAN)1U)"),
                 ("PcdGet32(PcdBound) _PCD_PATCHABLE_VALUE_PcdBound", [], "_gPcd_BinaryPatch_PcdBound ((UINT32)0x000C0000U)"),
                 ("_PCD_TOKEN_EX_PcdSwitch(g)", [], "0x12000034U")]
        prelude = ("#define PcdGet16(T) _PCD_GET_MODE_16_##T\n#define PcdGet32(T) _PCD_GET_MODE_32_##T\n"
                   "#define PcdGetBool(T) _PCD_GET_MODE_BOOL_##T\n")
        for expression, flags, value in cases:
            with self.subTest(expression=expression, flags=flags):
                self.assertEqual(expand(pcds, prelude + expression, *flags), value)

    def test_a_declaration_it_cannot_parse_is_refused(self):
        for line in ("  gSpace.PcdPort|0x2E|UINT16", "  gSpace.PcdName|L\"x\"|VOID*|0x00000009"):
            with self.subTest(line=line):
                with self.assertRaisesRegex(ValueError, r"P\.dec:\d+: not a PCD declaration"):
                    read(DEC.replace("  gSpace.PcdUncommented|0x7|UINT8|0x00000002", line))


if __name__ == "__main__":
    unittest.main()
