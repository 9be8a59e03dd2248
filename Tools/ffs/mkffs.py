#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Packages a PE32 PEIM image as an FFS file: the file GUID and the PEI dependency expression of its INF.

Exit status: 0 when the FFS file is written; 2 with one line on stderr (mkffs: FILE: problem) when an
argument or the image cannot be used.
"""
import argparse
import os
import sys

import ffslib


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("image", help="the PE32 image (.efi)")
    p.add_argument("-o", "--output", required=True, help="the FFS file to write")
    p.add_argument("-g", "--guid", required=True, help="the file GUID (FILE_GUID of the INF)")
    p.add_argument("-d", "--depex-ppi", action="append", default=[], metavar="GUID",
                   help="a PPI the module depends on (PUSH); several are joined with AND; none means TRUE")
    p.add_argument("-n", "--name", help="the module name for the user interface section")
    args = p.parse_args(argv)

    def fail(what, problem):
        print("mkffs: %s: %s" % (what, problem), file=sys.stderr)
        return 2

    for option, guid in [("-g", args.guid)] + [("-d", g) for g in args.depex_ppi]:
        try:
            ffslib.guid_bytes(guid)
        except ffslib.FfsError:
            return fail("%s %s" % (option, guid), "not a GUID (8-4-4-4-12 hex digits)")
    if os.path.isdir(args.output):
        return fail(args.output, "the output is a directory")
    try:
        with open(args.image, "rb") as f:
            image = f.read()
    except OSError as e:
        return fail(args.image, "cannot read: %s" % e.strerror)
    try:
        alignment = ffslib.pe32_section_alignment(image)
        depex = ffslib.depex_for(args.depex_ppi)
        raw = ffslib.peim_file(args.guid, image, alignment, depex, args.name)
    except ffslib.FfsError as e:
        return fail(args.image, e)
    try:
        with open(args.output, "wb") as out:
            out.write(raw)
    except OSError as e:
        return fail(args.output, "cannot write: %s" % e.strerror)
    return 0


if __name__ == "__main__":
    sys.exit(main())
