#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Writes the LogKel OVMF's flash description from OVMF's own, read from the EDK II tree at build time.

An FDF cannot add files to a volume that another FDF defines, and OVMF's files are not copied into this
tree, so the derived FDF is OVMF's with two changes: an !include of LogKelOvmfPei.fdf.inc right behind the
status code handler in [FV.PEIFV], and OVMF's own includes given with their package path (the derived
file lives in the build workspace, where names relative to OVMF's directory do not resolve).
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "Tools" / "common"))
import cli  # noqa: E402

ANCHOR = "INF  MdeModulePkg/Universal/StatusCodeHandler/Pei/StatusCodeHandlerPei.inf"
FRAGMENT = "Integration/Ovmf/Edk2/LogKelOvmfPei.fdf.inc"


def derive(text, banner="", package="OvmfPkg"):
    """OVMF's FDF text with our PEIMs spliced into its PEI volume; raises ValueError when OVMF's layout is
    not the one this expects (no PEI volume, or not exactly one status code handler line in it)."""
    newline = "\r\n" if "\r\n" in text else "\n"
    lines = text.splitlines()
    section = None
    anchors = []
    out = [banner] if banner else []
    for number, line in enumerate(lines):
        head = re.match(r"\s*\[([^\]]+)\]", line)
        if head:
            section = head.group(1).strip().upper()
        include = re.match(r"(\s*!include\s+)([^\s/\\$]+)\s*$", line)
        if include:
            line = "%s%s/%s" % (include.group(1), package, include.group(2))
        out.append(line)
        if section == "FV.PEIFV" and line.strip() == ANCHOR:
            anchors.append(number + 1)
            out.append("!include %s" % FRAGMENT)
    if len(anchors) != 1:
        raise ValueError("expected one '%s' in [FV.PEIFV], found %d" % (ANCHOR, len(anchors)))
    return newline.join(out) + newline


def main(argv=None):
    p = cli.ArgumentParser(description=__doc__, formatter_class=cli.argparse.RawDescriptionHelpFormatter)
    p.add_argument("source", help="OVMF's FDF (OvmfPkg/OvmfPkgIa32X64.fdf in the EDK II tree)")
    p.add_argument("output", help="the derived FDF, named by LogKelOvmfIa32X64.dsc's FLASH_DEFINITION")
    args = p.parse_args(argv)
    source = pathlib.Path(args.source)
    banner = "# Derived from %s by Integration/Ovmf/Edk2/derive_fdf.py; written anew by every build." % source
    try:
        derived = derive(cli.read_text(source), banner)
    except ValueError as e:
        print("derive_fdf: %s: %s" % (source, e), file=sys.stderr)
        return 1
    out = pathlib.Path(args.output)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(derived.encode())
    return 0


if __name__ == "__main__":
    cli.run(main, "derive_fdf")
