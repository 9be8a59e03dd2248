# SPDX-License-Identifier: BSD-2-Clause-Patent
"""GenFfs's PEIM files and our volume insertion on small volumes built here, checked by walking the bytes
written."""
import lzma
import os
import pathlib
import resource
import struct
import subprocess
import sys
import tempfile
import unittest

TOOLS = pathlib.Path(__file__).resolve().parents[3] / "Tools" / "ffs"
sys.path.insert(0, str(TOOLS))
import basetools  # noqa: E402
import ffslib as F  # noqa: E402
import fvinsert  # noqa: E402
import package_guids  # noqa: E402

FFS2_GUID = "8C8CE578-8A3D-4F1C-9935-896185C32DD3"
PEI_CORE_GUID = "52C05B14-0B98-496C-BC3B-04B50211D680"
OLD_PEIM = "9B3ADA4F-AE56-4C24-8DEA-F03B7558AE50"
NEW_PEIM = "98D30B46-406F-3CAB-AA6D-7A826B5659D8"
NVRAM_PPI = "20EBC5D5-41A9-BE88-9DC5-0EAE2D7FDD97"
ATTRIBUTES = 0x0004FEFF  # erase polarity 1, as the packaged firmware's volumes


def volume(length, files, attributes=ATTRIBUTES):
    """A volume of `length` bytes holding `files` back to back (8-byte aligned), the rest erased."""
    header = bytearray(16) + F.guid_bytes(FFS2_GUID) + struct.pack("<Q", length) + F.FV_SIGNATURE
    header += struct.pack("<IHHHBB", attributes, 0x48, 0, 0, 0, 2) + struct.pack("<IIII", length // 0x1000, 0x1000, 0, 0)
    struct.pack_into("<H", header, 50, F.checksum16(bytes(header)))
    erased = 0xFF if attributes & F.FVB2_ERASE_POLARITY else 0
    data = bytearray(header) + bytes([erased]) * (length - len(header))
    at = 0x48
    for raw in files:
        data[at:at + len(raw)] = raw
        at = F.align_up(at + len(raw), 8)
    return data


def pe32(section_alignment=32, size=0x200):
    """The smallest well-formed PE32 image of `size` bytes: headers and one section holding the rest."""
    headers, file_alignment = 0x1A0, 32
    image = bytearray(size)
    image[:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, 0x40)
    image[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<HH12xHH", image, 0x44, 0x14C, 1, 0xE0, 0x2102)
    opt, address = 0x58, F.align_up(headers, section_alignment)
    struct.pack_into("<H", image, opt, 0x10B)
    struct.pack_into("<I", image, opt + 16, address)
    struct.pack_into("<III", image, opt + 28, 0, section_alignment, file_alignment)
    struct.pack_into("<II", image, opt + 56, address + F.align_up(size - headers, section_alignment), headers)
    struct.pack_into("<H", image, opt + 68, 11)
    struct.pack_into("<I", image, opt + 92, 16)
    struct.pack_into("<8sIIII", image, opt + 0xE0, b".text", size - headers, address, size - headers, headers)
    return bytes(image)


def peim(image, alignment=32):
    """A PEIM file laid out as GenFfs lays one out (depex, raw pad, PE32 on `alignment` within the file data,
    whose attributes ask for 128), for volumes that need no EDK II tree."""
    body = F.section(F.SECTION_PEI_DEPEX, b"\x02" + F.guid_bytes(NVRAM_PPI) + b"\x08") + b"\0\0"
    body += F.section(F.SECTION_RAW, bytes(F.align_up(len(body) + 8, alignment) - len(body) - 8))
    return F.ffs_file(NEW_PEIM, F.FILETYPE_PEIM, body + F.section(F.SECTION_PE32, image), 2 << 3, False)


def file_data_offset_ok(vol, f):
    """The file's data starts on the alignment its attributes claim."""
    alignment = F.FFS_DATA_ALIGNMENTS[(f.attributes >> 3) & 7]
    return (f.offset + f.header_size) % alignment == 0


def pe32_data_offset(f):
    s = next(s for s in F.parse_sections(f.body) if s.type == F.SECTION_PE32)
    return f.offset + f.header_size + s.offset + s.header_size


class FileTest(unittest.TestCase):
    def test_header_and_file_checksums(self):
        for attributes, polarity in ((0, True), (F.FFS_ATTRIB_CHECKSUM, True), (0, False)):
            with self.subTest(attributes=attributes, polarity=polarity):
                raw = F.ffs_file(NEW_PEIM, F.FILETYPE_PEIM, b"\x01\x02\x03\x04", attributes, polarity)
                header = bytearray(raw[:24])
                state = header[23]
                header[17] = header[23] = 0
                self.assertEqual(sum(header) & 0xFF, 0, "header sum with State and file checksum as zero")
                if attributes & F.FFS_ATTRIB_CHECKSUM:
                    self.assertEqual((sum(raw[24:]) + raw[17]) & 0xFF, 0)
                else:
                    self.assertEqual(raw[17], 0xAA)
                self.assertEqual(state, 0xF8 if polarity else 0x07)
                self.assertEqual(int.from_bytes(raw[20:23], "little"), len(raw))

class BaseToolsFileTest(unittest.TestCase):
    """GenFfs's PEIM files, inserted: the PE32 data on the image's alignment, the state as the volume's erase
    polarity has it (GenFfs writes it for polarity 0)."""

    def test_genffs_peim_in_a_volume(self):
        try:
            env = basetools.environment()
        except basetools.ToolError as e:
            self.skipTest(str(e))
        # 32: our image's section alignment; 64: EDK II's build's.
        for alignment in (32, 64):
            with tempfile.TemporaryDirectory() as tmp:
                image = os.path.join(tmp, "m.efi")
                with open(image, "wb") as f:
                    f.write(pe32(alignment))
                raw = basetools.peim_ffs(env, image, NEW_PEIM, [NVRAM_PPI, OLD_PEIM], "Mod", tmp).read_bytes()
            for attributes, state in ((ATTRIBUTES, 0xF8), (ATTRIBUTES & ~F.FVB2_ERASE_POLARITY, 0x07)):
                with self.subTest(alignment=alignment, erase_polarity=bool(attributes & F.FVB2_ERASE_POLARITY)):
                    self.check(raw, attributes, state, alignment)

    def check(self, raw, attributes, state, alignment):
        vol = F.Volume(volume(0x20000, [F.ffs_file(OLD_PEIM, F.FILETYPE_PEIM, bytes(0x35))], attributes))
        at = vol.append(raw)
        f = next(x for x in vol.files() if x.offset == at)
        self.assertTrue(file_data_offset_ok(vol, f))
        self.assertEqual(pe32_data_offset(f) % alignment, 0)
        self.assertEqual(vol.data[at + 23], state)
        sections = F.parse_sections(f.body)
        self.assertEqual([s.type for s in sections], [F.SECTION_PEI_DEPEX, F.SECTION_RAW, F.SECTION_PE32,
                                                      F.SECTION_USER_INTERFACE])
        # PUSH, PUSH, AND, END: the two PPIs as the INF's expression would give them.
        depex = sections[0].payload
        self.assertEqual((depex[0], depex[1:17], depex[17], depex[18:34], depex[34:]),
                         (0x02, F.guid_bytes(NVRAM_PPI), 0x02, F.guid_bytes(OLD_PEIM), b"\x03\x08"))


class VolumeTest(unittest.TestCase):
    def test_append_pads_and_keeps_the_volume_walkable(self):
        old = F.ffs_file(OLD_PEIM, F.FILETYPE_PEIM, bytes(0x35))
        vol = F.Volume(volume(0x10000, [old]))
        raw = peim(pe32())
        at = vol.append(raw)
        files = vol.files()
        self.assertEqual([f.name for f in files if f.type != F.FILETYPE_FFS_PAD], [OLD_PEIM, NEW_PEIM])
        for pad in (f for f in files if f.type == F.FILETYPE_FFS_PAD):
            self.assertGreaterEqual(pad.size, 24)
        self.assertEqual(vol.data[at:at + 23], raw[:23])
        self.assertEqual(vol.data[at + 23], 0xF8, "the state as erase polarity 1 has it")
        self.assertEqual(vol.data[at + 24:at + len(raw)], raw[24:])
        self.assertTrue(all(b == 0xFF for b in vol.data[vol.used_end():]))

    def test_append_refuses_a_full_volume(self):
        vol = F.Volume(volume(0x1000, []))
        with self.assertRaises(F.FfsError):
            vol.append(F.ffs_file(NEW_PEIM, F.FILETYPE_PEIM, bytes(0x1000)))

    def test_bad_volume_header_is_refused(self):
        data = volume(0x1000, [])
        data[50] ^= 1
        with self.assertRaises(F.FfsError):
            F.Volume(data)


class AprioriTest(unittest.TestCase):
    def setUp(self):
        self.core = F.ffs_file(PEI_CORE_GUID, F.FILETYPE_PEI_CORE, bytes(0x100))

    def layout(self, vol):
        return [(f.name, f.offset) for f in vol.files() if f.type not in (F.FILETYPE_FFS_PAD, F.FILETYPE_FREEFORM)]

    def test_grows_in_place_into_the_pad_behind_it(self):
        vol = F.Volume(volume(0x4000, [F.apriori_file([OLD_PEIM], True), F.pad_file(0x70), self.core]))
        before = self.layout(vol)
        order = F.extend_apriori(vol, [NEW_PEIM, OLD_PEIM])
        self.assertEqual(order, [OLD_PEIM, NEW_PEIM])
        self.assertEqual(F.apriori_list(vol)[1], [OLD_PEIM, NEW_PEIM])
        self.assertEqual(self.layout(vol), before, "no other file moved")

    def test_moves_to_the_end_when_there_is_no_room(self):
        vol = F.Volume(volume(0x4000, [F.apriori_file([OLD_PEIM], True), self.core]))
        before = self.layout(vol)
        F.extend_apriori(vol, [NEW_PEIM])
        self.assertEqual(self.layout(vol), before)
        aprioris = [f for f in vol.files() if f.name == F.PEI_APRIORI_FILE_GUID]
        self.assertEqual(len(aprioris), 2)
        self.assertTrue(aprioris[0].state & F.FILE_DELETED)
        self.assertFalse(aprioris[1].state & F.FILE_DELETED)
        self.assertEqual(F.apriori_list(vol)[1], [OLD_PEIM, NEW_PEIM])


def flash_with_compressed_pei_volume(pei, tail=None, outer_length=0x40000):
    """Outer volume: one FV_IMAGE file with an LZMA GUID-defined section around [raw pad][PEI volume],
    optionally followed by a pad file and another file."""
    inner = F.section(F.SECTION_RAW, bytes(8)) + F.section(F.SECTION_FIRMWARE_VOLUME_IMAGE, bytes(pei))
    packed = bytearray(lzma.compress(inner, format=lzma.FORMAT_ALONE,
                                     filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 20}]))
    packed[5:13] = struct.pack("<Q", len(inner))
    guided = bytearray(F.guid_bytes(F.LZMA_CUSTOM_DECOMPRESS_GUID) + struct.pack("<HH", 24, 1)) + packed
    fv_file = F.ffs_file("9E21FD93-9C72-4C15-8C4B-E77F1DB2D792", F.FILETYPE_FIRMWARE_VOLUME_IMAGE,
                         F.section(F.SECTION_GUID_DEFINED, bytes(guided)))
    files = [fv_file] + ([F.pad_file(0x400), tail] if tail else [])
    return bytes(volume(outer_length, files))


class FlashTest(unittest.TestCase):
    def pei_volume(self):
        return volume(0x8000, [F.apriori_file([OLD_PEIM], True),
                               F.ffs_file(PEI_CORE_GUID, F.FILETYPE_PEI_CORE, bytes(0x300))])

    def test_insert_round_trip(self):
        tail_guid = "1BA0062E-C779-4582-8566-336AE8F78F09"
        tail = F.ffs_file(tail_guid, F.FILETYPE_RAW, bytes(0x40))
        flash = flash_with_compressed_pei_volume(self.pei_volume(), tail)
        tail_at = F.Volume(flash).find(tail_guid).offset
        ffs = peim(pe32())
        new, placed, order, _ = fvinsert.patch(flash, [ffs], [NEW_PEIM])

        outer = F.Volume(new)
        self.assertEqual(outer.find(tail_guid).offset, tail_at, "the file behind keeps its place")
        site = F.find_pei_volume(new)
        g = site.guided
        self.assertEqual(struct.unpack_from("<Q", g.raw, 24 + 5)[0], len(site.stream),
                         "the LZMA header carries the real length")
        pei = F.Volume(site.pei_section.payload)
        f = pei.find(NEW_PEIM)
        self.assertEqual(f.offset, placed[0][1])
        self.assertEqual(pe32_data_offset(f) % 32, 0)
        self.assertEqual(F.apriori_list(pei)[1], [OLD_PEIM, NEW_PEIM])
        self.assertEqual(order, [OLD_PEIM, NEW_PEIM])
        self.assertEqual(site.stream[:12], F.section(F.SECTION_RAW, bytes(8)), "the other sections stay")

    def test_refuses_a_second_copy_and_a_result_that_does_not_fit(self):
        ffs = peim(pe32())
        flash, *_ = fvinsert.patch(flash_with_compressed_pei_volume(self.pei_volume()), [ffs], [])
        with self.assertRaises(F.FfsError):
            fvinsert.patch(flash, [ffs], [])
        # Incompressible data grows the compressed file past the next file, which must not move.
        tail = F.ffs_file("1BA0062E-C779-4582-8566-336AE8F78F09", F.FILETYPE_RAW, bytes(0x40))
        tight = bytearray(flash_with_compressed_pei_volume(self.pei_volume(), None, 0x2000))
        tail_at = F.Volume(tight).used_end()
        tight[tail_at:tail_at + len(tail)] = tail
        noisy = F.ffs_file(NEW_PEIM, F.FILETYPE_RAW, os.urandom(0x2000))
        with self.assertRaisesRegex(F.FfsError, "does not fit"):
            fvinsert.patch(bytes(tight), [noisy], [])


def limit_memory():
    # A tool that loops on a bad input fails here in seconds instead of taking the machine's memory.
    resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))


def tool(name, *args):
    return subprocess.run([sys.executable, str(TOOLS / name), *args], capture_output=True, text=True, timeout=30,
                          preexec_fn=limit_memory)


def changed(data, fmt, offset, value):
    data = bytearray(data)
    struct.pack_into(fmt, data, offset, value)
    return bytes(data)


class BadInputTest(unittest.TestCase):
    """The commands on inputs they cannot use: one line naming the input and what is wrong, exit 2, nothing
    written; never a traceback, a hang or a result from a broken input."""

    def assert_refused(self, result, output, named, says):
        self.assertEqual(result.returncode, 2, result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith(named + ": "), lines[0])
        self.assertIn(says, lines[0])
        self.assertFalse(os.path.isfile(output), "nothing is written")

    def test_fvinsert(self):
        pei = volume(0x8000, [F.apriori_file([OLD_PEIM], True), F.ffs_file(PEI_CORE_GUID, F.FILETYPE_PEI_CORE,
                                                                             bytes(0x300))])
        good = flash_with_compressed_pei_volume(pei)
        first = F.Volume(good).files()[0]
        lzma_at = first.offset + first.header_size + 4 + 20  # behind the GUID-defined section's headers
        ffs = peim(pe32())
        bogus = bytearray(ffs[:24])  # a header alone, still claiming the whole file's size
        other = F.ffs_file(OLD_PEIM, F.FILETYPE_PEIM, F.section(F.SECTION_RAW, b"x"))
        with tempfile.TemporaryDirectory() as tmp:
            flash, part, out = (os.path.join(tmp, n) for n in ("flash.fd", "m.ffs", "out.fd"))
            cases = {  # name: (flash, FFS file or None for none, extra arguments, what the line names, says)
                "FvLength 0": (changed(good, "<Q", 32, 0), ffs, [], flash, "length 0x0"),
                "FvLength past the end": (changed(good, "<Q", 32, 0x80000), ffs, [], flash, "runs past the end"),
                "a flash image 8 bytes short": (good[:-8], ffs, [], flash, "runs past the end"),
                "not a volume": (bytes(0x1000), ffs, [], flash, "not a firmware volume"),
                "an odd header length": (changed(good, "<H", 48, 0x47), ffs, [], flash, "header length 0x47"),
                "a wrong volume checksum": (changed(good, "<H", 50, 0), ffs, [], flash, "checksum"),
                "corrupt LZMA data": (good[:lzma_at + 13] + bytes(0x40) + good[lzma_at + 13 + 0x40:], ffs, [],
                                      flash, "does not decompress"),
                "LZMA properties no decoder takes": (changed(good, "<B", lzma_at, 0xFF), ffs, [], flash,
                                                     "does not decompress"),
                "an LZMA dictionary beyond the memory limit": (changed(good, "<I", lzma_at + 1, 0xFFFFFFFF), ffs,
                                                               [], flash, "4095 MiB dictionary"),
                "a 240 MiB LZMA dictionary": (changed(good, "<I", lzma_at + 1, 240 << 20), ffs, [], flash,
                                              "240 MiB dictionary"),
                "an endless stream as the flash image": (None, ffs, [], "/dev/zero", "not a regular file"),
                "a short FFS file": (good, ffs[:10], [], part, "shorter than an FFS file header"),
                "a 24-byte FFS file claiming more": (good, bytes(bogus), [], part, "the header's size"),
                "an FFS file with a wrong header checksum": (good, changed(ffs, "<B", 16, ffs[16] ^ 1), [], part,
                                                             "header checksum"),
                "an FFS file with a broken section": (good, F.ffs_file(NEW_PEIM, F.FILETYPE_PEIM, b"\xff" * 8),
                                                      [], part, "bad section size"),
                "a second copy of a file": (fvinsert.patch(good, [other], [])[0], other, [], flash,
                                            "already holds"),
                "a missing FFS file": (good, None, [], part, "cannot read"),
                "a missing flash image": (None, ffs, [], flash, "cannot read"),
                "a bad apriori GUID": (good, ffs, ["-a", "not-a-guid"], "-a not-a-guid", "not a GUID"),
                "a folder as the output": (good, ffs, ["-o", tmp], tmp, "directory"),
            }
            for name, (flash_data, ffs_data, extra, named, says) in cases.items():
                with self.subTest(case=name):
                    for path, data in ((flash, flash_data), (part, ffs_data)):
                        if data is None:
                            if os.path.exists(path):
                                os.remove(path)
                        else:
                            with open(path, "wb") as f:
                                f.write(data)
                    result = tool("fvinsert.py", flash if named != "/dev/zero" else named, "-o", out, "-f", part,
                                  *extra)
                    self.assert_refused(result, out, "fvinsert: " + named, says)


class PackageGuidsTest(unittest.TestCase):
    """The tools' GUIDs as read from the INFs and the DEC, against the values written out here."""

    def test_inf_and_dec_guids(self):
        self.assertEqual(package_guids.MODULE_FILE_GUID, NEW_PEIM)
        self.assertEqual(package_guids.NVRAM_ACCESS_PPI_GUID, NVRAM_PPI)
        # The DEC's C form, byte order and all: 0x892e8a0f, 0x4170, 0x6550, {0xd3, 0xc1, 0x9b, ...}.
        self.assertEqual(package_guids.LOG_KEL_PPI_GUID, "892E8A0F-4170-6550-D3C1-9BB0977E39C2")
        with self.assertRaises(package_guids.GuidNotFound):
            package_guids.dec_guid("gNoSuchGuid")


if __name__ == "__main__":
    unittest.main()
