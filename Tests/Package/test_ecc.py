# SPDX-License-Identifier: BSD-2-Clause-Patent
"""EDK II's ECC on the package (Tools/edk2/ecc.py): no findings, and the faults it exists to catch are found
when planted in a copy, so a clean report means ECC looked. Skipped where ECC cannot run (no EDK II tree, no
fitting antlr4 runtime)."""
import os
import shutil
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "Tools", "edk2"))
import ecc  # noqa: E402

PACKAGE = os.path.join(ROOT, "LogKelPkg")


def run_ecc(package):
    try:
        return ecc.findings(package)
    except ecc.Unusable as e:
        raise unittest.SkipTest(str(e))


def edit(path, change):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(change(data))


# (what is planted, the file, the change, the ECC code that must name that file)
PLANTED = [
    ("LF line endings", "Library/ScanChainLib/ScanChainLib.inf", lambda d: d.replace(b"\r\n", b"\n"), "1011"),
    ("no /** @file header", "Library/CricPei/CricPeiInternal.h", lambda d: d.replace(b"/** @file", b"/**", 1), "9001"),
    ("no copyright line", "Library/CricPei/CricPei.inf", lambda d: d.replace(b"Copyright", b"Written", 1), "9001"),
    ("trailing white space", "LogKelPkg.dec", lambda d: d.replace(b"[Includes]", b"[Includes]  ", 1), "1012"),
]


class EccTest(unittest.TestCase):
    def test_package_has_no_findings(self):
        rows = run_ecc(PACKAGE)
        self.assertEqual([], ["%s(%s): [%s] %s %s" % (p, line, c, m, d) for c, m, p, line, d in rows])

    def test_planted_faults_are_found(self):
        with tempfile.TemporaryDirectory(prefix="logkel-ecc-plant-") as tmp:
            copy = os.path.join(tmp, "LogKelPkg")
            shutil.copytree(PACKAGE, copy)
            for _, path, change, _ in PLANTED:
                edit(os.path.join(copy, path), change)
            found = {(code, path) for code, _, path, _, _ in run_ecc(copy)}
        for what, path, _, code in PLANTED:
            with self.subTest(what):
                self.assertIn((code, path), found)


if __name__ == "__main__":
    unittest.main()
