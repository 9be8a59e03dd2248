# SPDX-License-Identifier: BSD-2-Clause-Patent
"""spdx.py on a small tree: --fix turns a package file's opening comment into EDK II's header (what it
held first, then the copyright and SPDX lines) and keeps its line endings, so a file merged in with the
old header is put right; --check wants that header in the package and the plain SPDX line outside it."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "Tools", "spdx"))
import spdx  # noqa: E402

TAG = spdx.TAG
COPYRIGHT = spdx.COPYRIGHT
# (path, as written, as --fix leaves it)
CASES = [
    ("LogKelPkg/Library/New/New.cpp",
     "// What the file holds,\n// on two lines.\n// %s\n\nextern \"C\" {\n" % TAG,
     "/** @file\n  What the file holds,\n  on two lines.\n\n%s\n%s\n\n**/\n\nextern \"C\" {\n" % (COPYRIGHT, TAG)),
    ("LogKelPkg/Include/New.h",
     "// A header.\n#ifndef NEW_H_\n",
     "/** @file\n  A header.\n\n%s\n%s\n\n**/\n\n#ifndef NEW_H_\n" % (COPYRIGHT, TAG)),
    ("LogKelPkg/Library/New/New.inf",
     "## @file\n#  A library.\n#\n#  %s\n##\n\n[Defines]\n" % TAG,
     "## @file\n#  A library.\n#\n#  %s\n#\n#  %s\n#\n##\n\n[Defines]\n" % (COPYRIGHT, TAG)),
    ("Simulator/New.cpp",
     "// Host code keeps the plain line.\nint x;\n",
     "// Host code keeps the plain line.\n// %s\nint x;\n" % TAG),
]


class SpdxTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.root = self.tmp.name
        self.old_root, spdx.ROOT = spdx.ROOT, self.root

    def tearDown(self):
        spdx.ROOT = self.old_root

    def write(self, path, data):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data.encode())

    def read(self, path):
        with open(os.path.join(self.root, path), "rb") as f:
            return f.read().decode()

    def test_fix_writes_edk2_s_header_in_the_package_and_the_line_elsewhere(self):
        for crlf in (False, True):
            for path, before, after in CASES:
                with self.subTest(path=path, crlf=crlf):
                    nl = "\r\n" if crlf else "\n"
                    self.write(path, before.replace("\n", nl))
                    self.assertIsNotNone(spdx.header_problem(path, before))
                    self.assertTrue(spdx.fix(path))
                    self.assertEqual(self.read(path), after.replace("\n", nl))
                    self.assertIsNone(spdx.header_problem(path, after))

    def test_check_refuses_a_package_header_without_its_lines(self):
        good = "/** @file\n  A header.\n\n%s\n%s\n\n**/\n" % (COPYRIGHT, TAG)
        for what, text in [("no copyright", good.replace(COPYRIGHT + "\n", "")),
                           ("no SPDX line", good.replace(TAG + "\n", "")),
                           ("not closed", good.replace("**/\n", "")),
                           ("plain line only", "// A header.\n// %s\n" % TAG),
                           ("lines after the header", "/** @file\n  A header.\n**/\n// %s\n// %s\n" % (COPYRIGHT, TAG))]:
            with self.subTest(what):
                self.assertIsNotNone(spdx.header_problem("LogKelPkg/Include/X.h", text))
        self.assertIsNone(spdx.header_problem("LogKelPkg/Include/X.h", good))


if __name__ == "__main__":
    unittest.main()
