# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Firmware file system pieces: sections, FFS files and firmware volumes in the PI layout.

Everything works on bytes; fvinsert.py is a thin layer over it. FFS files of PEIMs are EDK II's GenFfs's
(basetools.py); what is here is what inserting them into a packaged flash image needs.
"""
import lzma
import struct
import uuid
from dataclasses import dataclass


# Section types
SECTION_GUID_DEFINED = 0x02
SECTION_PE32 = 0x10
SECTION_USER_INTERFACE = 0x15
SECTION_FIRMWARE_VOLUME_IMAGE = 0x17
SECTION_RAW = 0x19
SECTION_PEI_DEPEX = 0x1B

# File types
FILETYPE_RAW = 0x01
FILETYPE_FREEFORM = 0x02
FILETYPE_PEI_CORE = 0x04
FILETYPE_PEIM = 0x06
FILETYPE_FIRMWARE_VOLUME_IMAGE = 0x0B
FILETYPE_FFS_PAD = 0xF0

# File attributes and states
FFS_ATTRIB_LARGE_FILE = 0x01
FFS_ATTRIB_CHECKSUM = 0x40
FFS_ATTRIB_DATA_ALIGNMENT_SHIFT = 3
FFS_FIXED_CHECKSUM = 0xAA
FILE_HEADER_CONSTRUCTION = 0x01
FILE_HEADER_VALID = 0x02
FILE_DATA_VALID = 0x04
FILE_DELETED = 0x10
FVB2_ERASE_POLARITY = 0x00000800

FILE_HEADER_SIZE = 24
FV_SIGNATURE = b"_FVH"

LZMA_CUSTOM_DECOMPRESS_GUID = "EE4E5898-3914-4259-9D6E-DC7BD79403CF"
PEI_APRIORI_FILE_GUID = "1B45CC0A-156A-428A-AF62-49864DA0E6E6"

# Byte alignments that the three data-alignment bits of a file's attributes can express.
FFS_DATA_ALIGNMENTS = (1, 16, 128, 512, 1024, 4 * 1024, 32 * 1024, 64 * 1024)

FV_HEADER_MIN = 0x48  # the fixed header, one block map entry and its terminator
# A corrupt or hostile LZMA header must not make the decoder or the encoder take the machine's memory. EDK
# II's LzmaCompress writes a 16 MiB dictionary (a flash image is 4 MiB): twice that is the most taken.
LZMA_DICTIONARY_LIMIT = 32 << 20
LZMA_MEMORY_LIMIT = 64 << 20
LZMA_OUTPUT_LIMIT = 128 << 20


class FfsError(Exception):
    pass


def guid_bytes(text):
    try:
        return uuid.UUID(text).bytes_le
    except (ValueError, TypeError, AttributeError):
        raise FfsError("%r is not a GUID (8-4-4-4-12 hex digits)" % text)


def guid_text(raw):
    if len(raw) != 16:
        raise FfsError("a GUID needs 16 bytes, not %d" % len(raw))
    return str(uuid.UUID(bytes_le=bytes(raw))).upper()


def align_up(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def checksum8(data):
    """The byte that makes the 8-bit sum of data plus itself zero."""
    return (-sum(data)) & 0xFF


def checksum16(data):
    """The word that makes the 16-bit sum of the little-endian words of data plus itself zero."""
    if len(data) % 2:
        raise FfsError("a 16-bit checksum needs an even length, not %d" % len(data))
    words = struct.unpack("<%dH" % (len(data) // 2), data)
    return (-sum(words)) & 0xFFFF


def size24(value):
    if value >= 1 << 24:
        raise FfsError("size 0x%x does not fit a 24-bit size field" % value)
    return value.to_bytes(3, "little")


def section(section_type, payload):
    return size24(4 + len(payload)) + bytes([section_type]) + payload


def file_state(erase_polarity, state_bits):
    return (~state_bits & 0xFF) if erase_polarity else state_bits


def ffs_file(name_guid, file_type, body, attributes=0, erase_polarity=True):
    """A complete FFS file: header with both checksums, then body (the sections)."""
    size = FILE_HEADER_SIZE + len(body)
    header = bytearray(guid_bytes(name_guid) if isinstance(name_guid, str) else bytes(name_guid))
    header += bytes([0, 0, file_type, attributes]) + size24(size) + b"\0"
    # The header checksum covers the header with State and the file checksum taken as zero.
    header[16] = checksum8(header)
    header[17] = checksum8(body) if attributes & FFS_ATTRIB_CHECKSUM else FFS_FIXED_CHECKSUM
    header[23] = file_state(erase_polarity, FILE_HEADER_CONSTRUCTION | FILE_HEADER_VALID | FILE_DATA_VALID)
    return bytes(header) + body


def pad_file(size, erase_polarity=True):
    """A pad file of exactly size bytes whose data is erased flash."""
    if size < FILE_HEADER_SIZE or size % 8:
        raise FfsError("a pad file needs at least 24 bytes and a multiple of 8, not %d" % size)
    fill = b"\xff" if erase_polarity else b"\0"
    return ffs_file(b"\xff" * 16 if erase_polarity else b"\0" * 16, FILETYPE_FFS_PAD,
                    fill * (size - FILE_HEADER_SIZE), 0, erase_polarity)


def check_ffs_file(raw):
    """Raises FfsError unless raw is exactly one FFS file whose header, checksums and sections agree with
    its bytes (what fvinsert would otherwise copy into a volume as it stands)."""
    if len(raw) < FILE_HEADER_SIZE:
        raise FfsError("%d bytes, shorter than an FFS file header (24)" % len(raw))
    attributes, size, header_size = raw[19], int.from_bytes(raw[20:23], "little"), FILE_HEADER_SIZE
    if attributes & FFS_ATTRIB_LARGE_FILE:
        if len(raw) < 32:
            raise FfsError("%d bytes, shorter than a large FFS file header (32)" % len(raw))
        size, header_size = struct.unpack_from("<I", raw, 24)[0], 32
    if size != len(raw):
        raise FfsError("the header's size is 0x%x bytes, the file has 0x%x" % (size, len(raw)))
    header = bytearray(raw[:header_size])
    header[17] = header[23] = 0
    if sum(header) & 0xFF:
        raise FfsError("the header checksum is wrong")
    body = raw[header_size:]
    if attributes & FFS_ATTRIB_CHECKSUM:
        if (sum(body) + raw[17]) & 0xFF:
            raise FfsError("the file checksum is wrong")
    elif raw[17] != FFS_FIXED_CHECKSUM:
        raise FfsError("the file checksum is 0x%x, not 0xAA for a file without one" % raw[17])
    if raw[18] not in (FILETYPE_RAW, FILETYPE_FFS_PAD):
        parse_sections(body)


# ---- parsing -------------------------------------------------------------------------------------------

@dataclass
class FfsFile:
    offset: int  # within the volume
    name: str
    type: int
    attributes: int
    size: int
    header_size: int
    state: int
    raw: bytes

    @property
    def body(self):
        return self.raw[self.header_size:self.size]


@dataclass
class Section:
    offset: int  # within the enclosing body
    type: int
    size: int
    header_size: int
    raw: bytes

    @property
    def payload(self):
        return self.raw[self.header_size:self.size]


def parse_sections(body):
    sections, at = [], 0
    while at + 4 <= len(body):
        size = int.from_bytes(body[at:at + 3], "little")
        header = 4
        if size == 0xFFFFFF:
            if at + 8 > len(body):
                raise FfsError("truncated large section header at 0x%x" % at)
            size = struct.unpack_from("<I", body, at + 4)[0]
            header = 8
        if size < header or at + size > len(body):
            raise FfsError("bad section size 0x%x at 0x%x" % (size, at))
        sections.append(Section(at, body[at + 3], size, header, body[at:at + size]))
        at = align_up(at + size, 4)
    return sections


class Volume:
    """A firmware volume held as a mutable byte array."""

    def __init__(self, data):
        self.data = bytearray(data)
        if len(self.data) < FV_HEADER_MIN:
            raise FfsError("0x%x bytes are too short for a firmware volume header" % len(self.data))
        if self.data[40:44] != FV_SIGNATURE:
            raise FfsError("no firmware volume signature")
        (self.length,) = struct.unpack_from("<Q", self.data, 32)
        (self.attributes, self.header_length, _checksum, self.ext_header_offset) = struct.unpack_from(
            "<IHHH", self.data, 44)
        if self.length != len(self.data):
            raise FfsError("volume length 0x%x but 0x%x bytes given" % (self.length, len(self.data)))
        if self.header_length < FV_HEADER_MIN or self.header_length % 8 or self.header_length > self.length:
            raise FfsError("volume header length 0x%x is not a multiple of 8 from 0x%x up to the volume's 0x%x"
                           % (self.header_length, FV_HEADER_MIN, self.length))
        if checksum16(bytes(self.data[:self.header_length])) != 0:
            raise FfsError("volume header checksum is wrong")
        if self.ext_header_offset:
            at = self.ext_header_offset
            ext_size = struct.unpack_from("<I", self.data, at + 16)[0] if at + 20 <= self.length else 0
            if at < self.header_length or ext_size < 20 or at + ext_size > self.length:
                raise FfsError("extended header at 0x%x (0x%x bytes) is not inside the volume after its header"
                               % (at, ext_size))
        self.erase_polarity = bool(self.attributes & FVB2_ERASE_POLARITY)
        self.erased = 0xFF if self.erase_polarity else 0x00

    @property
    def first_file_offset(self):
        if self.ext_header_offset:
            (ext_size,) = struct.unpack_from("<I", self.data, self.ext_header_offset + 16)
            return align_up(self.ext_header_offset + ext_size, 8)
        return align_up(self.header_length, 8)

    def files(self):
        """Every file up to the first erased header: the used space."""
        result, at = [], self.first_file_offset
        while at + FILE_HEADER_SIZE <= self.length:
            header = self.data[at:at + FILE_HEADER_SIZE]
            if all(b == self.erased for b in header):
                break
            attributes = header[19]
            size = int.from_bytes(header[20:23], "little")
            header_size = FILE_HEADER_SIZE
            if attributes & FFS_ATTRIB_LARGE_FILE:
                if at + 32 > self.length:
                    raise FfsError("truncated large file header at 0x%x" % at)
                size = struct.unpack_from("<I", self.data, at + 24)[0]
                header_size = 32
            if size < header_size or at + size > self.length:
                raise FfsError("bad file size 0x%x at 0x%x" % (size, at))
            state = header[23] ^ (0xFF if self.erase_polarity else 0)
            result.append(FfsFile(at, guid_text(header[:16]), header[18], attributes, size, header_size, state,
                                  bytes(self.data[at:at + size])))
            at = align_up(at + size, 8)
        return result

    def used_end(self):
        files = self.files()
        return align_up(files[-1].offset + files[-1].size, 8) if files else self.first_file_offset

    def find(self, name):
        live = [f for f in self.files() if f.name == name.upper() and not f.state & FILE_DELETED]
        return live[0] if live else None

    def write(self, offset, raw):
        if offset + len(raw) > self.length:
            raise FfsError("0x%x bytes at 0x%x do not fit the volume of 0x%x" % (len(raw), offset, self.length))
        self.data[offset:offset + len(raw)] = raw

    def erase(self, start, end):
        self.data[start:end] = bytes([self.erased]) * (end - start)

    def mark_deleted(self, f):
        # Flash can only move bits away from the erased value: the deleted bit is one such step.
        state_byte = self.data[f.offset + 23]
        self.data[f.offset + 23] = state_byte & ~FILE_DELETED if self.erase_polarity else state_byte | FILE_DELETED

    def append(self, raw):
        """Appends one file at the end of the used space, behind a pad file when its data alignment asks for one."""
        alignment = FFS_DATA_ALIGNMENTS[(raw[19] >> FFS_ATTRIB_DATA_ALIGNMENT_SHIFT) & 7]
        at = self.used_end()
        gap = (-(at + FILE_HEADER_SIZE)) % alignment
        while 0 < gap < FILE_HEADER_SIZE:
            gap += alignment
        if gap:
            self.write(at, pad_file(gap, self.erase_polarity))
            at += gap
        # GenFfs writes the state as for a volume erased to 0 (GenFv inverts it there); the state is outside
        # both checksums.
        placed = bytearray(raw)
        placed[23] = file_state(self.erase_polarity, FILE_HEADER_CONSTRUCTION | FILE_HEADER_VALID | FILE_DATA_VALID)
        self.write(at, placed)
        return at


# ---- apriori -------------------------------------------------------------------------------------------

def apriori_list(volume):
    f = volume.find(PEI_APRIORI_FILE_GUID)
    if f is None:
        return None, []
    raws = [s for s in parse_sections(f.body) if s.type == SECTION_RAW]
    payload = raws[0].payload if raws else b""
    return f, [guid_text(payload[i:i + 16]) for i in range(0, len(payload) - 15, 16)]


def apriori_file(guids, erase_polarity):
    return ffs_file(PEI_APRIORI_FILE_GUID, FILETYPE_FREEFORM,
                    section(SECTION_RAW, b"".join(guid_bytes(g) for g in guids)), 0, erase_polarity)


def extend_apriori(volume, additions):
    """Adds GUIDs to the end of the apriori list. The file is rewritten in place when it and the pad files
    behind it have room, so no other file moves; otherwise the old one is marked deleted and a new one is
    appended at the end of the used space. Returns the list now in force."""
    old, guids = apriori_list(volume)
    wanted = guids + [g.upper() for g in additions if g.upper() not in guids]
    new = apriori_file(wanted, volume.erase_polarity)
    if old is None:
        volume.append(new)
        return wanted
    files = volume.files()
    index = next(i for i, f in enumerate(files) if f.offset == old.offset)
    room_end = align_up(old.offset + old.size, 8)
    for f in files[index + 1:]:
        if f.type != FILETYPE_FFS_PAD:
            break
        room_end = align_up(f.offset + f.size, 8)
    left = room_end - old.offset - align_up(len(new), 8)
    if left == 0 or left >= FILE_HEADER_SIZE:
        volume.erase(old.offset, room_end)
        volume.write(old.offset, new)
        if left:
            volume.write(room_end - left, pad_file(left, volume.erase_polarity))
    else:
        volume.mark_deleted(old)
        volume.append(new)
    return wanted


# ---- the packaged flash image -------------------------------------------------------------------------

def lzma_alone_compress(data, like):
    """LZMA 'alone' stream with the properties of the stream `like`, its size field set to the real length
    (the encoder leaves it unknown, which the firmware's decompressor does not accept)."""
    dict_size = lzma_dictionary_size(like)
    props = like[0]
    lc, rest = props % 9, props // 9
    lp, pb = rest % 5, rest // 5
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": lc, "lp": lp, "pb": pb}]
    try:
        out = bytearray(lzma.compress(data, format=lzma.FORMAT_ALONE, filters=filters))
    except lzma.LZMAError as e:
        raise FfsError("cannot compress with the old stream's LZMA properties (%s)" % e)
    out[5:13] = struct.pack("<Q", len(data))
    return bytes(out)


def volumes_in(data):
    """(offset, length) of the top-level volumes of a flash image, back to back from its start to its end."""
    found, at = [], 0
    while at < len(data):
        if at + FV_HEADER_MIN > len(data) or data[at + 40:at + 44] != FV_SIGNATURE:
            raise FfsError("the 0x%x bytes at 0x%x are not a firmware volume" % (len(data) - at, at))
        (length,) = struct.unpack_from("<Q", data, at + 32)
        if length < FV_HEADER_MIN or at + length > len(data):
            raise FfsError("the volume at 0x%x has length 0x%x, which %s" % (
                at, length, "is shorter than its header" if length < FV_HEADER_MIN
                else "runs past the end of the image (0x%x)" % len(data)))
        found.append((at, length))
        at += length
    return found


@dataclass
class PeiVolumeSite:
    """Where the PEI volume lies inside the flash image: the outer volume, its FV_IMAGE file, the LZMA
    GUID-defined section, and the decompressed section stream holding the PEI volume section."""
    outer_offset: int
    outer: Volume
    fv_file: FfsFile
    guided: Section
    stream: bytes
    pei_section: Section


def lzma_dictionary_size(data):
    """The dictionary size an LZMA 'alone' header names; FfsError for a short header or one past the limit."""
    if len(data) < 13:
        raise FfsError("the LZMA data (%d bytes) is shorter than its 13-byte header" % len(data))
    (size,) = struct.unpack_from("<I", data, 1)
    if size > LZMA_DICTIONARY_LIMIT:
        raise FfsError("the LZMA header names a %d MiB dictionary, more than the %d MiB a flash image's stream "
                       "takes" % (size >> 20, LZMA_DICTIONARY_LIMIT >> 20))
    return size


def lzma_alone_decompress(data):
    lzma_dictionary_size(data)
    decoder = lzma.LZMADecompressor(lzma.FORMAT_ALONE, memlimit=LZMA_MEMORY_LIMIT)
    try:
        out = decoder.decompress(data, max_length=LZMA_OUTPUT_LIMIT)
    except lzma.LZMAError as e:
        raise FfsError("the LZMA data does not decompress (%s)" % e)
    if not decoder.eof:
        raise FfsError("the LZMA data %s" % ("ends before its end marker" if len(out) < LZMA_OUTPUT_LIMIT else
                                            "decompresses to more than 0x%x bytes" % LZMA_OUTPUT_LIMIT))
    return out


def guided_data_offset(s):
    """Where a GUID-defined section's data starts (its DataOffset, checked against the section)."""
    if len(s.payload) < 20:
        raise FfsError("GUID-defined section at 0x%x is too short for its header" % s.offset)
    (data_offset,) = struct.unpack_from("<H", s.raw, s.header_size + 16)
    if not s.header_size + 20 <= data_offset <= s.size:
        raise FfsError("GUID-defined section at 0x%x has DataOffset 0x%x outside its 0x%x bytes"
                       % (s.offset, data_offset, s.size))
    return data_offset


def find_pei_volume(flash):
    for outer_offset, length in volumes_in(flash):
        try:
            outer = Volume(flash[outer_offset:outer_offset + length])
            for f in outer.files():
                if f.type != FILETYPE_FIRMWARE_VOLUME_IMAGE:
                    continue
                for s in parse_sections(f.body):
                    if s.type != SECTION_GUID_DEFINED or guid_text(s.payload[:16]) != LZMA_CUSTOM_DECOMPRESS_GUID:
                        continue
                    stream = lzma_alone_decompress(s.raw[guided_data_offset(s):s.size])
                    for inner in parse_sections(stream):
                        if inner.type == SECTION_FIRMWARE_VOLUME_IMAGE:
                            vol = Volume(inner.payload)
                            if any(x.type == FILETYPE_PEI_CORE for x in vol.files()):
                                return PeiVolumeSite(outer_offset, outer, f, s, stream, inner)
        except FfsError as e:
            raise FfsError("volume at 0x%x: %s" % (outer_offset, e))
    raise FfsError("no compressed volume holding a PEI core found")


def replace_pei_volume(flash, site, new_volume):
    """A new flash image whose compressed PEI volume is new_volume (of the old volume's size)."""
    s = site.pei_section
    if len(new_volume) != s.size - s.header_size:
        raise FfsError("the PEI volume must keep its size")
    stream = site.stream[:s.offset + s.header_size] + bytes(new_volume) + site.stream[s.offset + s.size:]
    g = site.guided
    data_offset = guided_data_offset(g)
    old_compressed = g.raw[data_offset:g.size]
    guided_header = bytearray(g.raw[:data_offset])
    packed = lzma_alone_compress(stream, old_compressed)
    if g.header_size != 4:
        raise FfsError("large GUID-defined sections are not handled")
    guided_header[0:3] = size24(data_offset + len(packed))
    new_section = bytes(guided_header) + packed
    # The other sections of the FV_IMAGE file stay as they are, behind the rebuilt one.
    sections = parse_sections(site.fv_file.body)
    body = bytearray()
    for sec in sections:
        body += b"\0" * (align_up(len(body), 4) - len(body))
        body += new_section if sec.offset == g.offset else sec.raw
    old = site.fv_file
    new_file = ffs_file(old.raw[:16], old.type, bytes(body), old.attributes, site.outer.erase_polarity)
    outer = Volume(bytes(site.outer.data))
    files = outer.files()
    index = next(i for i, f in enumerate(files) if f.offset == old.offset)
    # Pad files behind it are free room; the first real file behind it must not move.
    following = [f for f in files[index + 1:] if f.type != FILETYPE_FFS_PAD]
    limit = following[0].offset if following else outer.length
    end = old.offset + len(new_file)
    if end > limit:
        raise FfsError("the recompressed volume file (0x%x bytes) does not fit its place (0x%x bytes)"
                       % (len(new_file), limit - old.offset))
    outer.erase(old.offset, limit)
    outer.write(old.offset, new_file)
    gap = limit - align_up(end, 8)
    if following and gap:
        # A file follows: the space up to it must stay walkable, so it becomes a pad file.
        if gap < FILE_HEADER_SIZE:
            raise FfsError("no room for a pad file behind the recompressed volume file")
        outer.write(align_up(end, 8), pad_file(gap, outer.erase_polarity))
    out = bytearray(flash)
    out[site.outer_offset:site.outer_offset + outer.length] = outer.data
    return bytes(out)
