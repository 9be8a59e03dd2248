#!/usr/bin/env python3
"""Checks that a PE32 image can run in place from flash as a PEIM; deletes the image when it cannot.

Rules: IA32 PE32, EFI boot-service-driver subsystem, no writable or uninitialised-data section (no .data,
no .bss, no writable static locals), no import of any kind, a non-empty base relocation table in a
.reloc section, file offsets equal to section addresses, and the entry point at _ModuleEntryPoint.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe32  # noqa: E402


def problems(img, symbols):
    out = []
    if img.machine != pe32.IMAGE_FILE_MACHINE_I386:
        out.append(f"machine {img.machine:#x} is not i386")
    if img.subsystem != pe32.SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER:
        out.append(f"subsystem {img.subsystem} is not EFI boot service driver (11)")
    for s in img.sections:
        if s.characteristics & pe32.SCN_MEM_WRITE:
            out.append(f"section {s.name} is writable")
        if s.characteristics & pe32.SCN_CNT_UNINITIALIZED_DATA:
            out.append(f"section {s.name} holds uninitialised data")
        if s.raw_offset != s.virtual_address:
            out.append(f"section {s.name} lies at file offset {s.raw_offset:#x}, not at its address "
                       f"{s.virtual_address:#x}")
        if s.raw_size < s.virtual_size:
            out.append(f"section {s.name} has {s.virtual_size - s.raw_size} bytes not present in the file")
    for index, what in ((pe32.DIR_IMPORT, "import table"), (pe32.DIR_IAT, "import address table"),
                        (pe32.DIR_DELAY_IMPORT, "delay import table")):
        rva, size = img.directory(index)
        if rva or size:
            out.append(f"the image has an {what} ({size} bytes at {rva:#x})")
    reloc = img.section(".reloc")
    if reloc is None or img.directory(pe32.DIR_BASERELOC)[1] == 0:
        out.append("the image has no relocation section")
    else:
        for rva, kind in img.relocations():
            if kind != pe32.REL_BASED_HIGHLOW:
                out.append(f"relocation type {kind} at {rva:#x} is not HIGHLOW")
    entry = symbols.get("__ModuleEntryPoint")
    if entry is None:
        out.append("the map has no _ModuleEntryPoint")
    elif img.entry_rva != entry - img.image_base:
        named = [n for n, a in symbols.items() if a == img.entry_rva + img.image_base]
        out.append(f"entry point {img.entry_rva:#x} ({', '.join(named) or 'no symbol'}) is not _ModuleEntryPoint "
                   f"({entry:#x})")
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("image")
    ap.add_argument("--map", help="lld-link map (default: the image's name with .map)")
    ap.add_argument("--keep", action="store_true", help="do not delete a failing image")
    args = ap.parse_args()
    map_path = args.map or os.path.splitext(args.image)[0] + ".map"
    try:
        found = problems(pe32.load(args.image), pe32.map_symbols(map_path))
    except (OSError, ValueError) as e:
        found = [str(e)]
    if not found:
        print(f"image check: {os.path.basename(args.image)} runs in place (read-only, no imports, relocatable)")
        return 0
    for p in found:
        print(f"image check: {args.image}: {p}", file=sys.stderr)
    if not args.keep and os.path.exists(args.image):
        os.remove(args.image)
    return 1


if __name__ == "__main__":
    sys.exit(main())
