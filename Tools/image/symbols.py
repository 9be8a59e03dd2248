# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Where the module's functions lie in its image, for the QEMU harness: from the lld-link map of the CMake
image, or from the ELF GenFw made an EDK II image from (same addresses; with its DWARF, an address inside
an inlined copy also names the inlined function)."""
import bisect
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import elf32  # noqa: E402
import pe32  # noqa: E402


class MapSymbols:
    """The CMake image: lld-link map, IA32 C names with their leading underscore."""

    def __init__(self, map_path):
        self.path = map_path
        self.syms = pe32.map_symbols(map_path)
        self.starts = sorted(set(self.syms.values()))

    def address(self, name):
        """RVA of the function's out-of-line copy, or None."""
        return self.syms.get("_" + name)

    def callable(self, name):
        """RVA of a copy that takes a C call from outside, or None."""
        return self.address(name)

    def function_names_at(self, rva):
        i = bisect.bisect_right(self.starts, rva) - 1
        if i < 0 or i + 1 >= len(self.starts):
            return []
        return [pe32.c_name(n) for n, a in self.syms.items() if a == self.starts[i]]


class ElfSymbols:
    """An EDK II image: the ELF's symbol table and DWARF. Under LTO only the entry point stays global; a
    local function may have been given another calling convention, so only a global one is callable."""

    def __init__(self, elf_path):
        self.path = elf_path
        self.elf = elf32.Elf32(elf_path)

    def address(self, name):
        """RVA of the function's out-of-line copy under its own name, or None."""
        s = self.elf.symbol(name)
        return s.value if s is not None and s.type == elf32.STT_FUNC else None

    def callable(self, name):
        """RVA of a global copy (one that keeps the C calling convention), or None."""
        s = self.elf.symbol(name)
        return s.value if s is not None and s.bind == 1 and s.type == elf32.STT_FUNC else None

    def function_names_at(self, rva):
        """The function at rva and every function inlined there, innermost first (addr2line -i)."""
        out = subprocess.run(["addr2line", "-f", "-i", "-C", "-e", self.path, f"{rva:#x}"], capture_output=True,
                             text=True, errors="replace", check=True).stdout.splitlines()
        names = [line.split("(", 1)[0].rsplit("::", 1)[-1] for line in out[0::2]]
        for f in self.elf.functions():
            if f.value <= rva < f.value + f.size:
                names.append(elf32.CLONE_SUFFIX.sub("", f.name))
        return names


def for_image():
    """The symbols the harness's environment names: LOGKEL_IMAGE_ELF (EDK II) or LOGKEL_IMAGE_MAP (CMake)."""
    elf, map_path = os.environ.get("LOGKEL_IMAGE_ELF", ""), os.environ.get("LOGKEL_IMAGE_MAP", "")
    if elf:
        return ElfSymbols(elf) if os.path.exists(elf) else None
    return MapSymbols(map_path) if map_path and os.path.exists(map_path) else None
