#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Copies an EDK II-built image with the ELF GenFw made it from and its linker map into one folder, under
fixed names, so the check (which deletes a failing image), the report and the QEMU boot program work on
a copy and never touch EDK II's build folder.

    edk2_stage.py .../Build/LogKelPkg/RELEASE_GCC5/IA32/LogKelEventPei.efi DEST [--elf ELF] [--map MAP]
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import cli  # noqa: E402
import elf32  # noqa: E402


def main():
    ap = cli.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("image")
    ap.add_argument("dest")
    ap.add_argument("--elf", help="default: the .debug beside the image")
    ap.add_argument("--map", help="default: beside the ELF or in the module's DEBUG folder")
    ap.add_argument("--name", default="LogKelEventPei")
    args = ap.parse_args()
    elf = elf32.find_elf(args.image, args.elf)
    if not os.path.exists(args.image) or elf is None:
        print(f"edk2 stage: {args.image}: no such image, or no .debug ELF beside it", file=sys.stderr)
        return 2
    map_path = args.map or elf32.find_map(elf, args.image)
    if map_path is None:
        print(f"edk2 stage: {elf}: no linker map beside it or in the module's DEBUG folder", file=sys.stderr)
        return 2
    for src, ext in ((args.image, ".efi"), (elf, ".debug"), (map_path, ".map")):
        try:
            os.makedirs(args.dest, exist_ok=True)
            shutil.copyfile(src, os.path.join(args.dest, args.name + ext))
        except OSError as e:
            print(f"edk2 stage: {e.filename}: cannot copy: {e.strerror}", file=sys.stderr)
            return 2
    return 0


if __name__ == "__main__":
    cli.run(main, "edk2 stage")
