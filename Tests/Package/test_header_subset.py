# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Our headers under Platform/Include (what the CMake builds compile the module against) are a subset of
EDK II's: every header sits at a path MdePkg or MdeModulePkg has, every function it declares is declared
there with the same signature, every constant macro has the same value, every GUID macro the same GUID,
and every structure the same size. Checked by compiling one generated C++ file against EDK II's headers
with EDK II's IA32 flags; the compiler does the comparing. Platform/Include/LogKel holds our own extras."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OURS = os.path.join(ROOT, "Platform", "Include")
sys.path.insert(0, os.path.join(ROOT, "Tools", "edk2"))
import dec_pcds  # noqa: E402
import workspace  # noqa: E402

EDK2 = os.environ.get("LOGKEL_EDK2_SOURCE", workspace.load().src)
EDK2_INCLUDES = ["MdePkg/Include", "MdePkg/Include/Ia32", "MdeModulePkg/Include"]
EXTRAS = "LogKel"
# Spelled differently on purpose or meaningful only to the compiler; each is compiled by both builds.
NOT_VALUES = {"EFIAPI", "NULL", "CONST", "STATIC", "IN", "OUT", "OPTIONAL", "STATIC_ASSERT",
              "GLOBAL_REMOVE_IF_UNREFERENCED", "VA_LIST"}


def our_headers():
    for top, dirs, files in os.walk(OURS):
        dirs[:] = [d for d in dirs if d != EXTRAS]
        for name in sorted(files):
            if name.endswith(".h"):
                yield os.path.relpath(os.path.join(top, name), OURS)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def declarations(text):
    """(name, declaration) of every function prototype."""
    body = re.sub(r"^\s*#.*$", "", text, flags=re.M)
    for m in re.finditer(r"(?:^|(?<=[;{}]))\s*((?:__attribute__\(\(\w+\)\)\s*)?[A-Z][\w\s\*]*?\bEFIAPI\s+(\w+)\s*\([^;{}]*\))\s*;", body):
        yield m.group(2), m.group(1)


def macros(text):
    """(name, value) of every object-like macro with a value."""
    for m in re.finditer(r"^#define\s+(\w+)(?!\()\s+(.+?)\s*$", text, flags=re.M):
        name, value = m.groups()
        if name.endswith("_H_") or name in NOT_VALUES or name.startswith("_PCD_"):
            continue
        yield name, value


def structs(text):
    for m in re.finditer(r"\}\s*(\w+)\s*;", text):
        yield m.group(1)


def inventory():
    """Per header: function declarations, constant macros, GUID macros and structures."""
    out = []
    for header in our_headers():
        with open(os.path.join(OURS, header)) as f:
            text = strip_comments(f.read())
        values = [(n, v) for n, v in macros(text) if not v.startswith(("{", '"'))]
        guids = [n for n, v in macros(text) if v.startswith("{")]
        out.append((header, list(declarations(text)), values, guids, list(structs(text))))
    return out


def includes_block():
    return ['extern "C" {'] + [f"#include <{h}>" for h in our_headers()] + ["}"]


def probe_source(items):
    """A host program, built against our headers, that prints what they define."""
    lines = ["#include <cstdio>"] + includes_block() + ["int main() {"]
    for header, _, values, guids, structs_ in items:
        for name, _ in values:
            lines.append(f'  std::printf("value {name} %llu\\n", (unsigned long long)({name}));')
        for name in guids:
            lines.append(f'  {{ const EFI_GUID g = {name}; const unsigned char *b = (const unsigned char *)&g;')
            lines.append(f'    std::printf("guid {name}"); for (int i = 0; i < 16; i++) std::printf(" %u", b[i]);')
            lines.append('    std::printf("\\n"); }')
        for name in structs_:
            lines.append(f'  std::printf("size {name} %u\\n", (unsigned)sizeof({name}));')
    return "\n".join(lines + ["}"]) + "\n"


def check_source(items, facts):
    """A file for EDK II's headers that fails to compile where they say something else."""
    lines = includes_block()
    for header, decls, values, guids, structs_ in items:
        for name, decl in decls:
            # Naming it first fails when EDK II lacks it; redeclaring it fails when the signature differs.
            lines += [f"using Declared_{name} = decltype(&{name});", f'extern "C" {decl};']
        for name, _ in values:
            lines.append(f'static_assert((unsigned long long)({name}) == {facts["value", name]}ULL, "{header}: {name}");')
        for name in guids:
            lines.append(f"namespace {{ constexpr EFI_GUID Guid_{name} = {name}; }}")
            b = facts["guid", name]
            data1 = b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24
            lines.append(f'static_assert(Guid_{name}.Data1 == {data1}u && Guid_{name}.Data2 == {b[4] | b[5] << 8} && '
                         f'Guid_{name}.Data3 == {b[6] | b[7] << 8} && ' +
                         " && ".join(f"Guid_{name}.Data4[{i}] == {b[8 + i]}" for i in range(8)) + f', "{header}: {name}");')
        for name in structs_:
            lines.append(f'static_assert(sizeof({name}) == {facts["size", name]}, "{header}: {name}");')
    return "\n".join(lines) + "\n"


def run(cmd):
    return subprocess.run(cmd, capture_output=True, text=True)


def gxx(includes, *args):
    return ["g++", "-m32", "-malign-double", "-fshort-wchar", "-std=c++17", "-Werror",
            *[f"-I{i}" for i in includes], *args]


ASSERTING = """#include <PiPei.h>
#include <Library/DebugLib.h>
void Check(EFI_STATUS Status, UINTN Count) { ASSERT_EFI_ERROR (Status); ASSERT (Count <= MAX_UINT32); }
"""


def assertion_texts(includes):
    """The texts DebugLib.h's assertion macros hand to DebugAssert, as the preprocessor makes them."""
    result = subprocess.run(gxx(includes, "-E", "-P", "-x", "c++", "-"), input=ASSERTING, capture_output=True,
                            text=True)
    if result.returncode != 0:
        raise AssertionError(result.stderr[-2000:])
    return re.findall(r'DebugAssert\s*\(\s*"[^"]*"\s*,\s*\d+\s*,\s*("(?:[^"\\]|\\.)*")\s*\)', result.stdout)


@unittest.skipUnless(os.path.isfile(os.path.join(EDK2, "MdePkg", "MdePkg.dec")), "no EDK II source (scripts/edk2-setup.sh)")
class HeaderSubsetTest(unittest.TestCase):
    def test_assertion_macros_give_edk2_s_texts(self):
        # The text is the expression with its macros expanded, so a check the module spells out in a macro
        # records the same in both builds only if the macros expand alike.
        edk2 = assertion_texts([os.path.join(EDK2, i) for i in EDK2_INCLUDES])
        self.assertEqual(len(edk2), 2, edk2)
        self.assertEqual(assertion_texts([OURS]), edk2)

    def test_every_header_has_an_edk2_counterpart(self):
        for header in our_headers():
            with self.subTest(header=header):
                self.assertTrue(any(os.path.isfile(os.path.join(EDK2, i, header)) for i in EDK2_INCLUDES), header)

    def test_declarations_values_guids_and_sizes_agree_with_edk2(self):
        items = inventory()
        with tempfile.TemporaryDirectory() as tmp:
            probe, check = os.path.join(tmp, "probe.cpp"), os.path.join(tmp, "check.cpp")
            with open(probe, "w") as f:
                f.write(probe_source(items))
            # AutoGen.h takes the package's PCD macros from the header the CMake builds generate.
            with open(os.path.join(tmp, "AutoGenPcds.h"), "w") as f:
                f.write(dec_pcds.header(dec_pcds.read()))
            built = run(gxx([OURS, tmp], "-include", os.path.join(ROOT, "Platform", "AutoGen", "AutoGen.h"),
                            probe, "-o", os.path.join(tmp, "probe")))
            self.assertEqual(built.returncode, 0, built.stderr[-3000:])
            facts = {}
            for line in run([os.path.join(tmp, "probe")]).stdout.splitlines():
                kind, name, *rest = line.split()
                facts[kind, name] = [int(x) for x in rest] if kind == "guid" else int(rest[0])
            self.assertGreater(len(facts), 60)
            with open(check, "w") as f:
                f.write(check_source(items, facts))
            result = run(gxx([os.path.join(EDK2, i) for i in EDK2_INCLUDES], "-fsyntax-only", check))
            self.assertEqual(result.returncode, 0, result.stderr[-4000:])


if __name__ == "__main__":
    unittest.main()
