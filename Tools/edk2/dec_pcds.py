#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The PCDs a DEC declares, read once for every place that states them: the CMake builds' PCD macros
(what EDK II's AutoGen.h gives the module, with the DEC's defaults) and the documentation's table.

    Tools/edk2/dec_pcds.py --header OUT [DEC]    # write the macros (rewritten only when they change)
    Tools/edk2/dec_pcds.py --table [DEC]         # print the Markdown table of the fixed ones"""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "Tools", "common"))
import cli  # noqa: E402

DEC = os.path.join(ROOT, "LogKelPkg", "LogKelPkg.dec")
SECTION = re.compile(r"^\[([^\]]+)\]\s*$")
DECLARATION = re.compile(r"^(\w+)\.(\w+)\|([^|]+)\|(\w+)\|(0x[0-9A-Fa-f]+)\s*$")
MODE = {"BOOLEAN": "BOOL", "UINT8": "8", "UINT16": "16", "UINT32": "32", "UINT64": "64"}


class Pcd:
    def __init__(self, kind, space, name, default, datum, token, comment):
        self.kind = kind        # FixedAtBuild, PatchableInModule or Dynamic
        self.space = space      # its token space GUID's C name
        self.name = name
        self.default = default  # as the DEC writes it
        self.datum = datum
        self.token = int(token, 16)
        self.comment = comment  # the ## lines above it

    def value(self):
        """The default as C text, as EDK II's AutoGen writes it (BOOLEAN cast, unsigned suffix)."""
        if self.datum == "BOOLEAN":
            return "((BOOLEAN)%dU)" % (1 if self.default.upper() in ("TRUE", "1", "0X1", "0X01") else 0)
        return self.default + ("ULL" if self.datum == "UINT64" else "U")


def kind_of(section):
    kinds = set()
    for part in section.split(","):
        name = part.strip().split(".")[0]
        if name == "PcdsFixedAtBuild":
            kinds.add("FixedAtBuild")
        elif name == "PcdsPatchableInModule":
            kinds.add("PatchableInModule")
        elif name in ("PcdsDynamic", "PcdsDynamicEx"):
            kinds.add("Dynamic")
        else:
            return None
    if len(kinds) != 1:
        raise ValueError("section [%s] mixes PCD kinds this reader keeps apart" % section)
    return kinds.pop()


def read(path=DEC):
    """Every PCD the DEC declares, in its order; a declaration the reader cannot parse is an error."""
    pcds, kind, comment = [], None, []
    for number, line in enumerate(cli.read_text(path).splitlines(), 1):
        text = line.strip()
        m = SECTION.match(text)
        if m:
            kind, comment = kind_of(m.group(1)), []
        elif kind is None:
            continue
        elif text.startswith("##"):
            comment.append(text.lstrip("#").strip())
        elif text and not text.startswith("#"):
            d = DECLARATION.match(text)
            if not d or d.group(4) not in MODE:
                raise ValueError("%s:%d: not a PCD declaration this reader knows: %s" % (path, number, text))
            pcds.append(Pcd(kind, *d.groups(), " ".join(comment)))
            comment = []
    return pcds


def header(pcds, dec_name="LogKelPkg/LogKelPkg.dec"):
    """The PCD macros of the CMake builds' AutoGen.h stand-in; a fixed value may be overridden with -D."""
    out = ["// Generated from %s by Tools/edk2/dec_pcds.py when CMake configures:" % dec_name,
           "// the package's own PCDs as EDK II's AutoGen.h gives them to the module, with the DEC's defaults.",
           "#ifndef LOGKEL_AUTOGEN_PCDS_H_", "#define LOGKEL_AUTOGEN_PCDS_H_", "",
           "#ifdef __cplusplus", 'extern "C" {', "#endif"]
    for p in pcds:
        mode = "_PCD_GET_MODE_%s_%s" % (MODE[p.datum], p.name)
        if p.kind == "FixedAtBuild":
            out += ["#ifndef _PCD_VALUE_%s" % p.name, "#define _PCD_VALUE_%s %s" % (p.name, p.value()), "#endif",
                    "#define %s _PCD_VALUE_%s" % (mode, p.name)]
        elif p.kind == "PatchableInModule":
            # Const here, so the CMake image keeps no writable data; a tool patches it in the image.
            out += ["#define _PCD_PATCHABLE_VALUE_%s ((%s)%s)" % (p.name, p.datum, p.value()),
                    "extern const volatile %s _gPcd_BinaryPatch_%s;" % (p.datum, p.name),
                    "#define %s _gPcd_BinaryPatch_%s" % (mode, p.name)]
        else:
            out += ["#define _PCD_TOKEN_%s 0x%08XU" % (p.name, p.token),
                    "#define _PCD_TOKEN_EX_%s(Guid) 0x%08XU" % (p.name, p.token)]
    return "\n".join(out + ["", "#ifdef __cplusplus", "}", "#endif", "", "#endif", ""])


def table(pcds, space="gLogKelPkgTokenSpaceGuid"):
    """The Markdown table of the package's fixed settings: name, type, default, what it is."""
    rows = ["| PCD (%s) | Type | Default | What it is |" % space, "|---|---|---|---|"]
    rows += ["| `%s` | %s | %s | %s |" % (p.name, p.datum, p.default, p.comment)
             for p in pcds if p.kind == "FixedAtBuild" and p.space == space]
    return "\n".join(rows)


def main():
    parser = cli.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("dec", nargs="?", default=DEC)
    what = parser.add_mutually_exclusive_group(required=True)
    what.add_argument("--header", metavar="OUT", help="write the PCD macros to OUT")
    what.add_argument("--table", action="store_true", help="print the table of the fixed PCDs")
    args = parser.parse_args()
    pcds = read(args.dec)
    if args.table:
        print(table(pcds))
        return 0
    text = header(pcds, os.path.relpath(os.path.abspath(args.dec), ROOT))
    try:
        with open(args.header, encoding="utf-8") as f:
            if f.read() == text:
                return 0  # unchanged: nothing that includes it rebuilds
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(args.header)), exist_ok=True)
    with open(args.header, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    cli.run(main, "dec_pcds")
