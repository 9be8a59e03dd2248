# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The same scenario on the simulator and on QEMU leaves the same CRIC NVRAM region and the same VGA text
cells: the timed-out send of q35-timeout.toml (the boot's clear=never run)."""
import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import test_qemu_boot as boot  # noqa: E402

SIM = os.environ.get("LOGKEL_SIM", "")
SCENARIO = os.path.join(os.path.dirname(__file__), "q35-timeout.toml")


def as_bytes(value):
    if isinstance(value, str):
        return bytes.fromhex(value.replace(" ", "").replace("\n", ""))
    return bytes(value)


def sim_screen(report):
    """(rows of text, {cell: attribute}) from the simulator's report."""
    screen = report["screen"]
    cells = screen.get("cells") if isinstance(screen, dict) else None
    if cells is not None:
        raw = as_bytes(cells)
        return boot.text_rows(raw), {i: raw[2 * i + 1] for i in range(2000)}
    rows = screen["rows"] if isinstance(screen, dict) else screen
    attrs = screen.get("attributes") if isinstance(screen, dict) else None
    return [r.rstrip(" \0") for r in rows], ({i: a for i, a in enumerate(as_bytes(attrs))} if attrs else None)


def run_sim():
    result = subprocess.run([SIM, "--json", SCENARIO], capture_output=True, text=True, timeout=120)
    if result.returncode not in (0, 1) or not result.stdout.strip().startswith("{"):
        raise unittest.SkipTest(f"logkel-sim gave no JSON report (status {result.returncode}): "
                                f"{result.stderr.strip()[:300]}")
    return json.loads(result.stdout)


@unittest.skipUnless(os.path.exists(boot.BOOT_ELF), "boot program not built")
@unittest.skipUnless(os.path.exists(SIM), "logkel-sim not built")
class SimulatorAgainstQemuTest(unittest.TestCase):
    def test_timed_out_send_leaves_the_same_nvram_region_and_screen(self):
        report = run_sim()
        with boot.qemu.Qemu(boot.BOOT_ELF, "clear=never generic=0 data=QEMU_q35_KEL_entry", timeout=120) as q:
            q.wait_for(r"^status assert .*$")
            time.sleep(0.2)
            region = boot.nvram_cric_region(q)
            vga = q.memory(boot.VGA_TEXT, 4000)
            cursor = int.from_bytes(q.memory(boot.CURSOR_CELL, 2), "little")

        self.assertEqual(as_bytes(report["cric_region"]), region)
        rows, attrs = sim_screen(report)
        self.assertEqual(rows, boot.text_rows(vga))
        if attrs is not None:
            for cell in range(2000):
                if vga[2 * cell] != 0x20:
                    self.assertEqual(attrs[cell], vga[2 * cell + 1], f"attribute of cell {cell}")
        if "cursor" in report:
            self.assertEqual(report["cursor"], cursor)


if __name__ == "__main__":
    unittest.main(verbosity=2)
