# SPDX-License-Identifier: BSD-2-Clause-Patent
"""layers.py on small trees: an include of a folder that is not below the includer fails, however it is
spelled; includes of declared layers, direct or through another, pass; a bad table is refused."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[3] / "Tools" / "layers" / "layers.py"
TABLE = ["Render=", "Core=", "Devices=Core", "Pei=Core", "Board=Devices,Pei", "App=Board,Render"]
# Every folder has one header; the planted file includes what a case says.
HEADERS = {"Core": "Machine.h", "Devices": "Uart.h", "Pei": "Foundation.h", "Board": "Board.h",
           "Render": "Screen.h", "App": "Main.h"}


def run(files, table=TABLE):
    with tempfile.TemporaryDirectory() as root:
        sim = pathlib.Path(root) / "Simulator"
        for folder, header in HEADERS.items():
            (sim / folder).mkdir(parents=True)
            (sim / folder / header).write_text("// header\n")
        (pathlib.Path(root) / "Library").mkdir()
        (pathlib.Path(root) / "Library" / "Lib.h").write_text("// module header\n")
        for path, text in files.items():
            (sim / path).parent.mkdir(parents=True, exist_ok=True)
            (sim / path).write_text(text)
        done = subprocess.run([sys.executable, str(SCRIPT), root, *table], capture_output=True, text=True)
        return done.returncode, done.stderr


class Includes(unittest.TestCase):
    def test_each_spelling_of_an_include_is_judged_by_the_folder_it_reaches(self):
        cases = [
            # (file, included, passes)
            ("Core/Bus.cpp", "Simulator/Devices/Uart.h", False),  # back into a layer above
            ("Core/Bus.cpp", "../Pei/Foundation.h", False),       # the same, relative
            ("Devices/Uart.cpp", "Simulator/Pei/Foundation.h", False),  # a sibling not declared
            ("Render/Font.cpp", "Simulator/Core/Machine.h", False),     # a layer with no dependencies
            ("Devices/Uart.cpp", "../Core/Machine.h", True),
            ("Board/Board.cpp", "Simulator/Core/Machine.h", True),  # below through Devices and Pei
            ("App/Main.cpp", "Render/Screen.h", True),              # relative to Simulator/
            ("Core/Bus.cpp", "Machine.h", True),                    # its own folder
            ("Core/Bus.cpp", "Library/Lib.h", True),                # not the simulator's
        ]
        for path, included, passes in cases:
            with self.subTest(path=path, included=included):
                code, err = run({path: f'// x\n#include <cstdint>\n#include "{included}"\n'})
                self.assertEqual(code, 0 if passes else 1, err)
                if not passes:
                    self.assertIn(f"Simulator/{path}:3:", err)
                    self.assertIn(included, err)

    def test_a_folder_missing_from_the_table_fails(self):
        code, err = run({"Extra/Tool.cpp": '#include "Simulator/Core/Machine.h"\n'})
        self.assertEqual(code, 1, err)
        self.assertIn("Extra is not a declared layer", err)


class Table(unittest.TestCase):
    def test_a_circle_an_unknown_or_a_repeated_layer_is_refused(self):
        circle = [t if t != "Core=" else "Core=Board" for t in TABLE]
        unknown = [t for t in TABLE if not t.startswith("Pei=")]  # Board still names it
        for table in (circle, unknown, TABLE + ["Core="]):
            with self.subTest(table=table):
                code, err = run({}, table=table)
                self.assertEqual(code, 2, err)


if __name__ == "__main__":
    unittest.main()
