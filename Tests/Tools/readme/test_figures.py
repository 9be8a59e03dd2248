# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Tools/readme/figures.py on copies of README.md and docs/*.md: a wrong figure or table is named by --check
and put right by the rewrite, which leaves every other byte as it was; an unknown figure is refused."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
TOOL = os.path.join(ROOT, "Tools", "readme", "figures.py")
HOST_BUILD = os.environ.get("LOGKEL_HOST_BUILD", os.path.join(ROOT, "build", "host"))


class FiguresTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.docs = {}
        for path in [os.path.join(ROOT, "README.md")] + sorted(glob.glob(os.path.join(ROOT, "docs", "*.md"))):
            copy = os.path.join(self.tmp, os.path.relpath(path, ROOT))
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            shutil.copy(path, copy)
            with open(copy) as f:
                self.docs[copy] = f.read()

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def figures(self, *args):
        docs = [a for path in self.docs for a in ("--doc", path)]
        return subprocess.run([sys.executable, TOOL, *docs, "--host-build", HOST_BUILD, "--only", "host", *args],
                              capture_output=True, text=True)

    def holding(self, marker):
        """The copy that holds a marker, and its text."""
        for path, text in self.docs.items():
            if marker in text:
                return path, text
        self.fail("no document holds %s" % marker)

    def write(self, path, text):
        with open(path, "w") as f:
            f.write(text)

    def assert_unchanged(self):
        for path, text in self.docs.items():
            with open(path) as f:
                self.assertEqual(f.read(), text, path)

    def test_wrong_figure_is_named_then_rewritten(self):
        first = "<!-- figure:hung-polls -->"
        path, text = self.holding(first)
        at = text.index(first) + len(first)
        stated = text[at:text.index("<!--", at)]
        self.write(path, text[:at] + "2999" + text[at + len(stated):])
        check = self.figures("--check")
        self.assertEqual(check.returncode, 1, check.stdout + check.stderr)
        self.assertIn("figure hung-polls: the text says '2999', the build gives '%s'" % stated, check.stdout)
        self.assertEqual(check.stdout.count("\n"), 1, check.stdout)  # its other marks still agree
        rewrite = self.figures()
        self.assertEqual(rewrite.returncode, 0, rewrite.stderr)
        self.assert_unchanged()

    def test_table_typed_by_hand_is_named_then_regenerated(self):
        first = "<!-- figure:fault-points -->"
        path, text = self.holding(first)
        self.write(path, text.replace("| `GpoRead` |", "| `GpoReed` |", 1))
        check = self.figures("--check")
        self.assertEqual(check.returncode, 1, check.stdout + check.stderr)
        self.assertIn("figure fault-points: the text says", check.stdout)
        self.assertEqual(self.figures().returncode, 0)
        self.assert_unchanged()

    def test_unknown_figure_is_refused(self):
        path, text = self.holding("<!-- figure:")
        self.write(path, text + "\n<!-- figure:no-such-figure -->1<!-- /figure -->\n")
        for args in ((), ("--check",)):
            run = self.figures(*args)
            self.assertEqual(run.returncode, 2)
            self.assertIn("unknown figure 'no-such-figure'", run.stderr)
        with open(path) as f:
            self.assertTrue(f.read().endswith("<!-- figure:no-such-figure -->1<!-- /figure -->\n"))


if __name__ == "__main__":
    unittest.main()
