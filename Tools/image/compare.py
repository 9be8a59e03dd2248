#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Size and stack of the CMake-built and the EDK II-built image side by side.

    compare.py build/ia32/Image/LogKelEventPei.efi .../Build/LogKelPkg/RELEASE_GCC5/IA32/LogKelEventPei.efi

The figures are report.py's for each image (the same budgets, the same three chains); how each was
obtained is printed below the table, and --chains prints each chain with its frames.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import cli  # noqa: E402
import elf32  # noqa: E402
import report  # noqa: E402


def measure_cmake(img, prog):
    s = report.sizes(img)
    s["writable_from"] = ""
    return s, prog, {}, ("sizes from the section headers (.text, .rdata); chains from the stack pointer followed "
                         "through the image's disassembly, frames listed from -fstack-usage")


def measure_edk2(img, elf_path, map_path, prog, shown):
    elf = elf32.Elf32(elf_path)
    s = report.sizes(img, map_path)
    autogen = sum(x.size for x in elf.sections if x.alloc and x.flags & elf32.SHF_WRITE)
    s["writable_from"] = f"{autogen} AutoGen, {s['writable'] - autogen} GenFw" if s["writable"] else ""
    split = "split into code and read-only data by the map's input sections" if map_path else "not split (no map)"
    return s, prog, shown, (f"sizes from the section headers, .text {split}; chains "
                            f"and frames from the stack pointer followed through the "
                            f"disassembly of {os.path.basename(elf_path)} (-flto leaves no "
                            f"-fstack-usage per object)")


def budget(value, limit):
    return f"{value} {'met' if value <= limit else 'NOT met'}"


def main():
    ap = cli.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("cmake_image")
    ap.add_argument("edk2_image")
    ap.add_argument("--cmake-map", help="default: the image's name with .map")
    ap.add_argument("--cmake-objects", help="the CMake build directory with the .su files (default: two levels "
                                            "above the image)")
    ap.add_argument("--edk2-elf", help="the ELF GenFw made the EDK II image from (default: the .debug beside it)")
    ap.add_argument("--edk2-map", help="EDK II's linker map (default: beside the ELF or in the module's DEBUG "
                                       "folder)")
    ap.add_argument("--chains", action="store_true", help="print each image's chains with their frames")
    args = ap.parse_args()

    cmake_map = args.cmake_map or os.path.splitext(args.cmake_image)[0] + ".map"
    objects = args.cmake_objects or os.path.dirname(os.path.dirname(os.path.abspath(args.cmake_image)))
    elf_path = elf32.find_elf(args.edk2_image, args.edk2_elf)
    try:
        if elf_path is None:
            raise report.InputError(args.edk2_image, "no ELF beside it: give --edk2-elf" if
                                    os.path.exists(args.edk2_image) else "cannot read the image: no such file")
        edk2_map = args.edk2_map or elf32.find_map(elf_path, args.edk2_image)
        cmake_img, _, cmake_prog, _ = report.load(report.parse_args(["--image", args.cmake_image, "--map", cmake_map,
                                                                     "--objects", objects]))
        edk2_img, _, edk2_prog, edk2_shown = report.load(report.parse_args(
            ["--image", args.edk2_image, "--elf", elf_path] + (["--map", edk2_map] if edk2_map else [])))
    except report.InputError as e:
        print(f"compare: {e}", file=sys.stderr)
        return 2
    columns = [("CMake (clang, lld-link)",) + measure_cmake(cmake_img, cmake_prog),
               ("EDK II (GCC5, GenFw)",) + measure_edk2(edk2_img, elf_path, edk2_map, edk2_prog, edk2_shown)]

    rows = []

    def row(label, values):
        rows.append((label, [str(v) for v in values]))

    row("", [c[0] for c in columns])
    row("code (bytes)", [c[1]["code"] for c in columns])
    row("read-only data", [c[1]["rodata"] if c[1]["rodata"] is not None else "-" for c in columns])
    row(f"code + read-only data (<= {report.CODE_BUDGET})",
        [budget(c[1]["code"] + (c[1]["rodata"] or 0), report.CODE_BUDGET) for c in columns])
    row("writable data", [f"{c[1]['writable']}" + (f" ({c[1]['writable_from']})" if c[1]["writable_from"] else "")
                          for c in columns])
    row("base relocations", [c[1]["relocations"] for c in columns])
    row("section alignment", [f"{c[1]['alignment']:#x}" for c in columns])
    row("file size", [f"{c[1]['file']}" + (f" ({c[1]['symbols']} COFF symbols)" if c[1]["symbols"] else "")
                      for c in columns])
    chains = [report.chains(c[2]) for c in columns]
    row(f"stack (<= {report.STACK_BUDGET}), bytes:", ["", ""])
    for i, (title, _, _, _) in enumerate(chains[0]):
        label = "  " + (title.split(" (")[0] if "(" in title else title)
        row(label, [budget(ch[i][1], report.STACK_BUDGET) if ch[i][1] is not None else "no path" for ch in chains])

    width = max(len(r[0]) for r in rows) + 2
    colw = max(len(v) for r in rows for v in r[1]) + 3
    for label, values in rows:
        print(f"{label:{width}}" + "".join(f"{v:{colw}}" for v in values).rstrip())
    print()
    for name, _, _, _, how in columns:
        print(f"{name}: {how}")
    if args.chains:
        for name, _, prog, shown, _ in columns:
            print(f"\n{name}:")
            report.print_chains(prog, shown)
    return 0


if __name__ == "__main__":
    cli.run(main, "compare")
