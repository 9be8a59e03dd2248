#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Inserts FFS files into the PEI volume of a packaged flash image and writes a new flash image.

The PEI volume sits LZMA-compressed inside a volume file of the outer volume; it is unpacked, the files are
appended to its used space (each on the data alignment its attributes ask for), the apriori list is
extended, and the stream is compressed and wrapped again in place.

Exit status: 0 when the new image is written; 2 with one line on stderr (fvinsert: FILE: problem) when an
argument or an input file cannot be used.
"""
import os
import sys

import ffslib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import cli  # noqa: E402


def patch(flash, ffs_files, apriori):
    for i, raw in enumerate(ffs_files):
        try:
            ffslib.check_ffs_file(raw)
        except ffslib.FfsError as e:
            raise ffslib.FfsError("FFS file %d: %s" % (i + 1, e))
    for guid in apriori:
        ffslib.guid_bytes(guid)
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


def read(path):
    # A regular file of a sane size only: /dev/zero or a FIFO would be read without end.
    try:
        return cli.read_bytes(path, cli.IMAGE_LIMIT)
    except cli.Refused as e:
        raise InputError(e, None)


class InputError(Exception):
    def __init__(self, what, problem):
        super().__init__(str(what) if problem is None else "%s: %s" % (what, problem))


def run(args):
    for guid in args.apriori:
        try:
            ffslib.guid_bytes(guid)
        except ffslib.FfsError:
            raise InputError("-a %s" % guid, "not a GUID (8-4-4-4-12 hex digits)")
    if os.path.isdir(args.output):
        raise InputError(args.output, "the output is a directory")
    flash = read(args.flash)
    files = []
    for path in args.ffs:
        raw = read(path)
        try:
            ffslib.check_ffs_file(raw)
        except ffslib.FfsError as e:
            raise InputError(path, "not an FFS file: %s" % e)
        files.append(raw)
    try:
        new, placed, order, volume = patch(flash, files, args.apriori)
    except ffslib.FfsError as e:
        raise InputError(args.flash, e)
    try:
        with open(args.output, "wb") as out:
            out.write(new)
    except OSError as e:
        raise InputError(args.output, "cannot write: %s" % e.strerror)
    for name, offset in placed:
        print("%s at PEI volume offset 0x%x" % (name, offset))
    print("apriori: %s" % " ".join(order))
    print("PEI volume free: 0x%x bytes" % (volume.length - volume.used_end()))
    return 0


def main(argv=None):
    p = cli.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("flash", help="the packaged flash image (code part)")
    p.add_argument("-o", "--output", required=True, help="the new flash image")
    p.add_argument("-f", "--ffs", action="append", default=[], help="an FFS file to insert (in this order)")
    p.add_argument("-a", "--apriori", action="append", default=[], metavar="GUID",
                   help="a file GUID to add to the end of the apriori list (in this order)")
    args = p.parse_args(argv)
    try:
        return run(args)
    except InputError as e:
        print("fvinsert: %s" % e, file=sys.stderr)
        return 2


if __name__ == "__main__":
    cli.run(main, "fvinsert")
