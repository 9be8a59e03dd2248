"""A small PE32 reader for the image tools: headers, sections, data directories, base relocations."""
import re
import struct
from dataclasses import dataclass, field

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
                off = s.raw_offset + rva - s.virtual_address
                return self.data[off:off + size]
        raise ValueError(f"RVA {rva:#x}+{size} is outside every section")

    def relocations(self):
        """(rva, type) of every base relocation entry, padding entries left out."""
        rva, size = self.directory(DIR_BASERELOC)
        out = []
        end = rva + size
        while rva < end:
            page, block = struct.unpack_from("<II", self.read(rva, 8))
            if block < 8:
                raise ValueError(f"base relocation block at {rva:#x} has size {block}")
            entries = self.read(rva + 8, block - 8)
            for (word,) in struct.iter_unpack("<H", entries):
                kind, offset = word >> 12, word & 0xFFF
                if kind != REL_BASED_ABSOLUTE:
                    out.append((page + offset, kind))
            rva += block
        return out


def parse(data):
    if data[:2] != b"MZ":
        raise ValueError("no MZ header")
    (pe_off,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe_off:pe_off + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    img = Pe32(data)
    (img.machine, nsections, _, img.symbol_table_offset, img.symbol_count, opt_size,
     _) = struct.unpack_from("<HHIIIHH", data, pe_off + 4)
    opt = pe_off + 24
    img.magic = struct.unpack_from("<H", data, opt)[0]
    if img.magic != PE32_MAGIC:
        raise ValueError(f"optional header magic {img.magic:#x} is not PE32")
    img.entry_rva = struct.unpack_from("<I", data, opt + 16)[0]
    img.image_base, img.section_alignment, img.file_alignment = struct.unpack_from("<III", data, opt + 28)
    img.size_of_image, img.size_of_headers = struct.unpack_from("<II", data, opt + 56)
    img.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
    ndirs = struct.unpack_from("<I", data, opt + 92)[0]
    img.directories = [struct.unpack_from("<II", data, opt + 96 + 8 * i) for i in range(ndirs)]
    sec = opt + opt_size
    for i in range(nsections):
        raw = struct.unpack_from("<8sIIIIIIHHI", data, sec + 40 * i)
        name = raw[0].rstrip(b"\0").decode("ascii", "replace")
        img.sections.append(Section(name, raw[2], raw[1], raw[4], raw[3], raw[9]))
    return img


def load(path):
    with open(path, "rb") as f:
        return parse(f.read())


def map_symbols(map_path):
    """Symbols of an lld-link map (publics and statics) as {name: address}; the image base is 0."""
    symbols = {}
    with open(map_path) as f:
        for line in f:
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
