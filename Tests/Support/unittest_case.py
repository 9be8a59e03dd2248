#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""One Python test case as one ctest test, so ctest reports each case as it went: passed, failed, or
skipped (exit 77, ctest's SKIP_RETURN_CODE) when it did not run, never passed.

    unittest_case.py --list FILE.py     # the cases of a test file, Class.test_name a line (read, not imported)
    unittest_case.py MODULE.Class.test  # run one (in the test file's folder)

Listing reads the file's syntax only: configuring a build must not import a test, which reads its
environment (built images, EDK II trees) at import."""
import ast
import sys
import unittest

SKIPPED = 77


def cases(path):
    with open(path) as f:
        tree = ast.parse(f.read(), path)
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and item.name.startswith("test"):
                    yield "%s.%s" % (node.name, item.name)


def run(name):
    suite = unittest.defaultTestLoader.loadTestsFromName(name)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun == 0 or len(result.skipped) == result.testsRun:
        for _, reason in result.skipped:
            print("unittest_case: skipped: %s" % reason)
        return SKIPPED
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--list":
        for case in cases(argv[2]):
            print(case)
        return 0
    if len(argv) == 2:
        sys.path.insert(0, ".")
        return run(argv[1])
    print("usage: unittest_case.py --list FILE.py | MODULE.Class.test", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
