# SPDX-License-Identifier: BSD-2-Clause-Patent
"""FFS files and their insertion into a firmware volume, made by EDK II's BaseTools from the tree that
scripts/edk2-setup.sh prepared (Tools/edk2/workspace.py says which): GenDepex, GenSec and GenFfs lay out a
PEIM file as EDK II's own build does, FMMT adds files to a volume inside a packaged flash image (unpacking
and packing its compressed sections) and replaces a file there.

What stays ours is the one step those tools have no command for: the apriori list. FMMT adds a file at the
end of its volume, where the PEI core would dispatch it after the PEIMs before it (OVMF's PlatformPei among
them, which installs memory); only the apriori file dispatches a PEIM first. So the list is read from the
extracted apriori file, extended, and written back as a new file (GenSec and GenFfs) that FMMT puts in the
old one's place.
"""
import os
import pathlib
import subprocess
import sys
import uuid

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "edk2"))
import workspace  # noqa: E402

PEI_APRIORI_FILE_GUID = "1B45CC0A-156A-428A-AF62-49864DA0E6E6"
SECTION_RAW = 0x19
FFS_ATTRIB_LARGE_FILE = 0x01


class ToolError(Exception):
    """A BaseTools step that failed, or an input it cannot take: one line."""


def environment(edk2=None):
    """The environment EDK II's tool wrappers expect (edksetup.sh's, without sourcing it)."""
    edk2 = edk2 or workspace.load()
    tools = os.path.join(edk2.src, "BaseTools")
    wrappers = os.path.join(tools, "BinWrappers", "PosixLike")
    if not os.path.isfile(os.path.join(tools, "Source", "C", "bin", "GenFfs")):
        raise ToolError("no BaseTools built in %s (scripts/edk2-setup.sh builds them)" % tools)
    env = dict(os.environ, WORKSPACE=edk2.workspace, EDK_TOOLS_PATH=tools, PYTHON_COMMAND=sys.executable,
               PATH=wrappers + os.pathsep + os.environ.get("PATH", ""))
    env.pop("PYTHONPATH", None)
    return env


def run(env, *command, cwd=None):
    p = subprocess.run([str(c) for c in command], env=env, cwd=cwd, capture_output=True, text=True, timeout=300)
    # FMMT reports a failure on its output and still exits 0: a missing output file tells.
    if p.returncode != 0:
        lines = (p.stderr + p.stdout).strip().splitlines() or ["exit status %d" % p.returncode]
        raise ToolError("%s: %s" % (command[0], lines[-1].strip()))
    return p.stdout


def c_guid(text):
    """A registry-format GUID as GenDepex reads it: {0x20ebc5d5, 0x41a9, 0xbe88, {0x9d, ...}}."""
    u = uuid.UUID(text)
    tail = ", ".join("0x%02x" % b for b in u.bytes[8:])
    return "{0x%08x, 0x%04x, 0x%04x, {%s}}" % (u.time_low, u.time_mid, u.time_hi_version, tail)


def peim_ffs(env, efi, guid, depex_ppis, name, out_dir):
    """The FFS file of a PE32 PEIM, as EDK II's build lays one out: PEI dependency (the PPIs, joined with
    AND; none: TRUE), PE32 on the image's 32-byte section alignment (it runs in place), user interface.
    Returns its path (out_dir/name.ffs)."""
    out = pathlib.Path(out_dir)
    depex, pe32, ui, ffs = (out / (name + suffix) for suffix in (".depex", ".pe32.sec", ".ui.sec", ".ffs"))
    expression = " AND ".join(c_guid(g) for g in depex_ppis) or "TRUE"
    run(env, "GenDepex", "-t", "PEIM", "-o", depex, "-e", expression)
    run(env, "GenSec", "-s", "EFI_SECTION_PEI_DEPEX", "-o", out / (name + ".dpx.sec"), depex)
    run(env, "GenSec", "-s", "EFI_SECTION_PE32", "-o", pe32, efi)
    run(env, "GenSec", "-s", "EFI_SECTION_USER_INTERFACE", "-n", name, "-o", ui)
    run(env, "GenFfs", "-t", "EFI_FV_FILETYPE_PEIM", "-g", guid, "-o", ffs, "-i", out / (name + ".dpx.sec"),
        "-i", pe32, "-n", "32", "-i", ui)
    return ffs


def raw_payload(ffs):
    """The bytes of the first raw section of an FFS file (an apriori file holds its GUID list there)."""
    if len(ffs) < 24:
        raise ToolError("an FFS file of %d bytes" % len(ffs))
    large = ffs[19] & FFS_ATTRIB_LARGE_FILE
    at, end = (32, int.from_bytes(ffs[24:32], "little")) if large else (24, int.from_bytes(ffs[20:23], "little"))
    while at + 4 <= min(end, len(ffs)):
        size = int.from_bytes(ffs[at:at + 3], "little")
        if size < 4:
            break
        if ffs[at + 3] == SECTION_RAW:
            return ffs[at + 4:at + size]
        at = (at + size + 3) & ~3
    raise ToolError("the apriori file holds no raw section")


def guid_list(payload):
    return [str(uuid.UUID(bytes_le=payload[i:i + 16])).upper() for i in range(0, len(payload) - 15, 16)]


def apriori_ffs(env, guids, out_dir):
    out = pathlib.Path(out_dir)
    (out / "apriori.bin").write_bytes(b"".join(uuid.UUID(g).bytes_le for g in guids))
    run(env, "GenSec", "-s", "EFI_SECTION_RAW", "-o", out / "apriori.sec", out / "apriori.bin")
    run(env, "GenFfs", "-t", "EFI_FV_FILETYPE_FREEFORM", "-g", PEI_APRIORI_FILE_GUID, "-o", out / "apriori.ffs",
        "-i", out / "apriori.sec")
    return out / "apriori.ffs"


def fmmt(env, *args):
    """One FMMT step whose last argument is the file it writes."""
    out = pathlib.Path(args[-1])
    out.unlink(missing_ok=True)
    log = run(env, "FMMT", *args)
    if not out.is_file():
        lines = log.strip().splitlines() or ["no output"]
        raise ToolError("FMMT %s: %s" % (args[0], lines[-1].strip()))
    return out


def insert(env, flash, volume, ffs_files, apriori, out, work):
    """The flash image `flash` with each FFS file added to the volume named `volume` (its FvNameGuid) and the
    GUIDs of `apriori` appended to its apriori list (those not on it already, in order); written to `out`.
    Returns the apriori list now in force."""
    work = pathlib.Path(work)
    old = fmmt(env, "-e", flash, volume, PEI_APRIORI_FILE_GUID, work / "apriori.old.ffs")
    guids = guid_list(raw_payload(old.read_bytes()))
    guids += [g.upper() for g in apriori if g.upper() not in guids]
    current = fmmt(env, "-r", flash, volume, PEI_APRIORI_FILE_GUID, apriori_ffs(env, guids, work), work / "step0.fd")
    for i, ffs in enumerate(ffs_files, 1):
        current = fmmt(env, "-a", current, volume, ffs, work / ("step%d.fd" % i))
    os.replace(current, out)
    return guids
