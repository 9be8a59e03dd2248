# SPDX-License-Identifier: BSD-2-Clause-Patent
"""FFS files of PEIMs, made by EDK II's BaseTools from the tree that scripts/edk2-setup.sh prepared
(Tools/edk2/workspace.py says which): GenDepex, GenSec and GenFfs lay a PEIM out as EDK II's own build does.
Inserting them into a packaged flash image stays with fvinsert.py (README: why not FMMT)."""
import os
import pathlib
import subprocess
import sys
import uuid

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "edk2"))
import workspace  # noqa: E402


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
    p = subprocess.run([str(c) for c in command], env=env, cwd=cwd, capture_output=True, text=True, errors="replace",
                       timeout=300)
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
    AND; none: TRUE), PE32 on the image's own section alignment (GenFfs reads it: the image runs in place), UI.
    Returns its path (out_dir/name.ffs)."""
    out = pathlib.Path(out_dir)
    depex, pe32, ui, ffs = (out / (name + suffix) for suffix in (".depex", ".pe32.sec", ".ui.sec", ".ffs"))
    expression = " AND ".join(c_guid(g) for g in depex_ppis) or "TRUE"
    run(env, "GenDepex", "-t", "PEIM", "-o", depex, "-e", expression)
    run(env, "GenSec", "-s", "EFI_SECTION_PEI_DEPEX", "-o", out / (name + ".dpx.sec"), depex)
    run(env, "GenSec", "-s", "EFI_SECTION_PE32", "-o", pe32, efi)
    run(env, "GenSec", "-s", "EFI_SECTION_USER_INTERFACE", "-n", name, "-o", ui)
    run(env, "GenFfs", "-t", "EFI_FV_FILETYPE_PEIM", "-g", guid, "-o", ffs, "-i", out / (name + ".dpx.sec"),
        "-i", pe32, "-n", "0", "-i", ui)
    return ffs
