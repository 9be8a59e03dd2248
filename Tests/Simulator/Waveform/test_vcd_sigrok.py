#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""`logkel-sim run S --vcd F` read back by sigrok's UART decoder: each transmit line decodes to exactly
the bytes that UART sent in the run (the report's serial console), the other line to nothing, and the
hung run's 6 s of platform time stay a small file. Skipped where sigrok-cli is not installed."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SIM = os.environ.get("LOGKEL_SIM", "")
SIGROK = shutil.which("sigrok-cli")
PORTS = {"com1_tx": "0x3F8", "com2_tx": "0x2F8"}
# The hung run's dump: 3,000 polls and the notice on one line come to about 60 KB.
HUNG_VCD_LIMIT = 200_000


def escaped(data):
    """The report's spelling of serial bytes (Simulator/Report/Report.cpp)."""
    out = []
    for b in data:
        if b == 0x0A or (0x20 <= b < 0x7F and b != 0x5C):
            out.append(chr(b))
        else:
            out.append({0x5C: "\\\\", 0x0D: "\\r", 0x09: "\\t"}.get(b, f"\\x{b:02X}"))
    return "".join(out)


def decode(vcd, line):
    result = subprocess.run([SIGROK, "-I", "vcd:compress=100000", "-i", vcd, "-P", f"uart:baudrate=115200:rx={line}",
                             "-A", "uart=rx-data"], capture_output=True, text=True, timeout=120, check=True)
    return bytes(int(row.split()[-1], 16) for row in result.stdout.splitlines() if row.strip())


class SigrokReadsTheSerialConsole(unittest.TestCase):
    def run_scenario(self, scenario, folder):
        vcd = os.path.join(folder, scenario + ".vcd")
        run = subprocess.run([SIM, "run", scenario, "--json", "--vcd", vcd], capture_output=True, text=True,
                             timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        return vcd, json.loads(run.stdout)

    def test_each_line_decodes_to_what_its_uart_sent(self):
        with tempfile.TemporaryDirectory() as folder:
            for scenario in ("hung", "generic-notice", "uart-com1", "uart-com2"):
                with self.subTest(scenario=scenario):
                    vcd, report = self.run_scenario(scenario, folder)
                    sent = {port: text for port, text in report["serial"].items()}
                    self.assertTrue(any(sent.values()), "the scenario sends nothing to decode")
                    for line, port in PORTS.items():
                        self.assertEqual(escaped(decode(vcd, line)), sent[port], f"{line} ({port})")
                    if scenario == "hung":
                        self.assertLess(os.path.getsize(vcd), HUNG_VCD_LIMIT)


if __name__ == "__main__":
    if not SIGROK:
        print("test_vcd_sigrok: skipped: sigrok-cli is not installed (scripts/setup.sh installs it)")
        sys.exit(0)
    unittest.main()
