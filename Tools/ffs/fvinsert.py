#!/usr/bin/env python3
"""Inserts FFS files into the PEI volume of a packaged flash image and writes a new flash image.

The PEI volume sits LZMA-compressed inside a volume file of the outer volume; it is unpacked, the files are
appended to its used space (each on the data alignment its attributes ask for), the apriori list is
extended, and the stream is compressed and wrapped again in place.
"""
import argparse
import sys

import ffslib


def patch(flash, ffs_files, apriori):
    site = ffslib.find_pei_volume(flash)
    volume = ffslib.Volume(site.pei_section.payload)
    placed = []
    for raw in ffs_files:
        name = ffslib.guid_text(raw[:16])
        if volume.find(name) is not None:
            raise ffslib.FfsError("the PEI volume already holds a file %s" % name)
        placed.append((name, volume.append(raw)))
    order = ffslib.extend_apriori(volume, apriori) if apriori else ffslib.apriori_list(volume)[1]
    return ffslib.replace_pei_volume(flash, site, volume.data), placed, order, volume


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("flash", help="the packaged flash image (code part)")
    p.add_argument("-o", "--output", required=True, help="the new flash image")
    p.add_argument("-f", "--ffs", action="append", default=[], help="an FFS file to insert (in this order)")
    p.add_argument("-a", "--apriori", action="append", default=[], metavar="GUID",
                   help="a file GUID to add to the end of the apriori list (in this order)")
    args = p.parse_args(argv)

    flash = open(args.flash, "rb").read()
    files = [open(f, "rb").read() for f in args.ffs]
    try:
        new, placed, order, volume = patch(flash, files, args.apriori)
    except ffslib.FfsError as e:
        print("fvinsert: %s" % e, file=sys.stderr)
        return 1
    with open(args.output, "wb") as out:
        out.write(new)
    for name, offset in placed:
        print("%s at PEI volume offset 0x%x" % (name, offset))
    print("apriori: %s" % " ".join(order))
    print("PEI volume free: 0x%x bytes" % (volume.length - volume.used_end()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
