# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The package's public headers (Include/) are what other firmware compiles against, the PPI consumers of
any architecture among them: each one compiles on its own, as C and as C++, against EDK II's MdePkg for
IA32 and for X64, with the flags EDK II's GCC5 gives each architecture. Their layout asserts say what
holds on both (pointer-sized slots) and what the IA32 module binds (4-byte pointers). Every library class
function and PPI member carries EDK II's Doxygen block: a direction for each parameter, in order, and its
results (ECC cannot check this: it sees no declarations in headers)."""
import os
import re
import subprocess
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
INCLUDE = os.path.join(ROOT, "LogKelPkg", "Include")
EDK2 = os.environ.get("LOGKEL_EDK2_SOURCE", os.path.join(ROOT, "build", "edk2", "src"))
# MdePkg's folder of ProcessorBind.h and the architecture's flags.
ARCHES = {
    "IA32": ("Ia32", ["-m32", "-malign-double"]),
    "X64": ("X64", ["-m64", "-mno-red-zone", "-DEFIAPI=__attribute__((ms_abi))"]),
}
LANGUAGES = {"c": ["gcc", "-x", "c", "-std=gnu11"], "c++": ["g++", "-x", "c++", "-std=c++17"]}


def public_headers():
    for top, _, files in os.walk(INCLUDE):
        for name in sorted(files):
            if name.endswith(".h"):
                yield os.path.relpath(os.path.join(top, name), INCLUDE)


# A library class function or a PPI member's type: EFI_STATUS EFIAPI Name(...); or typedef T(EFIAPI *NAME)(...);
DECLARATION = re.compile(r"^(?:typedef )?(\w+)(?: |\()EFIAPI \*?(\w+)\)?\(([^)]*)\);", re.M)
PARAM = re.compile(r"@param(\[[^\]]*\]|\S*)\s+(\w+)")


def declarations(text):
    """(name, return type, parameter names, its Doxygen block or None) for each declaration."""
    for m in DECLARATION.finditer(text):
        params = [p.replace("*", " ").split()[-1] for p in m.group(3).split(",") if p.strip() not in ("VOID", "...")]
        before = text[:m.start()]
        doc = before[before.rindex("/**"):] if before.endswith("**/\n") else None
        yield m.group(2), m.group(1), params, doc


def compile_header(header, arch, language, extra=()):
    folder, flags = ARCHES[arch]
    includes = [INCLUDE] + [os.path.join(EDK2, p) for p in ("MdePkg/Include", f"MdePkg/Include/{folder}",
                                                               "MdeModulePkg/Include")]
    cmd = [*LANGUAGES[language], *flags, "-fshort-wchar", "-ffreestanding", "-fsyntax-only", "-Wall",
           "-Wextra", "-Werror", *[f"-I{i}" for i in includes], *extra, "-"]
    return subprocess.run(cmd, input=f"#include <{header}>\n", capture_output=True, text=True)


@unittest.skipUnless(os.path.isfile(os.path.join(EDK2, "MdePkg", "MdePkg.dec")), "no EDK II source (scripts/edk2-setup.sh)")
class PublicHeaderTest(unittest.TestCase):
    def test_every_header_compiles_alone_for_each_architecture_and_language(self):
        headers = list(public_headers())
        self.assertIn(os.path.join("Ppi", "LogKel.h"), headers)
        for header in headers:
            for arch in ARCHES:
                for language in LANGUAGES:
                    with self.subTest(header=header, arch=arch, language=language):
                        result = compile_header(header, arch, language)
                        self.assertEqual(result.returncode, 0, result.stderr[-2000:])

    def test_layout_asserts_bind_the_ia32_sizes(self):
        # An X64 layout compiled as if it were IA32 must fail the IA32 asserts, or they assert nothing.
        for header in (os.path.join("Ppi", "LogKel.h"), os.path.join("Ppi", "NvramAccess.h"),
                       os.path.join("Ppi", "ScanChain.h")):
            with self.subTest(header=header):
                result = compile_header(header, "X64", "c", extra=["-DMDE_CPU_IA32"])
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("on IA32", result.stderr)


class DoxygenTest(unittest.TestCase):
    def test_every_function_and_ppi_member_documents_its_parameters_and_results(self):
        found = []
        for header in public_headers():
            if not header.startswith(("Library", "Ppi")):
                continue
            with open(os.path.join(INCLUDE, header)) as f:
                text = f.read()
            for name, returns, params, doc in declarations(text):
                found.append(name)
                with self.subTest(header=header, name=name):
                    self.assertIsNotNone(doc, "no /** ... **/ block right above it")
                    documented = PARAM.findall(doc)
                    self.assertEqual([p for _, p in documented], params)
                    for direction, param in documented:
                        self.assertIn(direction, ("[in]", "[out]", "[in, out]"), param)
                    if returns != "VOID":
                        self.assertRegex(doc, r"@(retval|return)\s")
        self.assertIn("CricSend", found)
        self.assertIn("LOG_KEL_CRIC_SEND", found)


if __name__ == "__main__":
    unittest.main()
