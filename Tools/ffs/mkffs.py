#!/usr/bin/env python3
"""Packages a PE32 PEIM image as an FFS file: the file GUID and the PEI dependency expression of its INF."""
import argparse
import sys

import ffslib


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("image", help="the PE32 image (.efi)")
    p.add_argument("-o", "--output", required=True, help="the FFS file to write")
    p.add_argument("-g", "--guid", required=True, help="the file GUID (FILE_GUID of the INF)")
    p.add_argument("-d", "--depex-ppi", action="append", default=[], metavar="GUID",
                   help="a PPI the module depends on (PUSH); several are joined with AND; none means TRUE")
    p.add_argument("-n", "--name", help="the module name for the user interface section")
    args = p.parse_args(argv)

    image = open(args.image, "rb").read()
    try:
        alignment = ffslib.pe32_section_alignment(image)
        depex = ffslib.depex_for(args.depex_ppi)
        raw = ffslib.peim_file(args.guid, image, alignment, depex, args.name)
    except (ffslib.FfsError, ValueError) as e:
        print("mkffs: %s: %s" % (args.image, e), file=sys.stderr)
        return 1
    with open(args.output, "wb") as out:
        out.write(raw)
    return 0


if __name__ == "__main__":
    sys.exit(main())
