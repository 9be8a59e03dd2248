# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The ELF side of an EDK II-built image: GenFw makes the PE32 from the linked ELF (`.dll`, stripped; the
same link with its symbols and DWARF is kept as `.debug`), at the same addresses. This module reads that
ELF (sections, symbols, relocations) and the two facts of its DWARF the image tools need: which
translation unit defines each variable at an address, and which functions hold an inlined copy of which.
"""
import os
import re
import struct
import subprocess
import sys
from dataclasses import dataclass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import cli  # noqa: E402

SHT_SYMTAB, SHT_NOBITS, SHT_REL = 2, 8, 9
SHF_WRITE, SHF_ALLOC, SHF_EXECINSTR = 1, 2, 4
STT_OBJECT, STT_FUNC = 1, 2
R_386_32 = 1
# GCC's clones and partitions of one source function: Foo.constprop.0, Foo.isra.0, Foo.part.0, Foo.cold,
# Foo.lto_priv.0 (and combinations).
CLONE_SUFFIX = re.compile(r"(\.(constprop|isra|part|cold|lto_priv|localalias)(\.\d+)?)+$")


@dataclass
class Section:
    name: str
    type: int
    flags: int
    addr: int
    offset: int
    size: int
    link: int
    info: int

    @property
    def alloc(self):
        return bool(self.flags & SHF_ALLOC)


@dataclass
class Symbol:
    name: str
    value: int
    size: int
    type: int
    bind: int
    shndx: int


class ElfError(ValueError):
    """The file is not a well-formed 32-bit little-endian ELF (truncated, or a table outside the file)."""


class Elf32:
    def __init__(self, path):
        self.path = path
        self.data = cli.read_bytes(path, cli.IMAGE_LIMIT)
        d = self.data
        if len(d) < 52 or d[:4] != b"\x7fELF" or d[4] != 1 or d[5] != 1:
            raise ElfError("not a 32-bit little-endian ELF file")
        (_, _, self.machine, _, self.entry, _, shoff, _, _, _, _, shentsize, shnum,
         shstrndx) = struct.unpack_from("<16sHHIIIIIHHHHHH", d, 0)
        if shnum and (shentsize < 40 or shoff + shnum * shentsize > len(d) or shstrndx >= shnum):
            raise ElfError(f"the section header table ({shnum} entries of {shentsize} bytes at {shoff:#x}) "
                           f"or its string table index {shstrndx} lies outside the file ({len(d):#x} bytes)")
        raw = [struct.unpack_from("<IIIIIIIIII", d, shoff + i * shentsize) for i in range(shnum)]
        for i, r in enumerate(raw):
            if r[1] != SHT_NOBITS and r[4] + r[5] > len(d):
                raise ElfError(f"section {i} ({r[5]:#x} bytes at file offset {r[4]:#x}) runs past the end "
                               f"of the file ({len(d):#x})")
        strtab = raw[shstrndx] if raw else None
        self.sections = [Section(self._str(strtab, r[0]), r[1], r[2], r[3], r[4], r[5], r[6], r[7]) for r in raw]
        self.symbols = []
        for s in self.sections:
            if s.type == SHT_SYMTAB:
                if s.link >= len(raw):
                    raise ElfError(f"the symbol table names string table {s.link}, which does not exist")
                names = raw[s.link]
                for off in range(s.offset, s.offset + s.size - 15, 16):
                    name, value, size, info, _, shndx = struct.unpack_from("<IIIBBH", d, off)
                    self.symbols.append(Symbol(self._str(names, name), value, size, info & 0xF, info >> 4, shndx))

    def _str(self, table, index):
        """The name at index of a string table section (its raw header); ElfError when it is outside it."""
        start, size = table[4], table[5]
        end = self.data.find(b"\0", start + index, start + size)
        if index >= size or end < 0:
            raise ElfError(f"a name at {index:#x} lies outside its {size:#x}-byte string table")
        return self.data[start + index:end].decode("ascii", "replace")

    def section(self, name):
        return next((s for s in self.sections if s.name == name), None)

    def contents(self, section):
        if section.type == SHT_NOBITS:
            return bytes(section.size)
        return self.data[section.offset:section.offset + section.size]

    def functions(self):
        return [s for s in self.symbols if s.type == STT_FUNC and s.size]

    def objects(self):
        return [s for s in self.symbols if s.type == STT_OBJECT]

    def symbol(self, name):
        return next((s for s in self.symbols if s.name == name and s.type in (STT_FUNC, STT_OBJECT)), None)

    def absolute_references(self, target):
        """(place, address) of every R_386_32 relocation in the ELF's allocated sections whose linked value
        (the address it holds; REL relocations keep the addend in place) is in the section target."""
        out = []
        for rel in self.sections:
            if rel.type != SHT_REL or not (0 < rel.info < len(self.sections)) or not self.sections[rel.info].alloc:
                continue
            where = self.sections[rel.info]
            for off in range(rel.offset, rel.offset + rel.size - 7, 8):
                place, info = struct.unpack_from("<II", self.data, off)
                if info & 0xFF != R_386_32:
                    continue
                at = where.offset + place - where.addr
                if not where.offset <= at <= where.offset + where.size - 4 or where.type == SHT_NOBITS:
                    raise ElfError(f"a relocation at {place:#x} lies outside {where.name}")
                (value,) = struct.unpack_from("<I", self.data, at)
                if target.addr <= value < target.addr + target.size:
                    out.append((place, value))
        return out


def demangle(names):
    """Itanium names demangled for display (llvm-cxxfilt), clone suffixes kept; {name: shown name}."""
    names = list(names)
    try:
        out = subprocess.run(["llvm-cxxfilt"], input="\n".join(names), capture_output=True, text=True,
                             errors="replace", check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return {n: n for n in names}
    return dict(zip(names, out)) if len(out) == len(names) else {n: n for n in names}


def source_names(names):
    """{symbol: the function's source name}: a GCC clone suffix dropped, a C++ name demangled and cut to its
    last component (the name its source and its DWARF use)."""
    names = list(names)
    shown = demangle(CLONE_SUFFIX.sub("", n) for n in names)
    out = {}
    for n in names:
        d = shown.get(CLONE_SUFFIX.sub("", n), n)
        d = d.split("(", 1)[0] if d.startswith("(anonymous") is False else d.split(")::", 1)[1].split("(", 1)[0]
        out[n] = d.rsplit("::", 1)[-1]
    return out


DIE = re.compile(r"^0x([0-9a-f]+):(\s+)(DW_TAG_\w+|NULL)")
ATTR = re.compile(r"^\s+(DW_AT_\w+)\s+\((.*?)\)?$")
RANGE = re.compile(r"^\s+\[(0x[0-9a-f]+), 0x[0-9a-f]+\)")
REF = re.compile(r"^0x([0-9a-f]+)(?: \"(.*)\")?")


class Dwarf:
    """What the image tools read from the ELF's DWARF, through llvm-dwarfdump's text form.

    variables: {address: (name, defining compilation unit)}. With LTO the DIE that holds a variable's
    address sits in an artificial unit and names its definition in the unit it was compiled from through
    DW_AT_abstract_origin; that unit is the defining one.
    inlined: [(function name, address of the inlined copy)] for every inlined subroutine."""

    def __init__(self, path):
        out = subprocess.run(["llvm-dwarfdump", "--debug-info", path], capture_output=True, text=True,
                             errors="replace", check=True).stdout
        dies = {}  # offset: [tag, unit, attrs]
        units = []
        current = None
        for line in out.splitlines():
            m = DIE.match(line)
            if m:
                offset, tag = int(m.group(1), 16), m.group(3)
                if tag == "DW_TAG_compile_unit":
                    units.append("")
                current = None if tag == "NULL" else [tag, len(units) - 1, {}]
                if current:
                    dies[offset] = current
                continue
            m = RANGE.match(line)
            if m and current is not None:
                current[2].setdefault("first_range", m.group(1))
                continue
            m = ATTR.match(line)
            if m and current is not None:
                current[2][m.group(1)] = m.group(2) or ""
                if current[0] == "DW_TAG_compile_unit" and m.group(1) == "DW_AT_name":
                    units[current[1]] = m.group(2).strip('"')
        self.units = units
        self.variables = {}
        self.inlined = []
        for offset, (tag, unit, attrs) in dies.items():
            location = re.search(r"DW_OP_addr (0x[0-9a-f]+)", attrs.get("DW_AT_location", ""))
            if tag == "DW_TAG_variable" and location:
                address = int(location.group(1), 16)
                origin, name, seen = offset, attrs.get("DW_AT_name", "").strip('"'), set()
                while "DW_AT_abstract_origin" in dies.get(origin, ("", 0, {}))[2] and origin not in seen:
                    seen.add(origin)
                    ref = REF.match(dies[origin][2]["DW_AT_abstract_origin"])
                    origin, name = int(ref.group(1), 16), ref.group(2) or name
                defining = units[dies[origin][1]] if origin in dies else units[unit]
                self.variables[address] = (name, defining)
            elif tag == "DW_TAG_inlined_subroutine":
                ref = REF.match(attrs.get("DW_AT_abstract_origin", ""))
                pc = attrs.get("DW_AT_entry_pc") or attrs.get("DW_AT_low_pc") or attrs.get("first_range")
                if ref and ref.group(2) and pc:
                    self.inlined.append((ref.group(2), int(pc.strip("()").split()[0], 16)))


def find_elf(efi_path, elf=None):
    """The ELF with symbols that an EDK II .efi was made from: given, or the .debug beside the .efi (EDK II
    copies it there), or the .debug/.dll in the module's DEBUG folder."""
    if elf:
        return elf
    stem = os.path.splitext(efi_path)[0]
    for candidate in (stem + ".debug", stem + ".dll"):
        if os.path.exists(candidate):
            return candidate
    return None


def find_map(elf_path, efi_path=None):
    """EDK II's linker map for the module: beside the ELF, or in the module's DEBUG folder under the build
    folder that holds the .efi. None when there is none."""
    base = os.path.splitext(os.path.basename(elf_path))[0]
    for folder in filter(None, (os.path.dirname(elf_path), efi_path and os.path.dirname(efi_path))):
        candidate = os.path.join(folder, base + ".map")
        if os.path.exists(candidate):
            return candidate
    if efi_path:
        for root, _, files in os.walk(os.path.dirname(os.path.abspath(efi_path))):
            if os.path.basename(root) == "DEBUG" and base + ".map" in files:
                return os.path.join(root, base + ".map")
    return None


def map_input_sections(map_path, output_section):
    """(input section name, address, size, object) of every input section the GNU ld map places in
    output_section, the fill between them as '*fill*'."""
    out, inside, pending = [], False, None
    for line in cli.read_text(map_path).splitlines():
        if re.match(r"^\S", line):
            inside = line.split()[0] == output_section
            pending = None
            continue
        if not inside:
            continue
        m = re.match(r"^ (\*fill\*|\.\S+)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)(?:\s+(.*))?)?$", line)
        if m and m.group(2):
            out.append((m.group(1), int(m.group(2), 16), int(m.group(3), 16), m.group(4) or ""))
            pending = None
        elif m:
            pending = m.group(1)
        elif pending:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)(?:\s+(.*))?$", line)
            if m:
                out.append((pending, int(m.group(1), 16), int(m.group(2), 16), m.group(3) or ""))
            pending = None
    return out
