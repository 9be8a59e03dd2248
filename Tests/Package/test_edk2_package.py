# SPDX-License-Identifier: BSD-2-Clause-Patent
"""EDK II's own build of the package: its parsers and compiler are the check of the DEC, the DSC fragment
and the INFs. On top of that: the stand-in for EDK II's generated part that the CMake builds use
(Platform/AutoGen) must say what EDK II's AutoGen says, and the fragment must leave a platform's own
settings alone. Needs scripts/edk2-build.sh to have run (on the tree that LOGKEL_EDK2_VARS names, default
Debian's: Tools/edk2/workspace.py)."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "Tools", "edk2"))
import dec_pcds  # noqa: E402
import workspace  # noqa: E402

EDK2 = workspace.load()
SIM = os.environ.get("LOGKEL_SIM", "")
WS = EDK2.workspace
ENV_FILE = EDK2.env_file
TARGET_DIR = "RELEASE_" + EDK2.toolchain
MODULE_DIR = "LogKelPkg/Universal/LogKelEventPei/LogKelEventPei"
GUID_RX = re.compile(r"\bGUID\s*,?\s*(g\w+)\s*[,=]\s*\{([^;]*)\}\s*\)?;")


def module_autogen(build_dir, name, module_dir=MODULE_DIR):
    with open(os.path.join(build_dir, module_dir, "DEBUG", name)) as f:
        return f.read()


def guid_values(text):
    """{name: (16 integers)} of every GUID definition in C text."""
    out = {}
    for m in GUID_RX.finditer(text.replace("AUTOGEN_GUID(", "GUID, ").replace("EFI_GUID ", "GUID ")):
        out[m.group(1)] = tuple(int(x, 16) for x in re.findall(r"0[xX][0-9a-fA-F]+", m.group(2)))
    return out


def pcd_values(text):
    """{PCD name: value} of the _PCD_VALUE_ and _PCD_PATCHABLE_VALUE_ defines in C text."""
    out = {}
    for m in re.finditer(r"#define\s+_PCD_(?:PATCHABLE_)?VALUE_(\w+)\s+(.+)", text):
        number = re.search(r"0[xX][0-9a-fA-F]+|\d+", m.group(2).split("U)")[0].replace("(UINT32)", ""))
        out[m.group(1)] = int(number.group(0), 0)
    return out


def read(*parts):
    with open(os.path.join(ROOT, *parts)) as f:
        return f.read()


LIBRARIES = ("CricPei", "EarlyVideoLib", "NvramServiceLib", "BrnNvMmioLib", "ScanChainLib",
             "QorPeiDebugLibReportStatusCode", "SerialPortLibPei", "TscAcpiTimerLib")
# DEBUG messages of the module and of its libraries, which MDEPKG_NDEBUG removes.
MESSAGES = (b"PeimInitializeLogKelServices: Failed to Intialize", b"GPO handshake set", b"Invalid cursor setting")


def platform_dsc(name, defines, before_fragment, after_fragment=()):
    """The package's DSC as a RELEASE platform with -DMDEPKG_NDEBUG of its own, named NAME, with lines added
    to [Defines] and around the fragment's !include."""
    dsc = read("LogKelPkg", "LogKelPkg.dsc")
    dsc = dsc.replace("PLATFORM_NAME                  = LogKelPkg", f"PLATFORM_NAME                  = {name}")
    dsc = dsc.replace("OUTPUT_DIRECTORY               = Build/LogKelPkg",
                      "\n".join([f"OUTPUT_DIRECTORY               = Build/{name}", *defines]))
    dsc = dsc.replace("!include LogKelPkg/LogKelPkg.dsc.inc", "\n".join([
        "[BuildOptions]",
        "  GCC:RELEASE_*_*_CC_FLAGS = -DMDEPKG_NDEBUG",
        "",
        *before_fragment,
        "",
        "!include LogKelPkg/LogKelPkg.dsc.inc",
        "",
        *after_fragment,
    ]))
    assert f"Build/{name}" in dsc and "-DMDEPKG_NDEBUG" in dsc
    return dsc


def build_platform(name, dsc, arch="IA32"):
    pkg = os.path.join(WS, name)
    shutil.rmtree(pkg, ignore_errors=True)
    os.makedirs(pkg)
    with open(os.path.join(pkg, "Platform.dsc"), "w") as f:
        f.write(dsc)
    return edk2_build(f"{name}/Platform.dsc", arch=arch)


def cc_flags(build_dir, module_dir):
    """The C compiler flags EDK II's build gives a module, from its generated makefile."""
    with open(os.path.join(build_dir, module_dir, "GNUmakefile")) as f:
        return re.search(r"^CC_FLAGS = (.*)$", f.read(), flags=re.M).group(1).split()


def edk2_build(dsc, *args, arch="IA32", target="RELEASE"):
    """Runs EDK II's build on a DSC inside the workspace; returns its output on failure."""
    threads = min(8, len(os.sched_getaffinity(0)))
    cmd = (f'. "{ENV_FILE}" && build -p {dsc} -a {arch} -t {EDK2.toolchain} -b {target} -n {threads} '
           "-q " + " ".join(args))
    return subprocess.run(["bash", "-c", cmd], capture_output=True, text=True)


# An absolute path of a source file, as __FILE__ gives it unless the build maps the directory away.
ABSOLUTE_SOURCE = re.compile(rb"/[\w.+-]+(?:/[\w.+-]+)+\.(?:c|cpp|h)\b")


def record_text_problems(image, optimised=True):
    """What an image's assertion texts get wrong: a source named by its path, a status check not as written,
    PeiPcdLib's read of a PCD (which calls through a PPI it did not find). Unoptimised, EDK II's own
    libraries keep their unused status checks, in MdePkg's expansion."""
    problems = [f"source path {p!r}" for p in ABSOLUTE_SOURCE.findall(image)]
    if b"\0!EFI_ERROR (Status)\0" not in image:
        problems.append("no assertion text '!EFI_ERROR (Status)'")
    if optimised and b"(INTN)(RETURN_STATUS)" in image:
        problems.append("a status assertion in MdePkg's expansion")
    if optimised and b"(Address & 3) == 0" in image:
        problems.append("IoLib's aligned 32-bit MMIO, which asserts on the NVRAM probe")
    if b"PeiPcdLib.c" in image:
        problems.append("PeiPcdLib's LibPcdGetExBool")
    return problems


def mangled_symbols(build_dir):
    """C++-mangled external names that the package's own objects and libraries define."""
    out = []
    for top, _, files in os.walk(os.path.join(build_dir, "LogKelPkg")):
        for name in files:
            if name.endswith((".obj", ".lib")):
                nm = subprocess.run(["nm", "-A", "--defined-only", "--extern-only", os.path.join(top, name)],
                                    capture_output=True, text=True)
                out += [line for line in nm.stdout.splitlines() if re.search(r" [A-Z] _Z\w+$", line)]
    return out


@unittest.skipUnless(os.path.isfile(ENV_FILE), "no EDK II workspace (run scripts/edk2-build.sh)")
class GeneratedPartTest(unittest.TestCase):
    """Platform/AutoGen stands in for EDK II's AutoGen in the CMake builds; a value that drifts from the
    DEC or the DSC fragment would make the two images behave differently."""

    build_dir = os.path.join(WS, "Build", "LogKelPkg", TARGET_DIR, "IA32")

    def setUp(self):
        if not os.path.isdir(os.path.join(self.build_dir, MODULE_DIR)):
            self.skipTest("the package has not been built (scripts/edk2-build.sh)")

    def test_guids_are_those_of_edk2_autogen(self):
        edk2 = guid_values(module_autogen(self.build_dir, "AutoGen.c"))
        ours = guid_values(read("Platform", "AutoGen", "AutoGen.cpp") + read("Platform", "AutoGen", "ClassGuids.cpp"))
        self.assertGreaterEqual(len(ours), 9)
        for name, value in ours.items():
            with self.subTest(guid=name):
                self.assertIn(name, edk2)
                self.assertEqual(value, edk2[name])

    def test_pcd_values_are_those_the_module_is_built_with(self):
        edk2 = pcd_values(module_autogen(self.build_dir, "AutoGen.c") + module_autogen(self.build_dir, "AutoGen.h"))
        # The hand-written values (EDK II's PCDs as the fragment sets them) and those generated from the DEC.
        ours = pcd_values(read("Platform", "AutoGen", "AutoGen.h") + dec_pcds.header(dec_pcds.read()))
        self.assertGreaterEqual(len(ours), 9)
        for name, value in ours.items():
            with self.subTest(pcd=name):
                self.assertIn(name, edk2)
                self.assertEqual(value, edk2[name])

    def test_image_exists_with_its_map(self):
        for name in ("LogKelEventPei.efi", "LogKelEventPei.map", "LogKelEventPei.debug"):
            self.assertTrue(os.path.isfile(os.path.join(self.build_dir, MODULE_DIR, "DEBUG", name)), name)


@unittest.skipUnless(os.path.isfile(ENV_FILE), "no EDK II workspace (run scripts/edk2-build.sh)")
class BuildTargetsTest(unittest.TestCase):
    """Each of EDK II's targets builds the package (scripts/edk2-build.sh -b ..., built here when missing),
    with no call the compiler emits on its own (NOOPT's memset), the same record texts as the CMake image,
    and C linkage for every external name, as the library classes and the entry need."""

    def test_release_debug_and_noopt(self):
        for target in ("RELEASE", "DEBUG", "NOOPT"):
            with self.subTest(target=target):
                build_dir = os.path.join(WS, "Build", "LogKelPkg", f"{target}_{EDK2.toolchain}", "IA32")
                efi = os.path.join(build_dir, "LogKelEventPei.efi")
                if not os.path.isfile(efi):
                    result = edk2_build("LogKelPkg/LogKelPkg.dsc", target=target)
                    self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
                with open(efi, "rb") as f:
                    self.assertEqual(record_text_problems(f.read(), optimised=target != "NOOPT"), [])
                self.assertEqual(mangled_symbols(build_dir), [])

    def test_mangled_names_are_found(self):
        # The check itself: an object of the package's that defines a C++ name.
        with tempfile.TemporaryDirectory() as tmp:
            os.makedirs(os.path.join(tmp, "LogKelPkg"))
            source = os.path.join(tmp, "x.cpp")
            with open(source, "w") as f:
                f.write("unsigned GetDebugPrintErrorLevel() { return 0; }\n")
            subprocess.run(["g++", "-m32", "-c", source, "-o", os.path.join(tmp, "LogKelPkg", "x.obj")], check=True)
            self.assertEqual(len(mangled_symbols(tmp)), 1)


@unittest.skipUnless(os.path.isfile(ENV_FILE), "no EDK II workspace (run scripts/edk2-build.sh)")
class PlatformSettingsTest(unittest.TestCase):
    """A platform that sets PcdDebugPropertyMask to 0xFF for itself and includes the fragment keeps 0xFF
    for its own modules, while the module (and the libraries it links) gets its 0x2F; a RELEASE platform's
    MDEPKG_NDEBUG leaves the module's messages in, its libraries' included. The package's board PCDs that
    the platform sets reach the module and its libraries. A platform that defines the fragment's macros
    gets its own values for the module instead, the RELEASE policy included."""

    # Board PCDs the platform moves: COM1 onto the other UART's base, so the image's serial echo shows
    # where the value went, and the Super I/O to its alternative index port.
    BOARD = {"PcdUartCom1Base": 0x2F8, "PcdSuperIoIndexPort": 0x4E}

    def test_fragment_sets_nothing_platform_wide(self):
        dsc = platform_dsc("LogKelPkgPlatformTest", defines=[], before_fragment=[
            "[PcdsFixedAtBuild]",
            "  gEfiMdePkgTokenSpaceGuid.PcdDebugPropertyMask|0xFF",
            "  gEfiMdePkgTokenSpaceGuid.PcdReportStatusCodePropertyMask|0x00",
            *[f"  gLogKelPkgTokenSpaceGuid.{pcd}|0x{value:X}" for pcd, value in self.BOARD.items()],
        ], after_fragment=[
            "[Components.IA32]",
            "  MdeModulePkg/Universal/ReportStatusCodeRouter/Pei/ReportStatusCodeRouterPei.inf",
        ])
        # A platform DebugLib that reads the mask, so the router's AutoGen carries the platform's value.
        dsc = dsc.replace("DebugLib|MdePkg/Library/BaseDebugLibNull/BaseDebugLibNull.inf",
                          "DebugLib|MdePkg/Library/BaseDebugLibSerialPort/BaseDebugLibSerialPort.inf\n"
                          "  DebugPrintErrorLevelLib|MdePkg/Library/BaseDebugPrintErrorLevelLib/BaseDebugPrintErrorLevelLib.inf\n"
                          # The router's SynchronizationLib asks for one in newer EDK II.
                          "  TimerLib|MdePkg/Library/BaseTimerLibNullTemplate/BaseTimerLibNullTemplate.inf")
        self.assertIn("PcdDebugPropertyMask|0xFF", dsc)
        self.assertIn("BaseDebugLibSerialPort", dsc)
        result = build_platform("LogKelPkgPlatformTest", dsc)
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])

        build_dir = os.path.join(WS, "Build", "LogKelPkgPlatformTest", TARGET_DIR, "IA32")
        router = pcd_values(module_autogen(build_dir, "AutoGen.c",
                                           "MdeModulePkg/Universal/ReportStatusCodeRouter/Pei/ReportStatusCodeRouterPei"))
        module = pcd_values(module_autogen(build_dir, "AutoGen.c"))
        self.assertEqual(router["PcdDebugPropertyMask"], 0xFF)
        self.assertEqual(module["PcdDebugPropertyMask"], 0x2F)
        self.assertEqual(module["PcdReportStatusCodePropertyMask"], 0x07)
        # The libraries take the board's values as build-time constants: their AutoGen.h has the platform's.
        for library, pcd in (("SerialPortLibPei", "PcdUartCom1Base"), ("BrnNvMmioLib", "PcdSuperIoIndexPort")):
            with self.subTest(library=library):
                values = pcd_values(module_autogen(build_dir, "AutoGen.h", f"LogKelPkg/Library/{library}/{library}"))
                self.assertEqual(values[pcd], self.BOARD[pcd])
                self.assertEqual(module[pcd], self.BOARD[pcd])
        efi = os.path.join(build_dir, MODULE_DIR, "DEBUG", "LogKelEventPei.efi")
        self.assert_serial_echo_on(efi, "0x2F8")
        with open(efi, "rb") as f:
            image = f.read()
        for text in MESSAGES:
            with self.subTest(message=text):
                self.assertIn(text, image)
        self.assertEqual(record_text_problems(image), [])
        for library in LIBRARIES:
            with self.subTest(library=library):
                self.assertIn("-UMDEPKG_NDEBUG", cc_flags(build_dir, f"LogKelPkg/Library/{library}/{library}"))

    def assert_serial_echo_on(self, efi, port):
        """The timed-out send's notice, echoed to the UART that NVRAM selector 1 names, on PORT alone."""
        with self.subTest(behaviour="serial echo"):
            if not os.path.isfile(SIM):
                self.skipTest("no logkel-sim (the host build's) to run the image on")
            result = subprocess.run([SIM, "run", "uart-com1", "--image", efi, "--json"], capture_output=True,
                                    text=True, timeout=120)
            self.assertTrue(result.stdout.startswith("{"), result.stderr[-2000:])
            serial = json.loads(result.stdout)["serial"]
            self.assertEqual([p for p, text in serial.items() if text], [port])

    def test_platform_changes_each_setting_without_listing_the_component(self):
        # Every value differs from the fragment's default, so a macro that is not used shows.
        settings = {"PcdDebugPropertyMask": ("LOGKEL_DEBUG_PROPERTY_MASK", "0x03", 0x03),
                    "PcdReportStatusCodePropertyMask": ("LOGKEL_STATUS_CODE_PROPERTY_MASK", "0x02", 0x02),
                    "PcdSerialFifoControl": ("LOGKEL_SERIAL_FIFO_CONTROL", "0x27", 0x27),
                    "PcdSerialUseHardwareFlowControl": ("LOGKEL_SERIAL_FLOW_CONTROL", "TRUE", 1),
                    "PcdSerialDetectCable": ("LOGKEL_SERIAL_DETECT_CABLE", "TRUE", 1)}
        defines = [f"  DEFINE {macro} = {text}" for macro, text, _ in settings.values()]
        defines.append("  DEFINE LOGKEL_RELEASE_DEBUG = FALSE")
        dsc = platform_dsc("LogKelPkgSettingsTest", defines=defines, before_fragment=[])
        result = build_platform("LogKelPkgSettingsTest", dsc)
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])

        build_dir = os.path.join(WS, "Build", "LogKelPkgSettingsTest", TARGET_DIR, "IA32")
        module = pcd_values(module_autogen(build_dir, "AutoGen.c") + module_autogen(build_dir, "AutoGen.h"))
        for pcd, (_, _, value) in settings.items():
            with self.subTest(pcd=pcd):
                self.assertEqual(module[pcd], value)
        # The RELEASE policy off: the platform's -DMDEPKG_NDEBUG stands for the module and its libraries.
        for path in [MODULE_DIR] + [f"LogKelPkg/Library/{library}/{library}" for library in LIBRARIES]:
            with self.subTest(flags=path):
                flags = cc_flags(build_dir, path)
                self.assertIn("-DMDEPKG_NDEBUG", flags)
                self.assertNotIn("-UMDEPKG_NDEBUG", flags)
        with open(os.path.join(build_dir, MODULE_DIR, "DEBUG", "LogKelEventPei.efi"), "rb") as f:
            image = f.read()
        for text in MESSAGES:
            with self.subTest(message=text):
                self.assertNotIn(text, image)


@unittest.skipUnless(os.path.isfile(ENV_FILE), "no EDK II workspace (run scripts/edk2-build.sh)")
class ClassInstancesTest(unittest.TestCase):
    """A PEIM that calls every function of DebugLib, SerialPortLib and TimerLib (ClassUserPei.c) links
    against the package's instances: a function an instance lacks is an undefined reference."""

    def test_every_class_function_links(self):
        dsc = platform_dsc("LogKelPkgClassTest", defines=[], before_fragment=[], after_fragment=[
            "[Components.IA32]",
            "  Tests/Package/Edk2/ClassUserPei/ClassUserPei.inf {",
            "    <LibraryClasses>",
            "      DebugLib|LogKelPkg/Library/QorPeiDebugLibReportStatusCode/QorPeiDebugLibReportStatusCode.inf",
            "      SerialPortLib|LogKelPkg/Library/SerialPortLibPei/SerialPortLibPei.inf",
            "      TimerLib|LogKelPkg/Library/TscAcpiTimerLib/TscAcpiTimerLib.inf",
            "    <PcdsFixedAtBuild>",
            "      gEfiMdePkgTokenSpaceGuid.PcdDebugPropertyMask|0x0F",
            "    <BuildOptions>",
            "      GCC:RELEASE_*_*_CC_FLAGS = -UMDEPKG_NDEBUG",
            "  }",
        ])
        result = build_platform("LogKelPkgClassTest", dsc)
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
        out = os.path.join(WS, "Build", "LogKelPkgClassTest", TARGET_DIR, "IA32",
                           "Tests/Package/Edk2/ClassUserPei/ClassUserPei/DEBUG")
        self.assertTrue(os.path.isfile(os.path.join(out, "ClassUserPei.efi")))


@unittest.skipUnless(os.path.isfile(ENV_FILE), "no EDK II workspace (run scripts/edk2-build.sh)")
class ConsumerOfAnotherArchitectureTest(unittest.TestCase):
    """An X64 PEIM that locates the log PPI and calls the package's NVRAM and GPO classes builds on a
    platform that includes the fragment; the fragment's IA32 module stays out of the X64 build."""

    def test_x64_consumer_builds_against_the_fragment(self):
        dsc = platform_dsc("LogKelPkgX64Test", defines=[], before_fragment=[], after_fragment=[
            "[Components.X64]",
            "  Tests/Package/Edk2/ConsumerX64Pei/ConsumerX64Pei.inf",
        ]).replace("SUPPORTED_ARCHITECTURES        = IA32", "SUPPORTED_ARCHITECTURES        = IA32|X64")
        result = build_platform("LogKelPkgX64Test", dsc, arch="X64")
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
        build_dir = os.path.join(WS, "Build", "LogKelPkgX64Test", TARGET_DIR, "X64")
        with open(os.path.join(build_dir, "ConsumerX64Pei.efi"), "rb") as f:
            image = f.read()
        pe = int.from_bytes(image[0x3C:0x40], "little")
        self.assertEqual(image[pe:pe + 4], b"PE\0\0")
        self.assertEqual(int.from_bytes(image[pe + 4:pe + 6], "little"), 0x8664)  # AMD64
        self.assertFalse(os.path.exists(os.path.join(build_dir, "LogKelEventPei.efi")))


if __name__ == "__main__":
    unittest.main()
