"""The EDK II package files against the code: each INF lists exactly its folder's sources, and every GUID,
PCD value and token in the DEC (and every setting in the DSC fragment) is the one the code uses."""
import glob
import os
import re
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SOURCE_SUFFIXES = (".c", ".cpp", ".h", ".S", ".asm", ".nasm")
GUID_RX = (r"\{\s*(0x[0-9a-fA-F]+)\s*,\s*(0x[0-9a-fA-F]+)\s*,\s*(0x[0-9a-fA-F]+)\s*,\s*\{([^}]*)\}\s*\}")


def sections(path):
    """{section name: [entries]} of an INF, DEC or DSC file, comments stripped."""
    out, current = {}, None
    with open(path) as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            m = re.fullmatch(r"\[([^\]]+)\]", line)
            if m:
                current = m.group(1)
                out.setdefault(current, [])
            elif current:
                out[current].append(line)
    return out


def defines(path):
    return dict(re.split(r"\s*=\s*", e, maxsplit=1) for e in sections(path).get("Defines", []))


def guid_value(text):
    m = re.search(GUID_RX, text)
    if not m:
        return None
    head = tuple(int(x, 16) for x in m.group(1, 2, 3))
    tail = tuple(int(x, 16) for x in re.findall(r"0x[0-9a-fA-F]+", m.group(4)))
    return head + tail


def registry_guid(text):
    """A GUID written as 8-4-4-4-12, as FILE_GUID is."""
    h = text.replace("-", "")
    return (int(h[0:8], 16), int(h[8:12], 16), int(h[12:16], 16)) + tuple(
        int(h[i:i + 2], 16) for i in range(16, 32, 2))


def code_files(*patterns):
    for pattern in patterns:
        yield from glob.glob(os.path.join(ROOT, pattern), recursive=True)


def read(path):
    with open(path) as f:
        return f.read()


def code_guids():
    """GUID variables the code defines, with macros resolved: {name: value}."""
    macros = {}
    for path in code_files("Include/**/*.h", "Platform/Include/**/*.h"):
        for name, body in re.findall(r"#define\s+(\w+_GUID)\s+(\{.*\})", read(path)):
            macros[name] = guid_value(body)
    found = {}
    for path in code_files("Universal/**/*.cpp", "Library/**/*.cpp", "Platform/**/*.cpp"):
        for name, init in re.findall(r"CONST\s+EFI_GUID\s+(g\w+)\s*=\s*([^;]+);", read(path)):
            init = init.strip()
            found[name] = macros.get(init) if init in macros else guid_value(init)
    return found


def code_pcd_values():
    text = read(os.path.join(ROOT, "Include", "LogKelBuildPcds.h"))
    values = {n: int(v.rstrip("uU"), 0) for n, v in re.findall(r"#define\s+_PCD_VALUE_(\w+)\s+(\w+)", text)}
    values.update({n: int(v.rstrip("uU"), 0)
                   for n, v in re.findall(r"#define\s+_PCD_PATCHABLE_VALUE_(\w+)\s+(\w+)", text)})
    return values


def pcd_number(text):
    return {"TRUE": 1, "FALSE": 0}.get(text, None) if not re.match(r"^(0x)?[0-9a-fA-F]+$", text) else int(text, 0)


def infs():
    return sorted(code_files("Universal/*/*.inf", "Library/*/*.inf"))


class PackageFilesTest(unittest.TestCase):
    def test_each_inf_lists_exactly_the_sources_of_its_folder(self):
        folders = sorted(os.path.dirname(p) for p in code_files("Universal/*/", "Library/*/"))
        for folder in folders:
            with self.subTest(folder=os.path.relpath(folder, ROOT)):
                found = glob.glob(os.path.join(folder, "*.inf"))
                self.assertEqual(len(found), 1, "one INF per module or library folder")
                listed = {e.split("|")[0] for e in sections(found[0]).get("Sources", [])}
                # AutoGen.* stands for what the firmware build generates itself; an INF never lists it.
                present = {f for f in os.listdir(folder) if f.endswith(SOURCE_SUFFIXES) and not f.startswith("AutoGen.")}
                self.assertEqual(listed, present)
                self.assertEqual(defines(found[0])["BASE_NAME"], os.path.basename(folder))

    def test_dec_guids_match_the_code(self):
        dec = sections(os.path.join(ROOT, "LogKelPkg.dec"))
        code = code_guids()
        entries = dec["Guids"] + dec["Ppis"]
        self.assertTrue(entries)
        for entry in entries:
            name, value = (x.strip() for x in entry.split("=", 1))
            with self.subTest(guid=name):
                self.assertIn(name, code, "defined once in the code")
                self.assertEqual(guid_value(value), code[name])

    def test_dec_pcds_match_the_code(self):
        dec = sections(os.path.join(ROOT, "LogKelPkg.dec"))
        values = code_pcd_values()
        token_header = read(os.path.join(ROOT, "Include", "Guid", "PlatformPcdTokenSpace.h"))
        tokens = {n: int(v.rstrip("uU"), 0) for n, v in re.findall(r"#define\s+PCD_TOKEN_(\w+)\s+(\w+)", token_header)}
        declared = [e for s, items in dec.items() if s.startswith("Pcds") for e in items]
        self.assertTrue(declared)
        for entry in declared:
            cname, default, _type, token = entry.split("|")
            name = cname.split(".")[1]
            with self.subTest(pcd=name):
                if name in tokens:  # dynamic: the code reads it by token number
                    self.assertEqual(int(token, 0), tokens[name])
                else:
                    self.assertEqual(pcd_number(default), values[name])

    def test_dsc_fragment_sets_the_values_the_build_uses_and_lists_every_inf(self):
        dsc_path = os.path.join(ROOT, "LogKelPkg.dsc.inc")
        dsc = sections(dsc_path)
        values = code_pcd_values()
        for s, items in dsc.items():
            if s.startswith("Pcds") and "Dynamic" not in s:
                for entry in items:
                    cname, value = entry.split("|")
                    with self.subTest(pcd=cname):
                        self.assertEqual(pcd_number(value), values[cname.split(".")[1]])
        referenced = set(re.findall(r"LogKelPkg/(\S+\.inf)", read(dsc_path)))
        self.assertEqual(referenced, {os.path.relpath(p, ROOT) for p in infs()})

    def test_module_inf_names_the_entry_the_identity_and_the_nvram_dependency(self):
        path = os.path.join(ROOT, "Universal", "LogKelEventPei", "LogKelEventPei.inf")
        d = defines(path)
        self.assertEqual(d["MODULE_TYPE"], "PEIM")
        self.assertEqual(d["ENTRY_POINT"], "PeimInitializeLogKelServices")
        self.assertEqual(registry_guid(d["FILE_GUID"]), code_guids()["gEfiCallerIdGuid"])
        self.assertEqual(sections(path)["Depex"], ["gNvramAccessPpiGuid"])
        self.assertRegex(read(os.path.join(ROOT, "Universal", "LogKelEventPei", "LogKelEventPei.cpp")),
                         r"EFI_STATUS EFIAPI PeimInitializeLogKelServices\(")

    def test_dec_library_class_headers_exist(self):
        for entry in sections(os.path.join(ROOT, "LogKelPkg.dec"))["LibraryClasses"]:
            name, header = entry.split("|")
            with self.subTest(library_class=name):
                self.assertTrue(os.path.isfile(os.path.join(ROOT, header)))

    def test_inf_pcds_of_the_platform_token_space_are_declared(self):
        dec = sections(os.path.join(ROOT, "LogKelPkg.dec"))
        own = {e.split("|")[0] for s, items in dec.items() if s.startswith("Pcds") for e in items}
        for path in infs():
            s = sections(path)
            with self.subTest(inf=os.path.relpath(path, ROOT)):
                for section in ("FixedPcd", "PatchPcd", "PcdEx", "Pcd"):
                    for entry in s.get(section, []):
                        if entry.startswith("gPlatformPcdTokenSpaceGuid."):
                            self.assertIn(entry, own)


if __name__ == "__main__":
    unittest.main(verbosity=2)
