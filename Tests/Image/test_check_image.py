# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The image check: the linked firmware image passes, and small images with each forbidden property fail
(and are deleted, so a later step cannot pick them up). The same for EDK II's rules: the EDK II-built
module passes, and small PEIMs that EDK II builds from Edk2Fixture/ pass or fail as their writable data
says."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(__file__), "..", "..", "Tools", "image")
CHECK = os.path.join(TOOLS, "check_image.py")
IMAGE = os.environ.get("LOGKEL_IMAGE", "")
EDK2_IMAGE = os.environ.get("LOGKEL_EDK2_EFI", "")
EDK2_ELF = os.environ.get("LOGKEL_EDK2_ELF", "")
EDK2_MAP = os.environ.get("LOGKEL_EDK2_MAP", "")
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "Tools", "edk2"))
import workspace as edk2_workspace  # noqa: E402

EDK2 = edk2_workspace.load()
EDK2_SRC = EDK2.src
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Edk2Fixture")

BASE = r"""
typedef unsigned int UINT32;
struct Ppi { int (__attribute__((cdecl)) *Send)(void); };
extern "C" int __attribute__((cdecl)) Send(void) { return 0; }
static const Ppi gPpi = {Send};
// The descriptor's address in the code and the pointer in it need base relocations, as the module's do.
extern "C" int __attribute__((cdecl)) _ModuleEntryPoint(void *, const void **) { return (int)(UINT32)&gPpi; }
extern "C" int __attribute__((cdecl)) Other(void *, const void **) { return 1; }
"""
CASES = {  # name: (extra source, extra link options, expected complaint or None)
    "read-only": ("", [], None),
    "writable global": ("int gCounter = 1; extern \"C\" int Bump() { return ++gCounter; }", [], "is writable"),
    "written static local": ("extern \"C\" int Count() { static int n; return ++n; }", [], "writable"),
    "import": ("extern \"C\" __declspec(dllimport) int Imported(); extern \"C\" int Use() { return Imported(); }",
               ["imp.lib"], "import table"),
    "no relocations": ("", ["/fixed"], "no relocation section"),
    "other entry": ("", ["/entry:Other"], "is not _ModuleEntryPoint"),
}


def build(tmp, name, extra, options):
    src, obj = os.path.join(tmp, "m.cpp"), os.path.join(tmp, "m.obj")
    with open(src, "w") as f:
        f.write(BASE + extra)
    subprocess.run(["clang++", "--target=i686-pc-windows-msvc", "-ffreestanding", "-fno-exceptions", "-fno-rtti",
                    "-Os", "-c", src, "-o", obj], check=True)
    if "imp.lib" in options:
        with open(os.path.join(tmp, "imp.def"), "w") as f:
            f.write("LIBRARY other.dll\nEXPORTS\n  Imported\n")
        subprocess.run(["llvm-dlltool", "-m", "i386", "-d", os.path.join(tmp, "imp.def"), "-l",
                        os.path.join(tmp, "imp.lib")], check=True)
        options = [os.path.join(tmp, "imp.lib") if o == "imp.lib" else o for o in options]
    out = os.path.join(tmp, name.replace(" ", "-") + ".efi")
    entry = [o for o in options if o.startswith("/entry:")] or ["/entry:_ModuleEntryPoint"]
    rest = [o for o in options if not o.startswith("/entry:")]
    subprocess.run(["lld-link", "/nologo", "/machine:x86", "/subsystem:efi_boot_service_driver", *entry,
                    "/nodefaultlib", "/driver", "/base:0", "/align:32", "/filealign:32", "/opt:noref",
                    f"/map:{out[:-4]}.map", f"/out:{out}", obj, *rest], check=True, capture_output=True)
    return out


def check(image, *extra):
    return subprocess.run([sys.executable, CHECK, *extra, image], capture_output=True, text=True)


def cut_elf(tmp):
    """An ELF file cut in half (a relocatable object of the fixture's source)."""
    src, obj = os.path.join(tmp, "elf.cpp"), os.path.join(tmp, "cut.o")
    with open(src, "w") as f:
        f.write(BASE)
    subprocess.run(["clang++", "--target=i686-pc-linux-gnu", "-ffreestanding", "-g", "-c", src, "-o", obj],
                   check=True)
    with open(obj, "r+b") as f:
        f.truncate(os.path.getsize(obj) // 2)
    return obj


def cut(at):
    return lambda data, f: data[:at(f)]


def put(fmt, at, value):
    def change(data, f):
        data = bytearray(data)
        struct.pack_into(fmt, data, at(f), value)
        return bytes(data)
    return change


def offsets(data):
    """File offsets of the structures the malformed cases cut or change (the fixture's file offsets equal its
    section addresses)."""
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    nsections, opt_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    sec = opt + opt_size
    reloc_header = next(sec + 40 * i for i in range(nsections) if data[sec + 40 * i:sec + 40 * i + 6] == b".reloc")
    return {"pe": pe, "opt": opt, "sec": sec, "end": sec + 40 * nsections, "size": len(data),
            "data": struct.unpack_from("<I", data, sec + 20)[0], "reloc": struct.unpack_from("<I", data, opt + 136)[0],
            "reloc_header": reloc_header}


# Each structure of a PE32 image cut short, and header fields zeroed or made huge: every tool that reads the
# image must refuse it with one line that says what is wrong. name: (change, what the line says)
MALFORMED = {
    "an empty file": (cut(lambda f: 0), "truncated"),
    "cut inside the DOS header": (cut(lambda f: 0x3C), "truncated"),
    "cut at the PE signature": (cut(lambda f: f["pe"]), "truncated: the PE header"),
    "cut inside the file header": (cut(lambda f: f["pe"] + 12), "truncated: the PE header"),
    "cut at the optional header": (cut(lambda f: f["opt"]), "truncated: the optional header"),
    "cut inside the optional header": (cut(lambda f: f["opt"] + 64), "truncated: the optional header"),
    "cut at the section table": (cut(lambda f: f["sec"]), "truncated: the table"),
    "cut inside the section table": (cut(lambda f: f["end"] - 1), "truncated: the table"),
    "cut at the first section": (cut(lambda f: f["data"]), "lie outside the file"),
    "cut inside the relocations": (cut(lambda f: f["reloc"] + 4), "lie outside the file"),
    "one byte short": (cut(lambda f: f["size"] - 1), "lie outside the file"),
    "no MZ": (put("<H", lambda f: 0, 0), "no MZ header"),
    "e_lfanew huge": (put("<I", lambda f: 0x3C, 0xFFFFFFF0), "truncated: the PE header"),
    "no PE signature": (put("<I", lambda f: f["pe"], 0), "no PE signature"),
    "no section": (put("<H", lambda f: f["pe"] + 6, 0), "no section"),
    "65535 sections": (put("<H", lambda f: f["pe"] + 6, 0xFFFF), "truncated: the table"),
    "SizeOfOptionalHeader 0": (put("<H", lambda f: f["pe"] + 20, 0), "SizeOfOptionalHeader 0"),
    "SizeOfOptionalHeader huge": (put("<H", lambda f: f["pe"] + 20, 0xFFFF), "truncated: the optional header"),
    "optional header magic zero": (put("<H", lambda f: f["opt"], 0), "is not PE32"),
    "entry point huge": (put("<I", lambda f: f["opt"] + 16, 0xFFFFFFF0), "entry point"),
    "SectionAlignment 0": (put("<I", lambda f: f["opt"] + 32, 0), "SectionAlignment 0x0"),
    "SectionAlignment huge": (put("<I", lambda f: f["opt"] + 32, 0x80000000), "not a multiple of SectionAlignment"),
    "FileAlignment 0": (put("<I", lambda f: f["opt"] + 36, 0), "FileAlignment 0x0"),
    "SizeOfImage 0": (put("<I", lambda f: f["opt"] + 56, 0), "run past SizeOfImage"),
    "SizeOfHeaders 0": (put("<I", lambda f: f["opt"] + 60, 0), "SizeOfHeaders 0x0"),
    "NumberOfRvaAndSizes huge": (put("<I", lambda f: f["opt"] + 92, 0xFFFFFFFF), "NumberOfRvaAndSizes"),
    "relocation directory huge": (put("<I", lambda f: f["opt"] + 140, 0x7FFFFFFF), "data directory 5"),
    "relocation directory outside every section": (put("<I", lambda f: f["opt"] + 136, 0x10),
                                                     "outside every section"),
    "section VirtualAddress huge": (put("<I", lambda f: f["sec"] + 12, 0xFFFFF000), "run past SizeOfImage"),
    "section data offset huge": (put("<I", lambda f: f["sec"] + 20, 0xFFFFF000), "lie outside the file"),
    "section data size huge": (put("<I", lambda f: f["sec"] + 16, 0x7FFFFFFF), "lie outside the file"),
    "relocation block of size 0": (put("<I", lambda f: f["reloc"] + 4, 0), "has size 0x0"),
    "relocation block of odd size": (put("<I", lambda f: f["reloc"] + 4, 9), "has size 0x9"),
    "relocation block past its directory": (put("<I", lambda f: f["reloc"] + 4, 0x7FFFFFF0), "has size"),
    "relocation outside the image": (put("<I", lambda f: f["reloc"], 0x7FFFF000), "lies outside the image"),
    # The file holds 9 bytes of the section: the first block's entries are cut to an odd length.
    "relocation section's data cut to an odd length": (put("<I", lambda f: f["reloc_header"] + 16, 9), "has size 0x0"),
}


def malformed(data):
    """(case, image bytes, what the error says) of every MALFORMED case made from the valid image data."""
    f = offsets(data)
    return [(name, change(data, f), says) for name, (change, says) in MALFORMED.items()]


class ImageCheckTest(unittest.TestCase):
    @unittest.skipUnless(os.path.exists(IMAGE), "firmware image not built")
    def test_firmware_image_runs_in_place(self):
        result = check(IMAGE, "--keep")
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_forbidden_property_fails_and_deletes_the_image(self):
        with tempfile.TemporaryDirectory() as tmp:
            for name, (extra, options, complaint) in CASES.items():
                with self.subTest(case=name):
                    image = build(tmp, name, extra, options)
                    result = check(image)
                    if complaint is None:
                        self.assertEqual(result.returncode, 0, result.stderr)
                        self.assertTrue(os.path.exists(image))
                    else:
                        self.assertEqual(result.returncode, 1)
                        self.assertIn(complaint, result.stderr)
                        self.assertFalse(os.path.exists(image), "a failing image is deleted")

    def test_malformed_image_fails_with_one_line_and_is_deleted(self):
        with tempfile.TemporaryDirectory() as tmp:
            good = build(tmp, "good", "", [])
            with open(good, "rb") as f:
                data = f.read()
            image = os.path.join(tmp, "bad.efi")
            shutil.copyfile(good[:-4] + ".map", image[:-4] + ".map")
            for name, bad, says in malformed(data):
                with self.subTest(case=name):
                    with open(image, "wb") as f:
                        f.write(bad)
                    result = check(image)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertTrue(lines[0].startswith(f"image check: {image}: "), lines[0])
                    self.assertIn(says, lines[0])
                    self.assertFalse(os.path.exists(image), "a failing image is deleted")

    def test_unusable_argument_is_a_usage_error_and_keeps_the_image(self):
        with tempfile.TemporaryDirectory() as tmp:
            image = build(tmp, "good", "", [])
            alone = os.path.join(tmp, "sub", "alone.efi")
            os.makedirs(os.path.dirname(alone))
            shutil.copyfile(image, alone)
            missing = os.path.join(tmp, "missing")
            elf = cut_elf(tmp)
            empty = os.path.join(tmp, "empty.map")
            open(empty, "w").close()
            cases = {  # name: (image, arguments, the file the line names)
                "a missing map": (image, ["--map", missing], missing),
                "/dev/null as the map": (image, ["--map", "/dev/null"], "/dev/null"),
                "a map without _ModuleEntryPoint": (image, ["--map", empty], empty),
                "a folder as the map": (image, ["--map", tmp], tmp),
                "no map beside the image": (alone, [], alone[:-4] + ".map"),
                "a map in binary": (image, ["--map", image], image),
                "a missing ELF": (image, ["--elf", missing], missing),
                "an ELF that is not one": (image, ["--elf", image[:-4] + ".map"], image[:-4] + ".map"),
                "an ELF cut short": (image, ["--elf", elf], elf),
                "a missing image": (missing + ".efi", ["--map", image[:-4] + ".map"], missing + ".efi"),
                "a folder as the image": (tmp, ["--map", image[:-4] + ".map"], tmp),
            }
            for name, (target, extra, named) in cases.items():
                with self.subTest(case=name):
                    result = check(target, *extra)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertTrue(lines[0].startswith(f"image check: {named}: "), lines[0])
                    self.assertTrue(os.path.exists(image) and os.path.exists(alone), "the image is kept")
            self.assertEqual(check(image).returncode, 0, "the kept image still passes")

    def test_a_failing_image_that_cannot_be_deleted_is_one_more_line(self):
        with tempfile.TemporaryDirectory() as tmp:
            good = build(tmp, "good", "", [])
            folder = os.path.join(tmp, "read-only")
            os.mkdir(folder)
            image = os.path.join(folder, "bad.efi")
            with open(good, "rb") as f, open(image, "wb") as out:
                out.write(f.read()[:0x200])
            shutil.copyfile(good[:-4] + ".map", image[:-4] + ".map")
            os.chmod(folder, 0o555)
            os.chmod(tmp, 0o755)
            # root deletes from a read-only folder: the check then runs as nobody, with the system's Python.
            python, as_nobody = sys.executable, None
            if os.geteuid() == 0:
                python, as_nobody = shutil.which("python3", path="/usr/bin:/bin"), lambda: os.setuid(65534)
                if python is None:
                    self.skipTest("running as root, and no system python3 to run the check as nobody")
            try:
                result = subprocess.run([python, CHECK, image], capture_output=True, text=True,
                                        preexec_fn=as_nobody)
            finally:
                os.chmod(folder, 0o755)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertNotIn("Traceback", result.stderr)
            lines = result.stderr.splitlines()
            self.assertEqual(len(lines), 2, result.stderr)
            self.assertIn("cannot delete the failing image", lines[1])
            self.assertTrue(os.path.exists(image))


def build_fixture(workspace):
    """Builds Edk2Fixture/ with EDK II's build in a workspace of its own; returns the IA32 output folder."""
    os.symlink(FIXTURE, os.path.join(workspace, "FixturePkg"))
    src = os.path.abspath(EDK2_SRC)
    env = dict(os.environ, WORKSPACE=workspace, PACKAGES_PATH=f"{src}:{workspace}",
               EDK_TOOLS_PATH=os.path.join(src, "BaseTools"), CONF_PATH=os.path.join(workspace, "Conf"))
    os.makedirs(env["CONF_PATH"])
    result = subprocess.run(["bash", "-c", ". ./edksetup.sh >/dev/null && build -p FixturePkg/FixturePkg.dsc "
                             f"-a IA32 -t {EDK2.toolchain} -b RELEASE -n {len(os.sched_getaffinity(0))} -q"],
                            cwd=src, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"EDK II build of the fixture failed:\n{result.stdout[-3000:]}{result.stderr[-2000:]}")
    return os.path.join(workspace, "Build", "FixturePkg", "RELEASE_" + EDK2.toolchain, "IA32")


def set_last_data_byte(image):
    """A stray byte at the end of the writable section, past the ELF's data and GenFw's debug record."""
    with open(image, "r+b") as f:
        data = bytearray(f.read())
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        nsections, opt_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
        for i in range(nsections):
            sec = pe + 24 + opt_size + 40 * i
            vsize, _, raw_size, raw_off = struct.unpack_from("<IIII", data, sec + 8)
            if data[sec:sec + 5] == b".data":
                data[raw_off + vsize - 1] = 0x55
        f.seek(0)
        f.write(data)


EDK2_CASES = {  # name: (image, ELF, change to the image, expected complaints or None)
    "writable data from AutoGen only": ("ReadOnly", "ReadOnly", None, None),
    "the module's own writable data": ("WritableGlobal", "WritableGlobal", None,
                                       ["mCount (4 bytes", "mState (4 bytes", "Calls.0 (4 bytes",
                                        "WritableGlobal.c, not in AutoGen", "stores to mCount", "stores to mState",
                                        "mDeadLoopComparator (4 bytes"]),
    "a store to a patchable PCD": ("WritesPcd", "WritesPcd", None, ["stores to _gPcd_BinaryPatch_PcdFixtureValue"]),
    "another module's ELF": ("ReadOnly", "WritesPcd", None, ["the ELF this image was made from"]),
    "a stray byte behind GenFw's debug record": ("ReadOnly", "ReadOnly", set_last_data_byte,
                                                 ["neither zero nor GenFw's debug directory"]),
    "an EDK II image under the CMake image's rules": ("ReadOnly", None, None, ["section .data is writable"]),
}


# An absolute path of a source file, as __FILE__ gives it unless the build maps the directory away.
ABSOLUTE_SOURCE = re.compile(rb"/[\w.+-]+(?:/[\w.+-]+)+\.(?:c|cpp|h)\b")


class RecordTextsTest(unittest.TestCase):
    """What the images' assertion records say, the same in both: sources by file name alone, wherever the
    tree was checked out, and a status assertion's text as the source spells it."""

    def images(self):
        found = [(name, path) for name, path in (("cmake", IMAGE), ("edk2", EDK2_IMAGE)) if os.path.exists(path)]
        if not found:
            self.skipTest("no image built")
        for name, path in found:
            with open(path, "rb") as f:
                yield name, f.read()

    def test_sources_by_file_name_and_status_checks_as_written(self):
        for name, image in self.images():
            with self.subTest(image=name):
                self.assertEqual(ABSOLUTE_SOURCE.findall(image), [])
                for source in (b"BrnNvMmioLib.cpp", b"CricSend.cpp", b"LogKelEventPei.cpp", b"SerialPortLib.cpp"):
                    self.assertIn(b"\0" + source + b"\0", image)
                self.assertIn(b"\0!EFI_ERROR (Status)\0", image)
                self.assertNotIn(b"(INTN)(RETURN_STATUS)", image)
                # The NVRAM probe's 32-bit access off a 4-byte boundary does not go through IoLib's
                # aligned MMIO, whose assertion would otherwise be in the image.
                self.assertNotIn(b"(Address & 3) == 0", image)


class Edk2ImageCheckTest(unittest.TestCase):
    @unittest.skipUnless(os.path.exists(EDK2_IMAGE) and os.path.exists(EDK2_ELF), "no EDK II-built image given")
    def test_edk2_built_module_runs_in_place(self):
        result = check(EDK2_IMAGE, "--keep", "--elf", EDK2_ELF, *(["--map", EDK2_MAP] if EDK2_MAP else []))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, r"writable \.data: \d+ bytes from AutoGen \(\d+ GUIDs, 1 patchable PCD\)")

    @unittest.skipUnless(os.path.exists(os.path.join(EDK2_SRC, "BaseTools", "Source", "C", "bin", "GenFw")),
                         "EDK II not set up (scripts/edk2-setup.sh)")
    def test_fixture_peims_pass_or_fail_by_their_writable_data(self):
        with tempfile.TemporaryDirectory(prefix="logkel-fixture-") as tmp:
            out = build_fixture(tmp)
            for name, (module, elf, change, complaints) in EDK2_CASES.items():
                with self.subTest(case=name):
                    image = os.path.join(tmp, f"{name.replace(' ', '-')}.efi")
                    shutil.copyfile(os.path.join(out, module + ".efi"), image)
                    if change:
                        change(image)
                    module_map = os.path.join(out, "FixturePkg", module, module, "DEBUG", module + ".map")
                    result = check(image, *(["--elf", os.path.join(out, elf + ".debug")] if elf else
                                            ["--map", module_map]))
                    if complaints is None:
                        self.assertEqual(result.returncode, 0, result.stderr)
                        self.assertIn("(1 GUID, 1 patchable PCD)", result.stdout)
                        self.assertTrue(os.path.exists(image))
                    else:
                        self.assertEqual(result.returncode, 1, result.stdout)
                        for complaint in complaints:
                            self.assertIn(complaint, result.stderr)
                        self.assertFalse(os.path.exists(image), "a failing image is deleted")


if __name__ == "__main__":
    unittest.main(verbosity=2)
