# SPDX-License-Identifier: BSD-2-Clause-Patent
"""line_endings.py on a small tree: the package's text files end up CRLF and every other LF, whatever mix
they held; binary files, the fuzz seeds and build/ are left alone, and a second --fix finds nothing."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "Tools", "format"))
import line_endings  # noqa: E402

# (path, as written, as --fix leaves it)
TREE = [
    ("LogKelPkg/A.inf", b"[Defines]\n  X = 1\n", b"[Defines]\r\n  X = 1\r\n"),
    ("LogKelPkg/Library/B.cpp", b"a\r\nb\nc", b"a\r\nb\r\nc"),
    ("LogKelPkg/C.uni", b"ok\r\n", b"ok\r\n"),
    ("Tools/d.py", b"a\r\nb\r\n", b"a\nb\n"),
    ("README.md", b"ok\n", b"ok\n"),
    # Left alone: a binary file, the fuzz seeds, the build directory.
    ("LogKelPkg/E.bin", b"\0\r\n\n", b"\0\r\n\n"),
    ("Fuzz/Corpus/f/1", b"\r\n\n", b"\r\n\n"),
    ("build/x.txt", b"\r\n", b"\r\n"),
]


class LineEndingsTest(unittest.TestCase):
    def test_fix_gives_each_side_its_endings_and_check_then_passes(self):
        with tempfile.TemporaryDirectory() as root:
            old_root, line_endings.ROOT = line_endings.ROOT, root
            try:
                for path, before, _ in TREE:
                    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                    with open(os.path.join(root, path), "wb") as f:
                        f.write(before)
                self.assertEqual(sorted(p for p, _ in line_endings.wrong_files()),
                                 sorted(p for p, before, after in TREE if before != after))
                for path, want in list(line_endings.wrong_files()):
                    with open(os.path.join(root, path), "wb") as f:
                        f.write(want)
                for path, _, after in TREE:
                    with self.subTest(path):
                        with open(os.path.join(root, path), "rb") as f:
                            self.assertEqual(f.read(), after)
                self.assertEqual(list(line_endings.wrong_files()), [])
            finally:
                line_endings.ROOT = old_root


if __name__ == "__main__":
    unittest.main()
