# SPDX-License-Identifier: BSD-2-Clause-Patent
"""A small PE32 reader for the image tools: headers, sections, data directories, base relocations."""
import os
import re
import struct
import sys
from dataclasses import dataclass, field

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import cli  # noqa: E402

IMAGE_FILE_MACHINE_I386 = 0x014C
PE32_MAGIC = 0x10B
SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER = 11
SCN_CNT_CODE = 0x00000020
SCN_CNT_INITIALIZED_DATA = 0x00000040
SCN_CNT_UNINITIALIZED_DATA = 0x00000080
SCN_MEM_EXECUTE = 0x20000000
SCN_MEM_WRITE = 0x80000000
DIR_EXPORT, DIR_IMPORT, DIR_BASERELOC, DIR_DEBUG, DIR_TLS, DIR_IAT, DIR_DELAY_IMPORT = 0, 1, 5, 6, 9, 12, 13
REL_BASED_ABSOLUTE, REL_BASED_HIGHLOW = 0, 3


class Pe32Error(ValueError):
    """The bytes are not a well-formed PE32 image (truncated, or a header field that cannot be true)."""


@dataclass
class Section:
    name: str
    virtual_address: int
    virtual_size: int
    raw_offset: int
    raw_size: int
    characteristics: int


@dataclass
class Pe32:
    data: bytes
    machine: int = 0
    magic: int = 0
    entry_rva: int = 0
    image_base: int = 0
    section_alignment: int = 0
    file_alignment: int = 0
    size_of_image: int = 0
    size_of_headers: int = 0
    subsystem: int = 0
    symbol_table_offset: int = 0
    symbol_count: int = 0
    directories: list = field(default_factory=list)
    sections: list = field(default_factory=list)
    base_relocations: list = field(default_factory=list)

    def symbol_table_bytes(self):
        """Bytes of the COFF symbol and string tables at the end of the file (lld-link's /debug:symtab)."""
        if not self.symbol_table_offset:
            return 0
        strings = self.symbol_table_offset + 18 * self.symbol_count
        size = struct.unpack_from("<I", self.data, strings)[0] if strings + 4 <= len(self.data) else 0
        return 18 * self.symbol_count + size

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def section(self, name):
        return next((s for s in self.sections if s.name == name), None)

    def read(self, rva, size):
        for s in self.sections:
            if s.virtual_address <= rva and rva + size <= s.virtual_address + max(s.virtual_size, s.raw_size):
                # Exactly size bytes: what the file holds of the section, then the zeros the loader fills in.
                start = rva - s.virtual_address
                held = self.data[s.raw_offset + start:s.raw_offset + min(start + size, s.raw_size)] \
                    if start < s.raw_size else b""
                return held + bytes(size - len(held))
        raise Pe32Error(f"RVA {rva:#x}+{size} is outside every section")

    def relocations(self):
        """(rva, type) of every base relocation entry, padding entries left out."""
        return list(self.base_relocations)

    def _parse_relocations(self):
        rva, size = self.directory(DIR_BASERELOC)
        out = []
        end = rva + size
        while rva < end:
            if rva + 8 > end:
                raise Pe32Error(f"base relocation block at {rva:#x} runs past the directory's end {end:#x}")
            page, block = struct.unpack_from("<II", self.read(rva, 8))
            if block < 8 or block % 2 or rva + block > end:
                raise Pe32Error(f"base relocation block at {rva:#x} has size {block:#x}: not an even size of at "
                                f"least 8 within the directory (ends at {end:#x})")
            entries = self.read(rva + 8, block - 8)
            for (word,) in struct.iter_unpack("<H", entries):
                kind, offset = word >> 12, word & 0xFFF
                if kind == REL_BASED_ABSOLUTE:
                    continue
                if page + offset + 4 > self.size_of_image:
                    raise Pe32Error(f"base relocation at {page + offset:#x} lies outside the image "
                                    f"({self.size_of_image:#x} bytes)")
                out.append((page + offset, kind))
            rva += block
        return out


def _power_of_two(value):
    return value and not value & (value - 1)


def parse(data):
    """The image's headers, sections and directories; Pe32Error unless every structure lies inside the file
    and agrees with the others (what the tools read later cannot then fall off the end)."""
    data = bytes(data)
    if len(data) < 0x40:
        raise Pe32Error(f"truncated: {len(data)} bytes, shorter than the 64-byte DOS header")
    if data[:2] != b"MZ":
        raise Pe32Error("no MZ header")
    (pe_off,) = struct.unpack_from("<I", data, 0x3C)
    if pe_off + 24 > len(data):
        raise Pe32Error(f"truncated: the PE header at {pe_off:#x} runs past the end of the file ({len(data):#x})")
    if data[pe_off:pe_off + 4] != b"PE\0\0":
        raise Pe32Error("no PE signature")
    img = Pe32(data)
    (img.machine, nsections, _, img.symbol_table_offset, img.symbol_count, opt_size,
     _) = struct.unpack_from("<HHIIIHH", data, pe_off + 4)
    opt = pe_off + 24
    if opt + 2 > len(data):
        raise Pe32Error(f"truncated: the optional header at {opt:#x} runs past the end of the file ({len(data):#x})")
    img.magic = struct.unpack_from("<H", data, opt)[0]
    if img.magic != PE32_MAGIC:
        raise Pe32Error(f"optional header magic {img.magic:#x} is not PE32")
    if opt_size < 96:
        raise Pe32Error(f"SizeOfOptionalHeader {opt_size} is shorter than PE32's 96 bytes")
    sec = opt + opt_size
    if sec > len(data):
        raise Pe32Error(f"truncated: the optional header ({opt_size} bytes at {opt:#x}) runs past the end of the "
                        f"file ({len(data):#x})")
    img.entry_rva = struct.unpack_from("<I", data, opt + 16)[0]
    img.image_base, img.section_alignment, img.file_alignment = struct.unpack_from("<III", data, opt + 28)
    img.size_of_image, img.size_of_headers = struct.unpack_from("<II", data, opt + 56)
    img.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
    ndirs = struct.unpack_from("<I", data, opt + 92)[0]
    if 96 + 8 * ndirs > opt_size:
        raise Pe32Error(f"NumberOfRvaAndSizes {ndirs} does not fit the {opt_size}-byte optional header")
    if not _power_of_two(img.file_alignment) or not _power_of_two(img.section_alignment) \
            or img.section_alignment < img.file_alignment:
        raise Pe32Error(f"SectionAlignment {img.section_alignment:#x} and FileAlignment {img.file_alignment:#x} "
                        f"are not powers of two with SectionAlignment the larger")
    if img.size_of_image % img.section_alignment:
        raise Pe32Error(f"SizeOfImage {img.size_of_image:#x} is not a multiple of SectionAlignment "
                        f"{img.section_alignment:#x}")
    img.directories = [struct.unpack_from("<II", data, opt + 96 + 8 * i) for i in range(ndirs)]
    if nsections == 0:
        raise Pe32Error("the image has no section")
    table_end = sec + 40 * nsections
    if table_end > len(data):
        raise Pe32Error(f"truncated: the table of {nsections} sections at {sec:#x} runs past the end of the file "
                        f"({len(data):#x})")
    if not table_end <= img.size_of_headers <= len(data):
        raise Pe32Error(f"SizeOfHeaders {img.size_of_headers:#x} does not cover the headers (up to {table_end:#x}) "
                        f"or runs past the end of the file ({len(data):#x})")
    for i in range(nsections):
        raw = struct.unpack_from("<8sIIIIIIHHI", data, sec + 40 * i)
        name = raw[0].rstrip(b"\0").decode("ascii", "replace")
        img.sections.append(Section(name, raw[2], raw[1], raw[4], raw[3], raw[9]))
    previous_end = img.size_of_headers
    for s in img.sections:
        if s.raw_size and (s.raw_offset < img.size_of_headers or s.raw_offset + s.raw_size > len(data)):
            raise Pe32Error(f"section {s.name}: {s.raw_size:#x} bytes of data at file offset {s.raw_offset:#x} lie "
                            f"outside the file's {len(data):#x} bytes after its headers")
        end = s.virtual_address + max(s.virtual_size, s.raw_size)
        if s.virtual_address % img.section_alignment or s.virtual_address < previous_end \
                or end > img.size_of_image:
            raise Pe32Error(f"section {s.name}: addresses {s.virtual_address:#x}-{end:#x} are not aligned to "
                            f"{img.section_alignment:#x}, overlap what comes before, or run past SizeOfImage "
                            f"{img.size_of_image:#x}")
        previous_end = end
    if img.entry_rva >= img.size_of_image:
        raise Pe32Error(f"entry point {img.entry_rva:#x} lies outside the image ({img.size_of_image:#x} bytes)")
    for index, (rva, size) in enumerate(img.directories):
        if size and rva + size > img.size_of_image:
            raise Pe32Error(f"data directory {index} ({size:#x} bytes at {rva:#x}) runs past SizeOfImage "
                            f"{img.size_of_image:#x}")
    if img.symbol_table_offset:
        strings = img.symbol_table_offset + 18 * img.symbol_count
        if strings + 4 > len(data) or strings + struct.unpack_from("<I", data, strings)[0] > len(data):
            raise Pe32Error(f"truncated: the COFF symbol table at {img.symbol_table_offset:#x} with its strings "
                            f"runs past the end of the file ({len(data):#x})")
    img.base_relocations = img._parse_relocations()
    return img


def load(path):
    return parse(cli.read_bytes(path, cli.IMAGE_LIMIT))


def map_symbols(map_path):
    """Symbols of an lld-link map (publics and statics) as {name: address}; the image base is 0."""
    symbols = {}
    for line in cli.read_text(map_path).splitlines():
        parts = line.split()
        if len(parts) >= 4 and re.fullmatch(r"[0-9a-fA-F]{4}:[0-9a-fA-F]{8}", parts[0]):
            try:
                symbols[parts[1]] = int(parts[2], 16)
            except ValueError:
                pass
    return symbols


def c_name(symbol):
    """The source name of an IA32 C symbol (cdecl names carry one leading underscore)."""
    return symbol[1:] if symbol.startswith("_") else symbol
