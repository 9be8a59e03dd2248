# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The EDK II tree and workspace the tests build in, as scripts/edk2-setup.sh recorded them in edk2.vars:
Debian's 2022.11 (build/edk2/edk2.vars) unless LOGKEL_EDK2_VARS names another tree's file (EDK2_TREE)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import cli  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEFAULT = os.path.join(ROOT, "build", "edk2", "edk2.vars")


class Workspace:
    def __init__(self, src, workspace, toolchain):
        self.src = src              # the EDK II tree
        self.workspace = workspace  # WORKSPACE, with LogKelPkg linked in it
        self.toolchain = toolchain  # GCC5 on 2022.11, GCC on a tree without GCC5
        self.env_file = os.path.join(os.path.dirname(workspace), "env.sh")


def load(path=None):
    """The recorded workspace, or the one edk2-setup.sh would make for Debian's tree when none is recorded
    yet (the tests that need it then skip on its missing files)."""
    path = path or os.environ.get("LOGKEL_EDK2_VARS") or DEFAULT
    values = {}
    if os.path.isfile(path):
        values = dict(line.split("=", 1) for line in cli.read_text(path).splitlines() if "=" in line)
    top = os.path.dirname(os.path.abspath(path))
    return Workspace(values.get("LOGKEL_EDK2_SRC", os.path.join(top, "src")),
                     values.get("LOGKEL_EDK2_WORKSPACE", os.path.join(top, "ws")),
                     values.get("LOGKEL_EDK2_TOOLCHAIN", "GCC5"))
