# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The scripts in a checkout whose path has blanks, non-ASCII letters and commas, given paths relative to
the caller's folder (another such folder): a clone of the committed tree in LOGKEL_ODD_DIR, which the
first case makes and the build of its simulator stays in for the next; the last removes it."""
import os
import pathlib
import shutil
import subprocess
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
ODD = pathlib.Path(os.environ.get("LOGKEL_ODD_DIR", "/tmp/logkel-odd-path"))
CHECKOUT = ODD / "dir with spaces, ünïcode" / "LogKel, a copy"
CALLER = ODD / "the caller's folder, äöü"
SIM = CHECKOUT / "build/host/Simulator/logkel-sim"
EDK2_VARS = pathlib.Path(os.environ.get("LOGKEL_EDK2_VARS", ROOT / "build/edk2/edk2.vars"))


def run(cmd, cwd, timeout=900):
    return subprocess.run([str(c) for c in cmd], cwd=cwd, capture_output=True, text=True, timeout=timeout)


class OddPath(unittest.TestCase):
    def test_run_sh_default_and_a_scenario_file_from_another_folder(self):
        if shutil.which("git") is None or not (ROOT / ".git").exists():
            self.skipTest(f"{ROOT} is no git checkout")
        shutil.rmtree(ODD, ignore_errors=True)
        CHECKOUT.parent.mkdir(parents=True)
        CALLER.mkdir()
        cloned = run(["git", "clone", "-q", ROOT, CHECKOUT], ODD)
        self.assertEqual(cloned.returncode, 0, cloned.stderr)

        default = run(["scripts/run.sh"], CHECKOUT)
        self.assertEqual(default.returncode, 0, default.stdout[-2000:] + default.stderr[-3000:])
        self.assertIn("Expectations\n  all met", default.stdout)

        shutil.copy(ROOT / "Simulator/Scenarios/hung.toml", CALLER / "my.toml")
        own = run([os.path.relpath(CHECKOUT / "scripts/run.sh", CALLER), "run", "my.toml", "--trace", "out.txt"],
                  CALLER)
        self.assertEqual(own.returncode, 0, own.stdout[-2000:] + own.stderr[-2000:])
        self.assertIn("Expectations\n  all met", own.stdout)
        self.assertGreater((CALLER / "out.txt").stat().st_size, 0)
        self.assertFalse((CHECKOUT / "out.txt").exists(), "the trace went into the checkout")

    def test_ovmf_run_from_another_folder(self):
        # The module's assertion names its source file, in the checkout's folder: the listener's escapes of
        # it must come back as the simulator's UTF-8.
        for need in ("qemu-system-i386", "UEFIExtract"):
            if shutil.which(need) is None:
                self.skipTest(f"{need} is not installed")
        if not EDK2_VARS.is_file():
            self.skipTest(f"no EDK II tree for BaseTools ({EDK2_VARS}: scripts/edk2-setup.sh)")
        if not SIM.is_file():
            self.skipTest(f"no simulator built in the clone ({SIM})")
        ia32 = run(["bash", "-c", 'cmake --preset ia32 >/dev/null && cmake --build --preset ia32 -j"$(nproc)"'],
                   CHECKOUT)
        self.assertEqual(ia32.returncode, 0, ia32.stdout[-3000:] + ia32.stderr[-3000:])
        shutil.copy(CHECKOUT / "Integration/Ovmf/Scenarios/gpo-read-fails.toml", CALLER / "read fails, once.toml")
        ovmf = run([sys.executable, os.path.relpath(CHECKOUT / "Integration/Ovmf/ovmf_run.py", CALLER),
                    "--ia32-build", os.path.relpath(CHECKOUT / "build/ia32", CALLER),
                    "--simulator", os.path.relpath(SIM, CALLER),
                    "--scenario", "read fails, once.toml", "--work", "ovmf, runs"], CALLER, timeout=300)
        self.assertEqual(ovmf.returncode, 0, ovmf.stdout[-3000:] + ovmf.stderr[-2000:])
        self.assertRegex(ovmf.stdout, r"ovmf: read fails, once +ok .*match the simulator")
        self.assertTrue((CALLER / "ovmf, runs" / "read fails, once" / "debug.log").is_file())

    def test_remove_the_clone(self):
        shutil.rmtree(ODD, ignore_errors=True)
        self.assertFalse(ODD.exists())


if __name__ == "__main__":
    unittest.main(verbosity=2)
