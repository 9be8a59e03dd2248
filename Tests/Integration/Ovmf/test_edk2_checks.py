# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The EDK II-built OVMF's checks: COM1 as EDK II's serial status code handler prints the module's records
against the simulator's decoded log, the handler-before-module order, and the derived flash description."""
import pathlib
import sys
import unittest

HERE = pathlib.Path(__file__).resolve()
OVMF = HERE.parents[3] / "Integration" / "Ovmf"
sys.path.insert(0, str(OVMF))
sys.path.insert(0, str(OVMF / "Edk2"))
import derive_fdf  # noqa: E402
import ovmf_run as R  # noqa: E402

DEBUG_DATA = "14 00 68 00 " + " ".join("%02X" % b for b in R.DEBUG_DATA_GUID)
ASSERT_DATA = "14 00 51 00 BD 84 59 33 05 E8 9A 40 B8 F8 D2 7E CE 5F F7 A6"


def report():
    """The simulator's report of a failed handshake read: two messages, an error event, an assertion."""
    return {
        "events": [
            {"type": "0x00000003", "value": "0x03050000", "instance": "0x00000000", "caller": R.MODULE_GUID,
             "data": DEBUG_DATA},
            {"type": "0x80000002", "value": "0x03058001", "instance": "0x00000000",
             "caller": R.PLATFORM_ERROR_EVENT, "data": "14 00 04 00"},
            {"type": "0x00000003", "value": "0x03050000", "instance": "0x00000000", "caller": R.MODULE_GUID,
             "data": DEBUG_DATA},
            {"type": "0x90000002", "value": "0x03050007", "instance": "0x00000000", "caller": R.MODULE_GUID,
             "data": ASSERT_DATA},
        ],
        "debug_log": [{"level": "0x00000040", "text": "CricSend\n"},
                      {"level": "0x80000000", "text": "\nASSERT_EFI_ERROR (Status = Device Error)\n"}],
        "assertions": [{"file": "CricSend.cpp", "line": 110, "expression": "!EFI_ERROR (Status)"}],
    }


# COM1 as the handler prints that boot, the firmware's own progress and error lines in between.
FIRMWARE_ERROR = "ERROR: C00000002:V03058001 I0 a3610442-e69f-4df3-82ca-2360c4031a23 7ffd40\r\n"
COM1 = ("PROGRESS CODE: V03020003 I0\r\nPROGRESS CODE: V03020002 I0\r\nPROGRESS CODE: V03020002 I0\r\n"
        "CricSend\r\n"
        "ERROR: C80000002:V03058001 I0 85cc8b8f-f2b6-11e1-b12e-3c4a92b21913 7fec18\r\n" + FIRMWARE_ERROR +
        "\r\nASSERT_EFI_ERROR (Status = Device Error)\r\n"
        "PROGRESS CODE: V03020003 I0\r\n"
        "\r\nPEI_ASSERT!: CricSend.cpp (110): !EFI_ERROR (Status)\r\n")


class SerialAgainstSimulator(unittest.TestCase):
    def problems(self, com1):
        return R.compare_serial_with_simulator(report(), com1.encode("latin-1"))

    def test_the_handler_s_text_matches_the_decoded_log(self):
        self.assertEqual(self.problems(COM1), [])

    def test_every_difference_in_the_module_s_lines_is_reported(self):
        faults = {
            "a record missing": COM1.replace("CricSend\r\n", ""),
            "a record twice": COM1.replace("CricSend\r\n", "CricSend\r\nCricSend\r\n"),
            "another %r text": COM1.replace("Device Error", "Device error"),
            "a line feed without its carriage return": COM1.replace("CricSend\r\n", "CricSend\n"),
            "another assertion line": COM1.replace("(110)", "(111)"),
            "another file": COM1.replace("CricSend.cpp (110)", "CricMailbox.cpp (110)"),
            "the module's error event lost": COM1.replace("85cc8b8f-f2b6-11e1-b12e-3c4a92b21913 7fec18\r\n",
                                                          "85cc8b8f-f2b6-11e1-b12e-3c4a92b21913\r\n"),
            "a line the handler did not print for a record": COM1 + "Undefined: C00000003:V03050000 I0\r\n",
        }
        for name, com1 in faults.items():
            with self.subTest(name):
                self.assertTrue(self.problems(com1), name)

    def test_firmware_lines_and_data_pointers_are_not_the_module_s(self):
        ours, starts = R.split_serial(COM1.encode())
        self.assertNotIn("PROGRESS", ours)
        self.assertNotIn(FIRMWARE_ERROR, ours)
        self.assertIn("b21913 <data>\r\n", ours)
        self.assertEqual(starts, 2)

    def test_a_decoder_that_dropped_a_record_is_reported(self):
        r = report()
        r["debug_log"].pop()
        _, problems = R.expected_serial(r)
        self.assertTrue(problems)


class HandlerBeforeModule(unittest.TestCase):
    STARTS = ["PEIM started " + R.MODULE_GUID, "PEIM started " + R.CONSUMER_GUID]

    def check(self, begin_lines, log=STARTS):
        run = R.Run(log=list(log), com1=("PROGRESS CODE: V03020002 I0\r\n" * begin_lines).encode())
        return R.check_handler_first(run)

    def test_order(self):
        cases = [  # (begin lines on COM1, PEIM starts the listener logged, handler first)
            (3, self.STARTS, True),   # companion, module, consumer after the handler
            (2, self.STARTS, True),   # module and consumer: registered before the module started
            (1, self.STARTS, False),  # only the consumer: registered after the module started
            (3, self.STARTS[1:], False),  # the module never started after the listener
        ]
        for begins, log, first in cases:
            with self.subTest(begins=begins, log=log):
                self.assertEqual(self.check(begins, log) == [], first)


OVMF_FDF = "\r\n".join([
    "[Defines]", "!include OvmfPkgDefines.fdf.inc", "[FV.PEIFV]", "INF  MdeModulePkg/Core/Pei/PeiMain.inf",
    derive_fdf.ANCHOR, "INF  OvmfPkg/PlatformPei/PlatformPei.inf", "!include OvmfPkg/OvmfTpmPei.fdf.inc",
    "[FV.DXEFV]", "INF  MdeModulePkg/Core/Dxe/DxeMain.inf", ""])


class DerivedFlashDescription(unittest.TestCase):
    def test_our_peims_follow_the_handler_in_the_pei_volume(self):
        lines = derive_fdf.derive(OVMF_FDF).split("\r\n")
        at = lines.index(derive_fdf.ANCHOR)
        self.assertEqual(lines[at + 1], "!include " + derive_fdf.FRAGMENT)
        self.assertEqual(lines[at + 2], "INF  OvmfPkg/PlatformPei/PlatformPei.inf")
        self.assertIn("!include OvmfPkg/OvmfPkgDefines.fdf.inc", lines)  # found from the workspace
        self.assertIn("!include OvmfPkg/OvmfTpmPei.fdf.inc", lines)     # already a package path
        self.assertEqual(sum("\n" in l for l in lines), 0)                # OVMF's CRLF kept

    def test_an_ovmf_layout_it_does_not_know_is_refused(self):
        moved = OVMF_FDF.replace(derive_fdf.ANCHOR + "\r\n", "").replace(
            "[FV.DXEFV]\r\n", "[FV.DXEFV]\r\n" + derive_fdf.ANCHOR + "\r\n")
        for name, text in {"no handler": OVMF_FDF.replace(derive_fdf.ANCHOR, ""),
                           "the handler outside the PEI volume": moved,
                           "the handler twice": OVMF_FDF.replace(derive_fdf.ANCHOR,
                                                                 derive_fdf.ANCHOR + "\r\n" + derive_fdf.ANCHOR)}.items():
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    derive_fdf.derive(text)


if __name__ == "__main__":
    unittest.main()
