#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Mutation fuzzing of the Python image and volume tools, in process: the images the builds made (the ia32
build's module and PEIMs, EDK II's module when built) and volumes and FFS files from the firmware are
mutated (byte flips, cuts, inserted and deleted bytes, header fields set to edge values, base relocation
blocks broken, a `push %eax; jmp .-1` put into the code) and handed to the readers behind check_image.py,
report.py and fvinsert.py. Each input runs under a time limit and a memory limit: an exception that is
not the tool's own refusal is a finding, and so is an input that runs past its time (a loop).

    Tools/fuzz/pytools_fuzz.py SECONDS [--ia32-build DIR] [--edk2-image EFI] [--out DIR] [--seed N]

Exit status: 0 no finding; 1 findings (each input is written to --out, default build/pytools-fuzz, with
its traceback); 2 unusable arguments; 77 no seed image (nothing built).
"""
import lzma
import os
import pathlib
import random
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback

ROOT = pathlib.Path(__file__).resolve().parents[2]
for folder in ("common", "image", "ffs"):
    sys.path.insert(0, str(ROOT / "Tools" / folder))
import check_image  # noqa: E402
import cli  # noqa: E402
import ffslib  # noqa: E402
import fvinsert  # noqa: E402
import pe32  # noqa: E402
import report  # noqa: E402

PACKAGED_FLASH = "/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd"
TIME_LIMIT_S = 10  # per input; the slowest path (a whole insertion, recompressed) takes well under 1 s
MEMORY_LIMIT = 3 << 30
LOOP = b"\x50\xeb\xfd"  # push %eax; jmp .-1: the stack offset grows on every pass
EDGE_VALUES = (0, 1, 2, 3, 7, 8, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF,
               0x80000000, 0xFFFFFFF0, 0xFFFFFFFF)


class TimeLimit(Exception):
    pass


def _alarm(_signum, _frame):
    raise TimeLimit()


# ---- seeds -------------------------------------------------------------------------------------------

def pe_fields(data):
    """File offsets of the header fields worth setting to edge values: (offset, width)."""
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    nsections, opt_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    fields = [(0x3C, 4), (pe + 6, 2), (pe + 12, 4), (pe + 16, 4), (pe + 20, 2), (opt, 2)]
    fields += [(opt + o, 4) for o in (16, 28, 32, 36, 56, 60, 92)] + [(opt + 68, 2)]
    fields += [(opt + 96 + 8 * i + o, 4) for i in range(16) for o in (0, 4) if 96 + 8 * i + o < opt_size]
    sec = opt + opt_size
    fields += [(sec + 40 * i + o, 4) for i in range(nsections) for o in (8, 12, 16, 20, 36)]
    return fields


class PeSeed:
    def __init__(self, name, data, symbols):
        self.name, self.data, self.symbols = name, data, symbols
        img = pe32.parse(data)
        self.fields = pe_fields(data)
        reloc = img.section(".reloc")
        self.reloc = (reloc.raw_offset, reloc.raw_size) if reloc else None
        text = img.section(".text")
        self.text = (text.raw_offset, text.raw_size) if text else None


def ffs_fields(raw):
    return [(16, 1), (17, 1), (18, 1), (19, 1), (20, 3), (23, 1)]


def volume_fields():
    return [(32, 8), (44, 4), (48, 2), (50, 2), (52, 2), (56, 4), (60, 4)]


def small_flash(pei_volume):
    """An outer volume with one FV_IMAGE file: an LZMA GUID-defined section around [raw pad][the PEI volume],
    as the packaged firmware lays it out, on a 1 MiB dictionary so an insertion recompresses in a moment."""
    inner = ffslib.section(ffslib.SECTION_RAW, bytes(8)) + ffslib.section(ffslib.SECTION_FIRMWARE_VOLUME_IMAGE,
                                                                          bytes(pei_volume))
    packed = bytearray(lzma.compress(inner, format=lzma.FORMAT_ALONE,
                                     filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 20}]))
    packed[5:13] = struct.pack("<Q", len(inner))
    guided = ffslib.guid_bytes(ffslib.LZMA_CUSTOM_DECOMPRESS_GUID) + struct.pack("<HH", 24, 1) + bytes(packed)
    fv_file = ffslib.ffs_file("9E21FD93-9C72-4C15-8C4B-E77F1DB2D792", ffslib.FILETYPE_FIRMWARE_VOLUME_IMAGE,
                              ffslib.section(ffslib.SECTION_GUID_DEFINED, guided))
    length = ffslib.align_up(0x48 + len(fv_file) + 0x1000, 0x1000)
    header = bytearray(16) + ffslib.guid_bytes("8C8CE578-8A3D-4F1C-9935-896185C32DD3") + struct.pack("<Q", length)
    header += ffslib.FV_SIGNATURE + struct.pack("<IHHHBB", 0x0004FEFF, 0x48, 0, 0, 0, 2)
    header += struct.pack("<IIII", length // 0x1000, 0x1000, 0, 0)
    struct.pack_into("<H", header, 50, ffslib.checksum16(bytes(header)))
    data = bytearray(header) + b"\xff" * (length - len(header))
    data[0x48:0x48 + len(fv_file)] = fv_file
    return bytes(data)


def firmware_seeds(edk2_fd):
    """(PEI volume, its FFS files, a small flash image around it) from the EDK II-built firmware when there
    is one, else from the packaged one."""
    for path in (edk2_fd, PACKAGED_FLASH):
        if path and os.path.isfile(path):
            try:
                site = ffslib.find_pei_volume(cli.read_bytes(path, cli.IMAGE_LIMIT))
            except (ffslib.FfsError, cli.Refused):
                continue
            pei = bytes(site.pei_section.payload)
            files = [f.raw for f in ffslib.Volume(pei).files() if f.type != ffslib.FILETYPE_FFS_PAD][:12]
            return path, pei, files, small_flash(pei)
    return None, None, [], None


# ---- mutations ---------------------------------------------------------------------------------------

def mutate(rng, data, fields=(), regions=()):
    """One mutant of data: generic changes, and (when given) header fields set to edge values and changes
    inside the regions (offset, size) that matter most."""
    d = bytearray(data)
    for _ in range(rng.choice((1, 1, 1, 2, 3))):
        kind = rng.randrange(10)
        if kind == 0 and d:  # flip bits
            for _ in range(rng.randint(1, 8)):
                d[rng.randrange(len(d))] ^= 1 << rng.randrange(8)
        elif kind == 1 and d:  # cut
            del d[rng.randrange(len(d)):]
        elif kind == 2:  # insert bytes
            at = rng.randrange(len(d) + 1)
            d[at:at] = bytes(rng.randrange(256) for _ in range(rng.choice((1, 2, 4, 8, 64))))
        elif kind == 3 and d:  # delete a range
            at = rng.randrange(len(d))
            del d[at:at + rng.choice((1, 2, 4, 16, 256))]
        elif kind == 4 and d:  # random bytes
            at = rng.randrange(len(d))
            d[at:at + 4] = os.urandom(4)
        elif kind in (5, 6, 7) and fields:
            at, width = rng.choice(fields)
            if at + width <= len(d):
                value = rng.choice(EDGE_VALUES + (len(d), len(d) - 1, len(d) + 1, rng.getrandbits(32)))
                d[at:at + width] = (value & ((1 << 8 * width) - 1)).to_bytes(width, "little")
        elif kind in (8, 9) and regions:
            start, size = rng.choice(regions)
            if size and start + size <= len(d):
                at = start + rng.randrange(size)
                choice = rng.randrange(3)
                if choice == 0:
                    d[at:at + 2] = rng.choice(EDGE_VALUES).to_bytes(4, "little")[:2]
                elif choice == 1:
                    d[at:at + 4] = rng.choice(EDGE_VALUES).to_bytes(4, "little")
                else:
                    del d[at + rng.choice((1, 3)):]  # cut inside the region, on an odd length too
    return bytes(d)


def with_loop(rng, data, text):
    """The image with `push %eax; jmp .-1` over three bytes of its code, layout unchanged."""
    start, size = text
    d = bytearray(data)
    at = start + rng.randrange(max(1, size - 3))
    d[at:at + 3] = LOOP
    return bytes(d)


# ---- what each input goes through -----------------------------------------------------------------

def through_image_tools(data, symbols):
    """check_image's rules and report's sizes on a parsed image; Pe32Error is the refusal."""
    img = pe32.parse(data)
    check_image.problems(img, symbols)
    check_image.debug_directory_ranges(img)
    report.sizes(img)
    img.symbol_table_bytes()


def through_stack_analysis(data, tmp):
    """report's disassembly and stack chains on the image (with its COFF symbols, as the symbol twin has)."""
    pe32.parse(data)
    path = os.path.join(tmp, "mutant.efi")
    with open(path, "wb") as f:
        f.write(data)
    funcs = report.disassemble(path)
    prog = report.Program(funcs, {n: report.plain(n) for n in funcs}, {}, {}, "fuzz")
    report.chains(prog)


def through_volume(data):
    v = ffslib.Volume(data)
    v.files()
    ffslib.apriori_list(v)
    v.used_end()


NEW_FILE_GUID = "7A6F3B2E-0C1D-4E5F-8A9B-0C1D2E3F4A5B"


def new_file(raw):
    """A copy of a volume's file under a name the volume does not hold, so that it can be inserted."""
    f = ffslib.FfsFile(0, "", raw[18], raw[19], len(raw), 24, 0, raw)
    return ffslib.ffs_file(NEW_FILE_GUID, f.type, f.body, f.attributes & ~ffslib.FFS_ATTRIB_CHECKSUM, True)


def through_insertion(data, ffs):
    fvinsert.patch(data, [ffs], [NEW_FILE_GUID])


REFUSALS = (pe32.Pe32Error, ffslib.FfsError, report.Unbounded, subprocess.CalledProcessError)


def parse_args():
    ap = cli.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("seconds", type=float, help="how long to run")
    ap.add_argument("--ia32-build", default=str(ROOT / "build" / "ia32"))
    ap.add_argument("--edk2-image", default=str(ROOT / "build/edk2/ws/Build/LogKelPkg/RELEASE_GCC5/IA32/"
                                                     "LogKelEventPei.efi"))
    ap.add_argument("--edk2-fd", help="an EDK II-built OVMF_CODE.fd for volume seeds (default: the packaged one)")
    ap.add_argument("--out", default=str(ROOT / "build" / "pytools-fuzz"), help="where findings are written")
    ap.add_argument("--seed", type=int, help="the random seed (default: from the clock; printed)")
    args = ap.parse_args()
    if not args.seconds > 0:
        ap.error("seconds must be above 0")
    return args


def targets(args, rng):
    """[(name, make an input, run it)]."""
    ia32 = pathlib.Path(args.ia32_build)
    module = ia32 / "Image" / "LogKelEventPei.efi"
    twin = ia32 / "Image" / "LogKelEventPei.symbols.efi"
    if not module.is_file():
        return None
    symbols = pe32.map_symbols(str(module.with_suffix(".map")))
    seeds = [PeSeed("module", cli.read_bytes(module), symbols)]
    for peim in sorted((ia32 / "Integration" / "Ovmf").glob("*.efi")):
        seeds.append(PeSeed(peim.stem, cli.read_bytes(peim), symbols))
    if os.path.isfile(args.edk2_image):
        seeds.append(PeSeed("edk2-module", cli.read_bytes(args.edk2_image), symbols))
    out = []
    for seed in seeds:
        regions = [r for r in (seed.reloc, seed.text) if r]
        out.append(("image:" + seed.name, lambda s=seed, r=regions: mutate(rng, s.data, s.fields, r),
                    lambda data, s=seed: through_image_tools(data, s.symbols)))
        if seed.reloc:
            out.append(("reloc:" + seed.name, lambda s=seed: mutate(rng, s.data, (), [s.reloc]),
                        lambda data, s=seed: through_image_tools(data, s.symbols)))
    if twin.is_file():
        code = PeSeed("symbols", cli.read_bytes(twin), symbols)
        out.append(("stack:loop", lambda: with_loop(rng, code.data, code.text), None))
        out.append(("stack:mutant", lambda: mutate(rng, code.data, code.fields, [code.text]), None))
    fd, pei, files, flash = firmware_seeds(args.edk2_fd)
    if pei:
        out.append(("volume", lambda: mutate(rng, pei, volume_fields(), [(0x48, 0x2000)]), through_volume))
        for i, raw in enumerate(files):
            out.append(("ffs:%d" % i, lambda r=raw: mutate(rng, r, ffs_fields(r), [(24, min(len(r) - 24, 256))]),
                        ffslib.check_ffs_file))
        peim = new_file(next(f for f in reversed(files) if f[18] == ffslib.FILETYPE_PEIM and not f[19] & 1))
        through_insertion(flash, peim)  # the seeds must pass, or every mutant is refused for their fault
        out.append(("flash", lambda: mutate(rng, flash, volume_fields(), [(0x48, 0x200)]),
                    lambda data: through_insertion(data, peim)))
        out.append(("flash:ffs", lambda: mutate(rng, peim, ffs_fields(peim), [(24, min(len(peim) - 24, 256))]),
                    lambda data: through_insertion(flash, data)))
    return out, seeds, fd


def main():
    args = parse_args()
    seed = args.seed if args.seed is not None else int(time.time())
    rng = random.Random(seed)
    made = targets(args, rng)
    if made is None:
        print("pytools fuzz: skipped: no %s (build the ia32 preset)" % (pathlib.Path(args.ia32_build) / "Image"))
        return 77
    work, seeds, fd = made
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))
    signal.signal(signal.SIGALRM, _alarm)
    print("pytools fuzz: seed %d, %d targets (%s; volumes from %s), %.0f s" % (
        seed, len(work), ", ".join(s.name for s in seeds), fd or "none", args.seconds), flush=True)
    counts = {name: [0, 0] for name, _, _ in work}
    findings, seen = [], set()
    deadline = time.monotonic() + args.seconds
    with tempfile.TemporaryDirectory() as tmp:
        while time.monotonic() < deadline:
            for name, make, run in work:
                data = make()
                counts[name][0] += 1
                signal.alarm(TIME_LIMIT_S)
                try:
                    (run or (lambda d: through_stack_analysis(d, tmp)))(data)
                except REFUSALS:
                    counts[name][1] += 1
                except TimeLimit:
                    findings.append((name, data, "hang: still running after %d s" % TIME_LIMIT_S, "hang"))
                except Exception as e:  # noqa: BLE001 -- anything else is what the run looks for
                    frame = traceback.extract_tb(e.__traceback__)[-1]
                    key = (type(e).__name__, frame.filename, frame.lineno)
                    findings.append((name, data, traceback.format_exc(), key))
                finally:
                    signal.alarm(0)
                if time.monotonic() >= deadline:
                    break
    total = sum(n for n, _ in counts.values())
    for name, (n, refused) in counts.items():
        print("  %-28s %7d inputs, %7d refused" % (name, n, refused))
    hangs = sum(1 for f in findings if f[3] == "hang")
    print("pytools fuzz: %d inputs in %.0f s: %d tracebacks, %d hangs" % (total, args.seconds,
                                                                      len(findings) - hangs, hangs))
    if findings:
        out = pathlib.Path(args.out)
        out.mkdir(parents=True, exist_ok=True)
        for i, (name, data, text, key) in enumerate(findings):
            if key in seen:
                continue
            seen.add(key)
            stem = out / ("%s-%d" % (name.replace(":", "-"), i))
            stem.with_suffix(".bin").write_bytes(data)
            stem.with_suffix(".txt").write_text(text)
            print("finding %s (%s):\n%s" % (name, stem.with_suffix(".bin"), text.rstrip()))
        return 1
    return 0


if __name__ == "__main__":
    cli.run(main, "pytools fuzz")
