# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The OVMF run on what it cannot use, before anything is built or booted: scenario files the simulator
refuses, a plan from the simulator that does not have the shape the run reads (a stand-in simulator prints
it), arguments that name the wrong thing, a missing build. Each is exit 2 and one line. And SIGTERM while
the run waits on a child: the child is ended, exit 128+15."""
import contextlib
import io
import json
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = pathlib.Path(__file__).resolve()
OVMF = HERE.parents[3] / "Integration" / "Ovmf"
sys.path.insert(0, str(OVMF))
import ovmf_run as R  # noqa: E402

SIM = os.environ.get("LOGKEL_SIM", str(HERE.parents[3] / "build/host/Simulator/logkel-sim"))
PLATFORM = "[platform]\ndebug_level = 2\nuart = 2\nassert_action = 0\ncursor = 0\n"


def run_main(*argv):
    err = io.StringIO()
    with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
        code = R.main(list(map(str, argv)))
    return code, err.getvalue()


def stand_in(tmp, output, sleep=False):
    """A simulator whose `plan` prints output (or, with sleep, writes its pid and waits)."""
    path = pathlib.Path(tmp) / "sim"
    body = 'echo $$ > "%s/sim.pid"; exec sleep 60' % tmp if sleep else 'cat "%s/plan.json"' % tmp
    (pathlib.Path(tmp) / "plan.json").write_text(output)
    path.write_text("#!/bin/sh\n" + body + "\n")
    path.chmod(0o755)
    return path


def changed(plan, change):
    plan = json.loads(json.dumps(plan))
    change(plan)
    return json.dumps(plan)


@unittest.skipUnless(os.path.isfile(SIM), "no logkel-sim (LOGKEL_SIM)")
class BeforeBootTest(unittest.TestCase):
    def assert_one_line(self, result, says):
        code, err = result
        self.assertEqual(code, 2, err)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertTrue(err.startswith("ovmf: "), err)
        self.assertIn(says, err)

    def test_scenario_files_the_simulator_refuses(self):
        cases = {  # name: (scenario text, what the line says)
            "a platform that is no table": ('platform = "x"\n', "platform"),
            "a type past 16 bits": ('[[send]]\ntype = 70000\n', "type"),
            "hex that is not hex": ('[[send]]\ntype = 1\nhex = "zz"\n', "hex"),
            "a negative length": ('[[send]]\ntype = 1\nlength = -5\n', "length"),
            "a notice flag that is a text": ('[platform]\ngeneric_bmc_notice = "yes"\n', "generic_bmc_notice"),
            "arrays nested 100,000 deep": ("x = " + "[" * 100000 + "]" * 100000 + "\n", "nested"),
        }
        with tempfile.TemporaryDirectory() as tmp:
            for name, (text, says) in cases.items():
                with self.subTest(case=name):
                    path = pathlib.Path(tmp) / "bad.toml"
                    path.write_text(text)
                    self.assert_one_line(run_main("--ia32-build", pathlib.Path(tmp) / "no-build", "--simulator",
                                                  SIM, "--scenario", path), says)

    def test_a_plan_of_another_shape_is_refused_before_it_is_used(self):
        good = R.load_plan(SIM, OVMF / "Scenarios" / "healthy.toml")
        cases = {  # name: (what the simulator prints, what the line says)
            "not JSON": ("plan follows", "not JSON"),
            "nested 100,000 deep": ("[" * 100000 + "]" * 100000, "cannot be used"),
            "a platform that is a text": (changed(good, lambda p: p.update(platform="x")), "platform"),
            "a type past 16 bits": (changed(good, lambda p: p["sends"][0].update(type=70000)), "sends[0].type"),
            "a buffer that is not hex": (changed(good, lambda p: p["sends"][0].update(buffer="zz")),
                                         "sends[0].buffer"),
            "a negative length": (changed(good, lambda p: p["sends"][0].update(length=-5)), "sends[0].length"),
            "a notice flag that is a text": (changed(good, lambda p: p["platform"].update(generic_bmc_notice="yes")),
                                             "generic_bmc_notice"),
            "a status without its value": (changed(good, lambda p: p["mp"].update(fail_read_status={"name": "x"})),
                                           "mp.fail_read_status.value"),
            "one CRIC status byte": (changed(good, lambda p: p["expect"].update(cric_status="02")),
                                     "expect.cric_status"),
            "more statuses than sends": (changed(good, lambda p: p["expect"]["send_status"].append(
                p["expect"]["send_status"][0])), "statuses for"),
        }
        with tempfile.TemporaryDirectory() as tmp:
            for name, (output, says) in cases.items():
                with self.subTest(case=name):
                    sim = stand_in(tmp, output)
                    self.assert_one_line(run_main("--ia32-build", pathlib.Path(tmp) / "no-build", "--simulator",
                                                  sim, "--scenario", "healthy"), says)

    def test_arguments_that_name_the_wrong_thing_and_a_missing_build(self):
        with tempfile.TemporaryDirectory() as tmp:
            text = pathlib.Path(tmp) / "module.efi"
            text.write_text("not an image\n")
            cases = {  # name: (arguments, what the line says)
                "a text file as the module": (["--module-efi", text], "not a PE32 image"),
                "a missing module": (["--module-efi", pathlib.Path(tmp) / "missing.efi"], "cannot read"),
                "a file as the work folder": (["--work", text], "not a directory"),
                "no ia32 build": ([], "missing"),
            }
            for name, (args, says) in cases.items():
                with self.subTest(case=name):
                    self.assert_one_line(run_main("--ia32-build", pathlib.Path(tmp) / "no-build", "--simulator", SIM,
                                                  "--scenario", "healthy", *args), says)

    def test_sigterm_ends_the_child_and_the_run(self):
        with tempfile.TemporaryDirectory() as tmp:
            sim = stand_in(tmp, "", sleep=True)
            proc = subprocess.Popen([sys.executable, str(OVMF / "ovmf_run.py"), "--ia32-build", tmp,
                                     "--simulator", str(sim), "--scenario", "healthy"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True)
            pid_file = pathlib.Path(tmp) / "sim.pid"
            deadline = time.monotonic() + 10
            while not (pid_file.exists() and pid_file.read_text().strip()) and time.monotonic() < deadline:
                time.sleep(0.02)
            child = int(pid_file.read_text())
            proc.send_signal(signal.SIGTERM)
            _, err = proc.communicate(timeout=30)
            self.assertEqual(proc.returncode, 128 + signal.SIGTERM, err)
            self.assertEqual(len(err.splitlines()), 1, err)
            with self.assertRaises(ProcessLookupError):
                os.kill(child, 0)


if __name__ == "__main__":
    unittest.main()
