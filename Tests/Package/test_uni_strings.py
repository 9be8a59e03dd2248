# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The package's UNI files, read by EDK II's own UNI parser (BaseTools' UPT, which packages a distribution
from them): each INF's MODULE_UNI_FILE and the DEC's PACKAGE_UNI_FILE exist and hold their abstract and
description, and every PCD the DEC declares has its prompt and help there and an @Prompt in its comment.
A PCD added without its strings fails here."""
import glob
import os
import re
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "Tools", "edk2"))
import dec_pcds  # noqa: E402
import workspace  # noqa: E402

PACKAGE = os.path.join(ROOT, "LogKelPkg")
BASETOOLS = os.path.join(workspace.load().src, "BaseTools", "Source", "Python")
UPT = os.path.join(BASETOOLS, "UPT")
DEFINE = re.compile(r"^\s*(MODULE_UNI_FILE|PACKAGE_UNI_FILE)\s*=\s*(\S+)", re.M)


def read(path):
    with open(path, newline="") as f:
        return f.read().replace("\r\n", "\n")


def uni_strings(path):
    """The en-US strings of a UNI file as EDK II's parser reads them."""
    if UPT not in sys.path:
        sys.path[:0] = [UPT, BASETOOLS]
    from Library.Misc import PathClass
    from Library.UniClassObject import UniFileClassObject
    return dict(UniFileClassObject([PathClass(path)]).OrderedStringDict.get("en-US", {}))


def uni_of(meta):
    m = DEFINE.search(read(meta))
    return os.path.join(os.path.dirname(meta), m.group(2)) if m else None


@unittest.skipUnless(os.path.isdir(UPT), "no EDK II source (scripts/edk2-setup.sh)")
class UniStringsTest(unittest.TestCase):
    def test_every_inf_has_its_module_strings(self):
        infs = sorted(glob.glob(os.path.join(PACKAGE, "**", "*.inf"), recursive=True))
        self.assertTrue(infs)
        for inf in infs:
            with self.subTest(os.path.relpath(inf, PACKAGE)):
                uni = uni_of(inf)
                self.assertIsNotNone(uni, "no MODULE_UNI_FILE")
                strings = uni_strings(uni)
                for name in ("STR_MODULE_ABSTRACT", "STR_MODULE_DESCRIPTION"):
                    self.assertIn(name, strings)

    def test_package_strings_and_every_pcd_s_prompt_and_help(self):
        dec = os.path.join(PACKAGE, "LogKelPkg.dec")
        text = read(dec)
        strings = uni_strings(uni_of(dec))
        for name in ("STR_PACKAGE_ABSTRACT", "STR_PACKAGE_DESCRIPTION"):
            self.assertIn(name, strings)
        pcds = [(p.space, p.name) for p in dec_pcds.read(dec)]
        self.assertTrue(pcds)
        for space, pcd in pcds:
            with self.subTest(pcd):
                for suffix in ("PROMPT", "HELP"):
                    self.assertIn("STR_%s_%s_%s" % (space, pcd, suffix), strings)
                comment = text[:text.index("%s.%s|" % (space, pcd))].rstrip(" ").split("\n")[-2]
                self.assertRegex(comment, r"^\s*# @Prompt \S", "the line above the PCD")


if __name__ == "__main__":
    unittest.main()
