# SPDX-License-Identifier: BSD-2-Clause-Patent
"""What the OVMF run hands the companion and the consumer for a scenario (fw_cfg opt/logkel/run), made from
the simulator's plan of the file (LOGKEL_SIM: logkel-sim), the plans it refuses, and the command line's answer
to a scenario it cannot run."""
import contextlib
import io
import os
import pathlib
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve()
OVMF = HERE.parents[3] / "Integration" / "Ovmf"
sys.path.insert(0, str(OVMF))
import ovmf_run as R  # noqa: E402

SIM = os.environ.get("LOGKEL_SIM", str(HERE.parents[3] / "build/host/Simulator/logkel-sim"))
PLATFORM = "[platform]\ndebug_level = 2\nuart = 2\nassert_action = 0\ncursor = 0\n"


def plan(text, platform=PLATFORM):
    """The simulator's plan of a scenario file holding `text` after the OVMF platform's table."""
    with tempfile.NamedTemporaryFile("w", suffix=".toml", delete=False) as f:
        f.write(platform + text)
    try:
        return R.load_plan(SIM, f.name)
    finally:
        os.unlink(f.name)


@unittest.skipUnless(os.path.isfile(SIM), "no logkel-sim (LOGKEL_SIM)")
class RunData(unittest.TestCase):
    def test_bytes_as_the_consumer_and_companion_read_them(self):
        # The layout of RunHeader and RunSend in Common/OvmfRun.h, written out byte by byte.
        p = plan('generic_bmc_notice = true\n[mp]\nack = "after_reads"\nack_after_reads = 5\nfail_read_at = 3\n'
                 'fail_read_status = "EFI_TIMEOUT"\n[[send]]\ntype = 0x0102\nhex = "DE AD"\nlength = 4\n'
                 '[[send]]\ntype = 1\nnull_data = true\nlength = 0\n'
                 '[expect]\nsend_status = ["EFI_SUCCESS", "EFI_INVALID_PARAMETER"]\ncric_status = "02 01"\n')
        want = bytes.fromhex(
            "4c4b5231" "00" "01" "01" "00" "05000000" "03000000" "12000080" "0201" "0200"
            "0201" "0400" "00" "01" "0400" "00000000" "dead0000"
            "0100" "0000" "01" "01" "0100" "02000080" "00")
        self.assertEqual(R.encode_run("t", p).hex(), want.hex())

    def test_a_status_the_simulator_names_reaches_the_companion_as_its_value(self):
        # The OVMF run once kept its own status table, without the warning the simulator takes here.
        p = R.load_plan(SIM, HERE.parent / "warn-status.toml")
        header = R.RUN_HEADER.unpack_from(R.encode_run("warn-status", p))
        self.assertEqual((header[6], header[7]), (1, 6))  # fail_read_at, EFI_WARN_FILE_SYSTEM
        self.assertEqual(R.status_name(p, 6), "EFI_WARN_FILE_SYSTEM")

    def test_the_processor_s_answer(self):
        cases = [  # [mp] table -> (ack mode, reads that still see the line up)
            ("", (R.ACK_AFTER_READS, 0)),  # the simulator's default: after 500 us
            ('ack = "after_us"\nack_after_us = 0', (R.ACK_AFTER_READS, 0)),
            ('ack = "after_us"\nack_after_us = 999', (R.ACK_AFTER_READS, 0)),
            ('ack = "after_reads"\nack_after_reads = 7', (R.ACK_AFTER_READS, 7)),
            ('ack = "never"', (R.ACK_NEVER, 0)),
        ]
        for mp, want in cases:
            with self.subTest(mp=mp):
                header = R.RUN_HEADER.unpack_from(R.encode_run("t", plan("[mp]\n" + mp + "\n")))
                self.assertEqual((header[1], header[5]), want)

    def test_send_buffers_are_the_simulator_s(self):
        cases = [  # [[send]] -> (length, the buffer the consumer passes)
            ('data = "ABC"', (3, b"ABC")),
            ('data = ""', (0, b"\0")),  # never an empty buffer
            ('data = "ABCDEF"\nlength = 2', (2, b"ABCDEF")),
            ('hex = "01 02"\nlength = 5', (5, b"\x01\x02\0\0\0")),
        ]
        for send, want in cases:
            with self.subTest(send=send):
                blob = R.encode_run("t", plan("[[send]]\ntype = 1\n" + send + "\n"))
                _, length, _, _, size, _ = R.RUN_SEND.unpack_from(blob, R.RUN_HEADER.size)
                start = R.RUN_HEADER.size + R.RUN_SEND.size
                self.assertEqual((length, blob[start:start + size]), want)
                self.assertEqual(len(blob), start + size)

    def test_every_built_in_and_test_scenario_is_honoured(self):
        for f in sorted((OVMF / "Scenarios").glob("*.toml")) + sorted(HERE.parent.glob("*.toml")):
            with self.subTest(f.name):
                R.encode_run(f.stem, R.load_plan(SIM, f))

    def test_the_test_scenarios_differ_from_every_built_in_one(self):
        def sends(f):
            return [(s["type"], s["length"], s["buffer"]) for s in R.load_plan(SIM, f)["sends"]]
        built_in = {s for f in (OVMF / "Scenarios").glob("*.toml") for s in sends(f)}
        ours = sends(HERE.parent / "file-scenario.toml")
        self.assertEqual(len(ours), 2)
        self.assertFalse(set(ours) & built_in)


@unittest.skipUnless(os.path.isfile(SIM), "no logkel-sim (LOGKEL_SIM)")
class Refusals(unittest.TestCase):
    def test_what_the_run_cannot_honour_is_named(self):
        cases = [  # the scenario's text -> what the refusal names
            ('[[fault]]\ncall = "GpoRead"\n', ["fault"]),
            ('[nvram]\n"0x10" = "01"\n', ["nvram"]),
            ('[screen]\nrows = ["x"]\n', ["screen"]),
            ("uart_baud = 9600\nnvram_window = \"absent\"\n", ["platform.uart_baud = 9600",
                                                              "platform.nvram_window = 'absent'"]),
            ('[[send]]\ntype = 1\nmp_ack = "never"\n', ["send 1: mp_ack"]),
            ('[[send]]\ntype = 1\nhex = "%s"\n' % " ".join(["00"] * 1025), ["send 1: more than 1024 bytes"]),
            ('[expect]\nserial_ports = ["0x2F8"]\nbreakpoint_count = 0\n',
             ["expect.serial_ports", "expect.breakpoint_count"]),
            ('[expect]\noutcome = "hung"\n', ["expect.outcome = 'hung'"]),
            ('[expect]\nentry_status = "EFI_NOT_FOUND"\n', ["expect.entry_status = 'EFI_NOT_FOUND'"]),
            ('[[send]]\ntype = 1\n[expect]\nsend_status = ["dead loop"]\n', ["expect.send_status 1 = 'dead loop'"]),
            # The simulator's poll takes more than the 1 ms delay of platform time: no poll count matches it.
            ("[mp]\nack_after_us = 1000\n", ["mp.ack_after_us = 1000"]),
        ]
        for text, named in cases:
            with self.subTest(named=named):
                with self.assertRaises(R.ScenarioError) as caught:
                    R.encode_run("x", plan(text))
                line = str(caught.exception)
                self.assertNotIn("\n", line)
                for want in named:
                    self.assertIn(want, line)

    def test_a_platform_other_than_the_ovmf_one(self):
        with self.assertRaisesRegex(R.ScenarioError, r"platform.uart = 1 \(the OVMF platform has 2\)"):
            R.encode_run("x", plan("", PLATFORM.replace("uart = 2", "uart = 1")))
        with self.assertRaisesRegex(R.ScenarioError, r"platform.debug_level = 10"):
            R.encode_run("x", plan("", "[platform]\nuart = 2\nassert_action = 0\ncursor = 0\n"))
        # A whole-machine print mask is selector 9 with that mask in NVRAM, which the OVMF platform reads as 2.
        with self.assertRaisesRegex(R.ScenarioError, r"platform.debug_print_mask = 64"):
            R.encode_run("x", plan("", "[platform]\nuart = 2\nassert_action = 0\ncursor = 0\ndebug_print_mask = 0x40\n"))

    def test_what_the_simulator_refuses_is_its_one_line(self):
        for text, says in [('[mp]\nack = "sometimes"\n', "mp.ack"),
                           ('[mp]\nfail_read_status = "EFI_NO_SUCH_THING"\n', "unknown status name"),
                           ('[[send]]\ntype = 1\n[expect]\nsend_status = ["EFI_SUCCESS", "EFI_SUCCESS"]\n',
                            "2 statuses for 1"),
                           ('[expect]\ncric_status = "02"\n', "two status bytes")]:
            with self.subTest(says=says), self.assertRaisesRegex(R.ScenarioError, says) as caught:
                plan(text)
            self.assertNotIn("\n", str(caught.exception))


class CommandLine(unittest.TestCase):
    def run_main(self, *argv):
        err = io.StringIO()
        # No ia32 build there: a scenario refused before anything is built never gets as far as missing it.
        with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
            code = R.main(["--ia32-build", "/nonexistent", "--simulator", SIM, *argv])
        return code, err.getvalue()

    @unittest.skipUnless(os.path.isfile(SIM), "no logkel-sim (LOGKEL_SIM)")
    def test_a_scenario_it_cannot_run_is_one_line_and_exit_2(self):
        with tempfile.NamedTemporaryFile("w", suffix=".toml") as bad:
            bad.write(PLATFORM + '[[fault]]\ncall = "GpoRead"\n')
            bad.flush()
            unhonoured = self.run_main("--scenario", bad.name)
        cases = {
            "nosuch": (self.run_main("--scenario", "nosuch"), "no scenario 'nosuch': neither a file nor one of"),
            "a directory": (self.run_main("--scenario", str(HERE.parent)), "neither a file"),
            "not TOML": (self.run_main("--scenario", str(HERE)), str(HERE)),
            "a key it cannot honour": (unhonoured, "cannot honour fault"),
            "a bad one after a good one": (self.run_main("--scenario", "healthy", "--scenario", "nosuch"), "nosuch"),
        }
        for what, ((code, err), text) in cases.items():
            with self.subTest(what):
                self.assertEqual(code, 2)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(text, err)

    def test_without_the_simulator_nothing_runs(self):
        code, err = self.run_main("--simulator", "/nonexistent/logkel-sim", "--scenario", "healthy")
        self.assertEqual((code, len(err.splitlines())), (2, 1), err)
        self.assertIn("no simulator /nonexistent/logkel-sim", err)


if __name__ == "__main__":
    unittest.main()
