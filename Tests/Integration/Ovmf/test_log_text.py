# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The listener's escaped text read back (a debug message, an assertion's file and expression), and paths
put into QEMU's options."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "Integration" / "Ovmf"))
import ovmf_run as R  # noqa: E402


class LogText(unittest.TestCase):
    def test_escapes_come_back_as_the_text_the_module_printed(self):
        cases = {  # escaped: text
            r"CricSend: timed-out!\n": "CricSend: timed-out!\n",
            r"a\\b\r\n": "a\\b\r\n",
            # A file name in a non-ASCII folder: its UTF-8 bytes, escaped one by one.
            r"/src/dir with space, \xc3\xbc/CricSend.cpp": "/src/dir with space, ü/CricSend.cpp",
            r"\xe2\x82\xac \x41": "€ A",
        }
        for escaped, text in cases.items():
            with self.subTest(escaped=escaped):
                self.assertEqual(R.unescape(escaped), text)

    def test_a_comma_in_a_path_stays_inside_the_option_value(self):
        self.assertEqual(R.qemu_path("/w/ovmf, runs/vars.fd"), "/w/ovmf,, runs/vars.fd")


if __name__ == "__main__":
    unittest.main(verbosity=2)
