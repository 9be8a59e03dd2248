# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Tools/readme/figures.py on a copy of the README: a wrong figure is named by --check and put right by
the rewrite, which leaves every other byte as it was; an unknown figure is refused."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.path.join(ROOT, "Tools", "readme", "figures.py")
HOST_BUILD = os.environ.get("LOGKEL_HOST_BUILD", os.path.join(ROOT, "build", "host"))


def figures(readme, *args):
    return subprocess.run([sys.executable, TOOL, "--readme", readme, "--host-build", HOST_BUILD, "--only", "host",
                           *args], capture_output=True, text=True)


class FiguresTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.readme = os.path.join(self.tmp, "README.md")
        shutil.copy(os.path.join(ROOT, "README.md"), self.readme)
        with open(self.readme) as f:
            self.text = f.read()

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def write(self, text):
        with open(self.readme, "w") as f:
            f.write(text)

    def test_wrong_figure_is_named_then_rewritten(self):
        first = "<!-- figure:hung-polls -->"
        at = self.text.index(first) + len(first)
        stated = self.text[at:self.text.index("<!--", at)]
        self.write(self.text[:at] + "2999" + self.text[at + len(stated):])
        check = figures(self.readme, "--check")
        self.assertEqual(check.returncode, 1, check.stdout + check.stderr)
        self.assertIn("figure hung-polls: the README says '2999', the build gives '%s'" % stated, check.stdout)
        self.assertEqual(check.stdout.count("\n"), 1, check.stdout)  # the other two marks of it still agree
        rewrite = figures(self.readme)
        self.assertEqual(rewrite.returncode, 0, rewrite.stderr)
        with open(self.readme) as f:
            self.assertEqual(f.read(), self.text)

    def test_unknown_figure_is_refused(self):
        self.write(self.text + "\n<!-- figure:no-such-figure -->1<!-- /figure -->\n")
        for args in ((), ("--check",)):
            run = figures(self.readme, *args)
            self.assertEqual(run.returncode, 2)
            self.assertIn("unknown figure 'no-such-figure'", run.stderr)
        with open(self.readme) as f:
            self.assertTrue(f.read().endswith("<!-- figure:no-such-figure -->1<!-- /figure -->\n"))


if __name__ == "__main__":
    unittest.main()
