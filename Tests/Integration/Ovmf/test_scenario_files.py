# SPDX-License-Identifier: BSD-2-Clause-Patent
"""What the OVMF run hands the companion and the consumer for any scenario file (fw_cfg opt/logkel/run), the
scenario keys it refuses, and the command line's answer to a scenario it cannot run."""
import contextlib
import io
import pathlib
import sys
import tomllib
import unittest
import unittest.mock

HERE = pathlib.Path(__file__).resolve()
OVMF = HERE.parents[3] / "Integration" / "Ovmf"
sys.path.insert(0, str(OVMF))
import ovmf_run as R  # noqa: E402

PLATFORM = {"debug_level": 2, "uart": 2, "assert_action": 0, "cursor": 0}


def plan(**tables):
    return {"platform": dict(PLATFORM), **tables}


class RunData(unittest.TestCase):
    def test_bytes_as_the_consumer_and_companion_read_them(self):
        # The layout of RunHeader and RunSend in Common/OvmfRun.h, written out byte by byte.
        p = plan(mp={"ack": "after_reads", "ack_after_reads": 5, "fail_read_at": 3, "fail_read_status": "EFI_TIMEOUT"},
                 send=[{"type": 0x0102, "hex": "DE AD", "length": 4}, {"type": 1, "null_data": True, "length": 0}],
                 expect={"send_status": ["EFI_SUCCESS", "EFI_INVALID_PARAMETER"], "cric_status": "02 01"})
        p["platform"]["generic_bmc_notice"] = True
        want = bytes.fromhex(
            "4c4b5231" "00" "01" "01" "00" "05000000" "03000000" "12000080" "0201" "0200"
            "0201" "0400" "00" "01" "0400" "00000000" "dead0000"
            "0100" "0000" "01" "01" "0100" "02000080" "00")
        self.assertEqual(R.encode_run("t", p).hex(), want.hex())

    def test_the_processor_s_answer(self):
        cases = [  # [mp] table -> (ack mode, reads that still see the line up)
            ({}, (R.ACK_AFTER_READS, 0)),  # the simulator's default: after 500 us
            ({"ack": "after_us", "ack_after_us": 0}, (R.ACK_AFTER_READS, 0)),
            ({"ack": "after_us", "ack_after_us": 999}, (R.ACK_AFTER_READS, 0)),
            ({"ack": "after_reads", "ack_after_reads": 7}, (R.ACK_AFTER_READS, 7)),
            ({"ack": "never"}, (R.ACK_NEVER, 0)),
        ]
        for mp, want in cases:
            with self.subTest(mp=mp):
                header = R.RUN_HEADER.unpack_from(R.encode_run("t", plan(mp=mp)))
                self.assertEqual((header[1], header[5]), want)

    def test_send_data_as_the_simulator_passes_it(self):
        cases = [  # [[send]] -> (length, the buffer the consumer passes)
            ({"type": 1, "data": "ABC"}, (3, b"ABC")),
            ({"type": 1, "data": ""}, (0, b"\0")),  # never an empty buffer
            ({"type": 1, "data": "ABCDEF", "length": 2}, (2, b"ABCDEF")),
            ({"type": 1, "hex": "01 02", "length": 5}, (5, b"\x01\x02\0\0\0")),
        ]
        for send, want in cases:
            with self.subTest(send=send):
                blob = R.encode_run("t", plan(send=[send]))
                _, length, _, _, size, _ = R.RUN_SEND.unpack_from(blob, R.RUN_HEADER.size)
                start = R.RUN_HEADER.size + R.RUN_SEND.size
                self.assertEqual((length, blob[start:start + size]), want)
                self.assertEqual(len(blob), start + size)

    def test_every_built_in_and_test_scenario_is_honoured(self):
        files = sorted((OVMF / "Scenarios").glob("*.toml")) + sorted(HERE.parent.glob("*.toml"))
        for f in files:
            with self.subTest(f.name):
                R.encode_run(f.stem, tomllib.loads(f.read_text()))

    def test_the_test_scenario_differs_from_every_built_in_one(self):
        def sends(f):
            return [(s.get("type"), R.send_bytes(s)) for s in tomllib.loads(f.read_text()).get("send", [])]
        ours = sends(HERE.parent / "file-scenario.toml")
        built_in = [s for f in (OVMF / "Scenarios").glob("*.toml") for s in sends(f)]
        self.assertEqual(len(ours), 2)
        self.assertFalse(set(ours) & set(built_in))


class Refusals(unittest.TestCase):
    def test_keys_the_run_cannot_honour_are_named(self):
        cases = [  # the scenario -> what the refusal names
            ({**plan(), "fault": [{"call": "GpoRead"}]}, ["fault"]),
            ({**plan(), "nvram": {"0x10": "01"}}, ["nvram"]),
            ({"platform": {**PLATFORM, "uart": 1}}, ["platform.uart = 1 (the OVMF platform has 2)"]),
            ({"platform": {**PLATFORM, "uart_baud": 9600, "nvram_window": "absent"}},
             ["platform.uart_baud", "platform.nvram_window"]),
            (plan(send=[{"type": 1, "mp_ack": "never"}]), ["send 1: mp_ack"]),
            (plan(send=[{"type": 1, "hex": "00" * 1025}]), ["send 1: more than 1024 bytes"]),
            (plan(expect={"serial_ports": 1, "breakpoint_count": 0}), ["expect.serial_ports", "expect.breakpoint_count"]),
            (plan(expect={"outcome": "hang"}), ["expect.outcome = 'hang'"]),
            (plan(expect={"entry_status": "EFI_NOT_FOUND"}), ["expect.entry_status = 'EFI_NOT_FOUND'"]),
            # The simulator's poll takes more than the 1 ms delay of platform time: no poll count matches it.
            (plan(mp={"ack_after_us": 1000}), ["mp.ack_after_us = 1000"]),
            (plan(mp={"ack": "after_us", "ack_after_us": 4500}), ["mp.ack_after_us = 4500"]),
        ]
        for scenario, named in cases:
            with self.subTest(named=named):
                with self.assertRaises(R.ScenarioError) as caught:
                    R.encode_run("x", scenario)
                line = str(caught.exception)
                self.assertNotIn("\n", line)
                for text in named:
                    self.assertIn(text, line)

    def test_values_the_run_cannot_pass_on(self):
        cases = [
            plan(mp={"ack": "sometimes"}),
            plan(mp={"fail_read_at": 1, "fail_read_status": "EFI_NO_SUCH_THING"}),
            plan(send=[{"type": 1}], expect={"send_status": ["EFI_SUCCESS", "EFI_SUCCESS"]}),
            plan(expect={"cric_status": "02"}),
        ]
        for scenario in cases:
            with self.subTest(scenario=scenario), self.assertRaises(R.ScenarioError):
                R.encode_run("x", scenario)


class CommandLine(unittest.TestCase):
    def run_main(self, *argv):
        err = io.StringIO()
        # No ia32 build there: a scenario refused before anything is built never gets as far as missing it.
        with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
            code = R.main(["--ia32-build", "/nonexistent", *argv])
        return code, err.getvalue()

    def test_a_scenario_it_cannot_run_is_one_line_and_exit_2(self):
        bad = HERE.parent / "file-scenario.toml"
        with unittest.mock.patch.object(R, "load_plan", lambda f: {**tomllib.loads(f.read_text()), "fault": []}):
            unhonoured = self.run_main("--scenario", str(bad))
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


if __name__ == "__main__":
    unittest.main()
