#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Checks that a PE32 image can run in place from flash as a PEIM; deletes the image when it cannot.

Rules for both builds: IA32 PE32, EFI boot-service-driver subsystem, no import of any kind, a non-empty
base relocation table in a .reloc section (HIGHLOW entries only), file offsets equal to section addresses,
no uninitialised-data section, and the entry point at _ModuleEntryPoint.

The CMake image (lld-link, with its map): no writable section at all (no .data, no .bss, no writable static
locals).

An EDK II image (GenFw from the linked ELF, given with --elf): EDK II's link keeps a writable .data section
for what AutoGen.c defines (patchable PCDs; under LTO its GUIDs too). It passes only when the ELF is the
one the image was made from (every section at the same address with the same bytes), every object in a
writable section is defined in an AutoGen.c (the compilation unit the ELF's DWARF names for it, or the
object the map names) or is one of the few globals of newer EDK II libraries that their code only reads
(READ_ONLY_GLOBALS), every other byte there is zero fill or GenFw's debug directory, and no instruction
stores to an address in it. A write through a pointer to such an object is not seen by this check; the
references that take an address are listed with -v.

Exit status: 0 the image passes; 1 it fails, a line per problem (a malformed or truncated image is one), and
it is deleted unless --keep (a line more when its folder does not let it go); 2 an argument cannot be used (a
missing image or map, a map without _ModuleEntryPoint when the image's own rules pass, an ELF without it, a
file that is no ELF, anything but a regular file): one line, and the image is kept. Only the image is ever
deleted, and only for a fault of its own.
"""
import bisect
import collections
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import cli  # noqa: E402
import elf32  # noqa: E402
import pe32  # noqa: E402

# Instructions whose memory operand, even in the destination place, is only read.
READ_ONLY = re.compile(r"^(cmp|test|push|call|j|bt[lwq]?$|lea|nop|prefetch|fld|fild|fcom|ficom|fu?comi?|"
                       r"f(i?)(add|sub|subr|mul|div|divr)[slq]?$)")
# Writable globals of EDK II's own libraries (since edk2-stable202502) that no code of theirs stores to:
# {symbol: the source file that defines it}. The store check below still applies to them.
READ_ONLY_GLOBALS = {
    "__stack_chk_guard": ("StackCheckLibNullGcc.c", "StackCheckLibCommonGcc.c"),  # the stack cookie
    "mDeadLoopComparator": ("CpuDeadLoop.c",),  # read in CpuDeadLoop's loop, changed only by a debugger
}
INSN = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*?)\s*$")


def is_library_global(input_section, obj):
    """An input section (.bss.NAME or .data.NAME, as GCC's -fdata-sections names them) that holds one of
    READ_ONLY_GLOBALS, from the object its defining file compiles to."""
    m = re.fullmatch(r"\.(?:bss|data)\.(\w+)", input_section)
    return bool(m) and obj in (os.path.splitext(f)[0] + ".obj" for f in READ_ONLY_GLOBALS.get(m.group(1), ()))


def common_problems(img):
    out = []
    if img.machine != pe32.IMAGE_FILE_MACHINE_I386:
        out.append(f"machine {img.machine:#x} is not i386")
    if img.subsystem != pe32.SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER:
        out.append(f"subsystem {img.subsystem} is not EFI boot service driver (11)")
    for s in img.sections:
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
        relocations = img.relocations()
        if not relocations:
            out.append("the relocation section holds no relocation")
        for rva, kind in relocations:
            if kind != pe32.REL_BASED_HIGHLOW:
                out.append(f"relocation type {kind} at {rva:#x} is not HIGHLOW")
    return out


def problems(img, symbols):
    """The CMake image's rules: the common ones, no writable section, the entry named by the lld-link map."""
    out = common_problems(img)
    for s in img.sections:
        if s.characteristics & pe32.SCN_MEM_WRITE:
            out.append(f"section {s.name} is writable")
    entry = symbols.get("__ModuleEntryPoint")
    if entry is not None and img.entry_rva != entry - img.image_base:
        named = [n for n, a in symbols.items() if a == img.entry_rva + img.image_base]
        out.append(f"entry point {img.entry_rva:#x} ({', '.join(named) or 'no symbol'}) is not _ModuleEntryPoint "
                   f"({entry:#x})")
    return out


def debug_directory_ranges(img):
    """[start, end) RVAs that GenFw's debug directory and the records it points to take."""
    rva, size = img.directory(pe32.DIR_DEBUG)
    if not size:
        return []
    ranges = [(rva, rva + size)]
    for off in range(0, size - 27, 28):
        entry = img.read(rva + off, 28)
        data_size, data_rva = int.from_bytes(entry[16:20], "little"), int.from_bytes(entry[20:24], "little")
        if data_size and data_rva:
            ranges.append((data_rva, data_rva + data_size))
    return ranges


def instructions(elf_path):
    out = subprocess.run(["llvm-objdump", "-d", "--no-show-raw-insn", elf_path], check=True, capture_output=True,
                         text=True, errors="replace").stdout
    insns = []
    for line in out.splitlines():
        m = INSN.match(line)
        if m:
            insns.append((int(m.group(1), 16), m.group(2), m.group(3).split("#", 1)[0].strip()))
    return insns


def stores_into(insn, value):
    """True when the instruction writes to the absolute address value (its last operand, AT&T order)."""
    _, op, args = insn
    if READ_ONLY.match(op):
        return False
    last = args.rsplit(",", 1)[-1].strip() if args else ""
    m = re.fullmatch(r"(-?(?:0x[0-9a-f]+|\d+))(\([^)]*\))?", last)
    return bool(m) and int(m.group(1), 0) & 0xFFFFFFFF == value


def elf_problems(img, elf):
    """Whether the image is the ELF's: each allocated section at its address with the same bytes."""
    out = []
    by_name = {s.name: s for s in img.sections}
    alloc = [s for s in elf.sections if s.alloc and s.size]
    for s in alloc:
        p = by_name.get(s.name)
        if p is None or p.virtual_address != s.addr or p.virtual_size < s.size:
            out.append(f"the ELF's {s.name} ({s.size} bytes at {s.addr:#x}) is not in the image at its address: "
                       f"is {elf.path} the ELF this image was made from?")
        elif img.read(s.addr, s.size) != elf.contents(s):
            out.append(f"the image's {s.name} differs from the ELF's: is {elf.path} the ELF this image was made from?")
    for p in img.sections:
        if p.name != ".reloc" and not any(s.name == p.name for s in alloc):
            out.append(f"section {p.name} of the image has no counterpart in the ELF")
    return out


def entry_problems(img, elf):
    entry = elf.symbol("_ModuleEntryPoint")
    if img.entry_rva != entry.value:
        named = [s.name for s in elf.functions() if s.value == img.entry_rva]
        return [f"entry point {img.entry_rva:#x} ({', '.join(named) or 'no symbol'}) is not _ModuleEntryPoint "
                f"({entry.value:#x})"]
    return []


def genfw_tail_problems(img, p, s, debug_ranges):
    """GenFw's part: what follows the ELF section must be its debug directory and records, or zeros."""
    data = img.read(p.virtual_address, p.virtual_size)
    for rva in range(s.addr + s.size, p.virtual_address + p.virtual_size):
        if data[rva - p.virtual_address] and not any(a <= rva < b for a, b in debug_ranges):
            return [f"section {p.name}: byte at {rva:#x} after the ELF's section is neither zero nor GenFw's "
                    f"debug directory"]
    return []


def input_section_problems(p, inputs):
    """The ELF's part: every byte in an object from AutoGen.c, or zero fill."""
    out = []
    for name, address, size, obj in inputs:
        base = os.path.basename(obj.split("(")[-1].rstrip(")"))
        if size and name != "*fill*" and ".ltrans" not in base and base != "AutoGen.obj" and \
                not is_library_global(name, base):
            out.append(f"section {p.name}: input section {name} ({size} bytes at {address:#x}) comes from {obj}, "
                       f"not from AutoGen")
    return out


def object_problems(p, s, elf, dwarf, inputs, objects):
    """Where each object of the section is defined; returns the problems, the kinds of AutoGen's objects and
    the read-only library globals among them."""
    out = []
    covered = bytearray(s.size)
    kinds = collections.Counter()
    library_globals = []
    for o in objects:
        # By address: GCC renames a function's static (Count.0) and LTO's private copies in the symbol table.
        origin = dwarf.variables.get(o.value)
        unit = origin[1] if origin else None
        if unit is None:
            unit = next((obj for name, a, size, obj in inputs if a <= o.value < a + size and ".ltrans" not in obj),
                        None)
        if unit is None:
            out.append(f"section {p.name}: {o.name} ({o.size} bytes at {o.value:#x}): neither the DWARF nor the "
                       f"map says where it is defined")
        elif os.path.basename(unit) in READ_ONLY_GLOBALS.get(o.name, ()):
            library_globals.append(o.name)
        elif os.path.basename(unit) not in ("AutoGen.c", "AutoGen.obj"):
            out.append(f"section {p.name}: {o.name} ({o.size} bytes at {o.value:#x}) is defined in {unit}, "
                       f"not in AutoGen")
        else:
            kinds["patchable PCD" if o.name.startswith("_gPcd_BinaryPatch_") else
                  "GUID" if re.fullmatch(r"g\w*Guid", o.name) else "other"] += 1
        a, b = o.value - s.addr, o.value - s.addr + o.size
        covered[a:b] = b"\1" * len(covered[a:b])
    contents = elf.contents(s)
    stray = [i for i in range(s.size) if not covered[i] and contents[i]]
    if stray:
        out.append(f"section {p.name}: {len(stray)} bytes from {s.addr + stray[0]:#x} belong to no object")
    return out, kinds, library_globals


def store_problems(p, s, elf, objects, code):
    """The code must not store to the section; returns the problems and the other references by target.
    code: the ELF's instructions, disassembled on first use (a one-element list)."""
    out = []
    refs = elf.absolute_references(s)
    if refs and not code:
        code.append(instructions(elf.path))
    insns = code[0] if code else []
    starts = [a for a, _, _ in insns]
    taken = collections.Counter()
    names = {o.value: o.name for o in objects}
    for place, value in refs:
        i = bisect.bisect_right(starts, place) - 1 if insns else -1
        if i < 0:
            continue
        target = next((o.name for o in objects if o.value <= value < o.value + max(o.size, 1)), f"{value:#x}")
        if stores_into(insns[i], value):
            out.append(f"section {p.name}: the instruction at {insns[i][0]:#x} ({insns[i][1]} {insns[i][2]}) "
                       f"stores to {target}")
        else:
            taken[names.get(value, target)] += 1
    return out, taken


def writable_notes(p, s, kinds, library_globals, taken):
    summary = ", ".join(f"{n} {k}{'s' if n > 1 else ''}" for k, n in sorted(kinds.items(), key=lambda x: x[0]))
    also = f" and EDK II's read-only library globals ({', '.join(library_globals)})" if library_globals else ""
    notes = [f"writable {p.name}: {s.size} bytes from AutoGen ({summary or 'nothing'}){also}, "
             f"{p.virtual_size - s.size} bytes from GenFw (debug directory and padding); "
             f"no instruction stores to it"]
    if taken:
        notes.append(f"  references that read or take an address in {p.name}: "
                     + ", ".join(f"{n} x{c}" for n, c in sorted(taken.items())))
    return notes


def edk2_problems(img, elf, dwarf, map_path, notes):
    """An EDK II image's rules: the common ones, the ELF behind it, writable data only from AutoGen."""
    out = common_problems(img) + elf_problems(img, elf)
    if out:
        return out
    out += entry_problems(img, elf)
    debug_ranges = debug_directory_ranges(img)
    code = []
    for p in img.sections:
        if not p.characteristics & pe32.SCN_MEM_WRITE:
            continue
        s = elf.section(p.name)
        out += genfw_tail_problems(img, p, s, debug_ranges)
        inputs = elf32.map_input_sections(map_path, p.name) if map_path else []
        out += input_section_problems(p, inputs)
        objects = sorted((o for o in elf.objects() if s.addr <= o.value < s.addr + s.size), key=lambda o: o.value)
        found, kinds, library_globals = object_problems(p, s, elf, dwarf, inputs, objects)
        out += found
        stores, taken = store_problems(p, s, elf, objects, code)
        out += stores
        notes += writable_notes(p, s, kinds, library_globals, taken)
    return out


class UsageError(Exception):
    """An argument the check cannot use (a missing map, an ELF that is not one): exit 2, the image is kept."""

    def __init__(self, path, problem):
        super().__init__(f"{path}: {problem}")


def read_inputs(args):
    """The image's bytes and what the check needs beside it; UsageError (or cli.Refused, which cli.run makes
    exit 2) when one cannot be used: the caller's mistake, not the image's, so the image stays."""
    data = cli.read_bytes(args.image, cli.IMAGE_LIMIT)
    if args.elf:
        try:
            elf = elf32.Elf32(args.elf)
            dwarf = elf32.Dwarf(args.elf)
        except OSError as e:
            raise UsageError(args.elf, f"cannot read the ELF: {e.strerror}")
        except (elf32.ElfError, subprocess.CalledProcessError, ValueError, IndexError) as e:
            raise UsageError(args.elf, f"not a readable ELF: {e}")
        if elf.symbol("_ModuleEntryPoint") is None:
            raise UsageError(args.elf, "the ELF has no _ModuleEntryPoint: not a module's ELF")
        map_path = args.map or elf32.find_map(args.elf, args.image)
        if map_path:
            try:
                elf32.map_input_sections(map_path, ".data")
            except (OSError, UnicodeDecodeError) as e:
                raise UsageError(map_path, f"cannot read the map: {getattr(e, 'strerror', None) or e}")
        return data, (elf, dwarf, map_path)
    map_path = args.map or os.path.splitext(args.image)[0] + ".map"
    return data, pe32.map_symbols(map_path)


def main():
    ap = cli.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("image")
    ap.add_argument("--map", help="linker map: lld-link's for the CMake image (default: the image's name with "
                                  ".map), GNU ld's for an EDK II image (default: found beside the ELF or in the "
                                  "module's DEBUG folder)")
    ap.add_argument("--elf", help="an EDK II image: the ELF GenFw made it from (.debug, or .dll with its symbols)")
    ap.add_argument("--keep", action="store_true", help="do not delete a failing image")
    ap.add_argument("-v", "--verbose", action="store_true", help="also list the references into writable data")
    args = ap.parse_args()
    notes = []
    try:
        data, inputs = read_inputs(args)
        try:
            img = pe32.parse(data)
            found = edk2_problems(img, *inputs, notes) if args.elf else problems(img, inputs)
        except pe32.Pe32Error as e:
            found = [str(e)]
        if not found and not args.elf and "__ModuleEntryPoint" not in inputs:
            # The image's own rules pass; the entry rule needs a map of this image, which this is not.
            raise UsageError(args.map or os.path.splitext(args.image)[0] + ".map",
                             "the map has no _ModuleEntryPoint: not the lld-link map of a module")
    except UsageError as e:
        print(f"image check: {e}", file=sys.stderr)
        return 2
    except elf32.ElfError as e:
        print(f"image check: {args.elf}: not a readable ELF: {e}", file=sys.stderr)
        return 2
    except (OSError, subprocess.CalledProcessError) as e:
        # The disassembler is missing or refused the ELF: the check could not run, so the image stays.
        print(f"image check: {args.elf or args.image}: cannot disassemble: {e}", file=sys.stderr)
        return 2
    if not found:
        kind = "EDK II image" if args.elf else "image"
        data_rule = "writable data from AutoGen and read-only globals only" if args.elf else "read-only"
        print(f"image check: {kind} {os.path.basename(args.image)} runs in place "
              f"({data_rule}, no imports, relocatable)")
        for n in notes if args.verbose else notes[:1]:
            print(f"image check: {n}")
        return 0
    for p in found:
        print(f"image check: {args.image}: {p}", file=sys.stderr)
    if not args.keep and os.path.exists(args.image):
        # Only the image is ever deleted, and only for a fault of its own (a bad map or ELF ends above).
        try:
            os.remove(args.image)
        except OSError as e:
            print(f"image check: {args.image}: cannot delete the failing image: {e.strerror}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    cli.run(main, "image check")
