"""The image check: the linked firmware image passes, and small images with each forbidden property fail
(and are deleted, so a later step cannot pick them up)."""
import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(__file__), "..", "..", "Tools", "image")
CHECK = os.path.join(TOOLS, "check_image.py")
IMAGE = os.environ.get("LOGKEL_IMAGE", "")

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
