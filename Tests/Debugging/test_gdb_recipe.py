#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The gdb recipes of docs/Debugging.md, run in batch mode: the module in logkel-sim, the image in our QEMU
boot program (with the image's own symbol table, and with a DWARF symbol file when the build makes one),
and the image under the packaged OVMF firmware when an OVMF run has left its flash image.

    python3 Tests/Debugging/test_gdb_recipe.py [--sim PROGRAM] [--ia32-build DIR] [--only host|qemu] [-v]

Exits 0 with a "skipped" line when gdb is missing or nothing selected is built.
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import tomllib
import unittest

sys.dont_write_bytecode = True
ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "Tools" / "image"))
import pe32  # noqa: E402

BOOT_RUN_ADDRESS = 0x00400000  # where Boot/ relocates the image (kImageRunAddress)
BOOT_DATA = "QEMU q35 KEL entry"  # the boot program's default send
GDB_TIMEOUT_S = 60
CONFIG = {}  # filled by main()


def gdb(commands, args=None):
    """Runs gdb in batch mode; returns everything it printed."""
    cmd = ["gdb", "-nx", "-q", "-batch", "-iex", "set debuginfod enabled off",
           "-ex", "set pagination off", "-ex", "set confirm off"]
    for c in commands:
        cmd += ["-ex", c]
    if args:
        cmd += ["--args"] + [str(a) for a in args]
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=GDB_TIMEOUT_S,
                       cwd=ROOT)
    return p.stdout


def gdb_path(path):
    """A file name in a gdb command, quoted: the checkout's path may hold blanks."""
    return '"%s"' % str(path).replace("\\", "\\\\").replace('"', '\\"')


def qemu_path(path):
    """A file name as the value of a QEMU option, where a comma ends the value unless doubled."""
    return str(path).replace(",", ",,")


def source_line(path, text):
    """The line number of the first line of a source file that contains text."""
    for number, line in enumerate((ROOT / path).read_text().splitlines(), 1):
        if text in line:
            return number
    raise AssertionError(f"{path} has no line with {text!r}")


def first_send(scenario_file):
    send = tomllib.loads(pathlib.Path(scenario_file).read_text())["send"][0]
    return send["type"], send["data"]


class Qemu:
    """A QEMU held at the reset vector with its gdb stub on a Unix socket; killed on exit."""

    def __init__(self, machine_args):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="logkel-gdb-"))
        self.socket = self.dir / "gdb.sock"
        cmd = ["qemu-system-i386", "-M", "q35", "-accel", "tcg", "-display", "none", "-no-reboot",
               "-monitor", "none", "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
               "-chardev", f"socket,id=gdb,path={self.socket},server=on,wait=off", "-gdb", "chardev:gdb", "-S"]
        self.proc = subprocess.Popen(cmd + [str(a) for a in machine_args], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, cwd=self.dir)
        deadline = time.monotonic() + 10
        while not self.listening():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError(f"QEMU did not open its gdb socket: {self.proc.stderr.read().decode()}")
            time.sleep(0.01)

    def listening(self):
        # The file appears at bind, before listen; a probe connection would make QEMU close and reopen it.
        with open("/proc/net/unix") as f:
            return any(line.split()[3] == "00010000" and line.rstrip().endswith(str(self.socket))
                       for line in list(f)[1:] if len(line.split()) >= 8)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def require_ia32():
    if shutil.which("qemu-system-i386") is None:
        raise unittest.SkipTest("qemu-system-i386 is not installed")
    missing = [str(p) for p in (CONFIG["boot_elf"], CONFIG["image"]) if not p.exists()]
    if missing:
        raise unittest.SkipTest("no ia32 build: " + ", ".join(missing))


class HostSimulator(unittest.TestCase):
    """The module as part of the native logkel-sim: gdb sees module and simulator alike."""

    @classmethod
    def setUpClass(cls):
        if not CONFIG["sim"].exists():
            raise unittest.SkipTest(f"no logkel-sim at {CONFIG['sim']}")

    def sim(self, commands, scenario):
        return gdb(commands, [CONFIG["sim"], "run", scenario])

    def test_cricsend_arguments_and_the_record_it_writes(self):
        msg_type, data = first_send(ROOT / "Simulator/Scenarios/healthy.toml")
        write = source_line("LogKelPkg/Library/CricPei/CricSend.cpp", "return QorWriteNvramDeferMessage(CRIC_BOARD_MAILBOX_OFFSET")
        out = self.sim(["break CricSend", "run", "info args",
                        f"break CricSend.cpp:{write}", "continue",
                        'printf "frame %u %s\\n", Message.MessageType[0], (char *)Message.Data',
                        "finish",
                        "set $n = sim::Machine::Current()->memory_.nvram_",
                        'printf "nvram %02x %02x %02x %02x %s\\n", $n[0x500], $n[0x501], $n[0x502], $n[0x503], '
                        '(char *)($n + 0x504)',
                        "kill"], "healthy")
        self.assertRegex(out, rf"MessageType = {msg_type}\n", out)
        self.assertRegex(out, rf"Length = {len(data)}\n", out)
        self.assertIn(f"frame {msg_type} {data}\n", out)
        self.assertIn(f"nvram {msg_type:02x} 00 {len(data) >> 8:02x} {len(data) & 0xFF:02x} {data}\n", out)

    def test_runs_that_end_in_longjmp_stop_with_the_module_on_the_stack(self):
        # A dead loop and a hang unwind the module by longjmp: the breakpoint must come before it.
        cases = [
            ("assert-deadloop", "sim::Machine::AbortRun",
             [r"in CpuDeadLoop \(\)", r"in DebugAssert \(", r"in CricSend \(MessageType=3,",
              r'what=0x[0-9a-f]+ "dead loop after assertion']),
            (ROOT / "Tests/Debugging/stuck-poll.toml", "sim::Machine::AbortHung",
             [r"in MicroSecondDelay \(", r"in CricSend \(MessageType=1,"]),
            # The host CpuBreakpoint records the trap instead of executing int3: break on it to stop there.
            ("assert-breakpoint", "CpuBreakpoint",
             [r"Breakpoint 1, CpuBreakpoint \(\)", r"in DebugAssert \(", r"in CricSend \(MessageType=3,"]),
        ]
        for scenario, stop, patterns in cases:
            with self.subTest(scenario=str(scenario)):
                out = self.sim([f"break {stop}", "run", "bt 12", "kill"], scenario)
                for pattern in patterns:
                    self.assertRegex(out, pattern, out)


class BootProgramOnQemu(unittest.TestCase):
    """The image as Boot/ runs it: relocated to 4 MiB, CricSend called once (clear=2: two reads see the GPO)."""

    @classmethod
    def setUpClass(cls):
        require_ia32()
        cls.image = pe32.parse(CONFIG["image"].read_bytes())

    def boot(self, append, symbols, commands):
        with Qemu(["-serial", "none", "-debugcon", "null", "-kernel", CONFIG["boot_elf"], "-append", append]) as q:
            return gdb(["set architecture i386", f"file {gdb_path(CONFIG['boot_elf'])}"] + symbols +
                       [f"target remote {q.socket}"] + commands + ["kill"])

    def image_symbols(self):
        # The shipped image has no symbol table; its twin has the same sections at the same addresses.
        offset = BOOT_RUN_ADDRESS - self.image.image_base
        return [f"add-symbol-file {gdb_path(CONFIG['coff_symbols'])} -o {offset:#x}"]

    def test_symbol_table_breakpoint_arguments_and_handshake_poll(self):
        poll = ["continue", "set $gpo = *(unsigned char **)($esp + 4)", "finish",
                'printf "poll %u status %#x\\n", *$gpo, $eax']
        out = self.boot("clear=2", self.image_symbols(),
                        ["break CricSend", "continue",
                         'printf "args %u %u %s\\n", *(unsigned short *)($esp + 4), *(unsigned short *)($esp + 8), '
                         '*(char **)($esp + 12)',
                         "break ScanChainReadCricGpo"] + poll * 3)
        self.assertIn(f"args 1 {len(BOOT_DATA)} {BOOT_DATA}\n", out)
        self.assertEqual(re.findall(r"^poll .*$", out, re.M),
                         ["poll 1 status 0", "poll 1 status 0", "poll 0 status 0"], out)

    def test_dwarf_symbol_file(self):
        symbols = CONFIG["symbols"]
        if not symbols.exists():
            self.skipTest(f"the build makes no DWARF symbol file ({symbols}); see docs/Debugging.md")
        twin = pe32.parse(symbols.read_bytes())
        # One offset for the whole file holds only if every section with symbols moved by the same amount
        # (.reloc may move further: the symbol file's debug directory makes its .rdata longer).
        deltas = {s.name: s.virtual_address - twin.section(s.name).virtual_address for s in self.image.sections
                  if s.name != ".reloc"}
        self.assertEqual(len(set(deltas.values())), 1, f"section shifts differ: {deltas}")
        self.assertEqual(twin.section(".text").virtual_size, self.image.section(".text").virtual_size,
                         f"{symbols} holds other code than {CONFIG['image']}")
        offset = BOOT_RUN_ADDRESS + deltas[".text"]
        loop = source_line("LogKelPkg/Library/CricPei/CricSend.cpp", "if (Handshake == 0)")
        out = self.boot("clear=2", [f"add-symbol-file {gdb_path(symbols)} -o {offset:#x}"],
                        ["break CricSend", "continue", "info args", 'printf "data %s\\n", (char *)Data',
                         f"break CricSend.cpp:{loop}"] + ["continue", 'printf "polls %u\\n", Polls'] * 3)
        self.assertRegex(out, r"MessageType = 1\n", out)
        self.assertRegex(out, rf"Length = {len(BOOT_DATA)}\n", out)
        self.assertIn(f"data {BOOT_DATA}\n", out)
        self.assertEqual(re.findall(r"^polls .*$", out, re.M), ["polls 0", "polls 1", "polls 2"], out)

    def test_dead_loop_after_an_assertion(self):
        # On q35 a timed-out send ends in the serial library's assertion and CpuDeadLoop (about 6 s).
        out = self.boot("clear=never", self.image_symbols(),
                        ["break DebugAssert", "continue",
                         'printf "assert %s %u %s\\n", *(char **)($esp + 4), *(unsigned *)($esp + 8), '
                         '*(char **)($esp + 12)',
                         "break CpuDeadLoop", "continue", "stepi 2", "set var *(unsigned *)$esp = 1",
                         "break BootTrap", "continue", "info symbol Eip"])
        self.assertRegex(out, r"assert SerialPortLib\.cpp \d+ UartBaseNum < MaxUartBaseDefs",
                         out)
        self.assertRegex(out, r"BootTrap \(Vector=3,", out)
        self.assertRegex(out, r"CpuDeadLoop \+ \d+ in section \.text", out)


class OvmfPeiCore(unittest.TestCase):
    """The image where the packaged firmware's PEI core runs it in place, from the flash an OVMF run left."""

    @classmethod
    def setUpClass(cls):
        require_ia32()
        work = CONFIG["ovmf_work"]
        cls.flash, cls.log = work / "OVMF32_CODE_LOGKEL.fd", work / "healthy" / "debug.log"
        cls.run_plan = work / "healthy" / "run.bin"  # the sends and the processor's answer, as the run gave them
        if not (cls.flash.exists() and cls.log.exists() and cls.run_plan.exists() and (work / "module.ffs").exists()):
            raise unittest.SkipTest(f"no OVMF run in {work} (Integration/Ovmf/ovmf_run.py --scenario healthy)")
        if CONFIG["image"].read_bytes() not in (work / "module.ffs").read_bytes():
            raise unittest.SkipTest(f"the OVMF run in {work} packaged another build of the image")

    def test_breakpoint_at_the_address_the_consumer_reports(self):
        image = pe32.parse(CONFIG["image"].read_bytes())
        cricsend = int(re.search(r"cricsend=(0x[0-9A-Fa-f]+)", self.log.read_text(errors="replace")).group(1), 16)
        base = cricsend - pe32.map_symbols(CONFIG["image"].with_suffix(".map"))["_CricSend"]
        msg_type, data = first_send(ROOT / "Integration/Ovmf/Scenarios/healthy.toml")
        with tempfile.TemporaryDirectory(prefix="logkel-gdb-ovmf-") as d:
            vars_fd = pathlib.Path(d) / "vars.fd"
            shutil.copy("/usr/share/OVMF/OVMF32_VARS_4M.fd", vars_fd)
            machine = ["-m", "256",
                       "-drive", f"if=pflash,format=raw,unit=0,readonly=on,file={qemu_path(self.flash)}",
                       "-drive", f"if=pflash,format=raw,unit=1,file={qemu_path(vars_fd)}",
                       "-fw_cfg", "name=opt/logkel/scenario,string=healthy",
                       "-fw_cfg", f"name=opt/logkel/run,file={qemu_path(self.run_plan)}",
                       "-chardev", "null,id=sio", "-device", "isa-debugcon,iobase=0x2f,chardev=sio,readback=2",
                       "-chardev", "null,id=cmos", "-device", "isa-debugcon,iobase=0x73,chardev=cmos,readback=0"]
            with Qemu(machine) as q:
                out = gdb(["set architecture i386",
                           f"add-symbol-file {gdb_path(CONFIG['coff_symbols'])} -o {base - image.image_base:#x}",
                           f"target remote {q.socket}", "break CricSend", "continue",
                           # The consumer's data is the run plan's bytes, with no terminator behind them.
                           'printf "args %u %u\\n", *(unsigned short *)($esp + 4), *(unsigned short *)($esp + 8)',
                           f"print *(char (*)[{len(data)}])*(char **)($esp + 12)", "kill"])
        self.assertIn(f"Breakpoint 1, {cricsend:#010x} in CricSend ()", out)
        self.assertIn(f"args {msg_type} {len(data)}\n", out)
        self.assertIn(f'= "{data}"\n', out)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--sim", default=os.environ.get("LOGKEL_SIM", ROOT / "build/host/Simulator/logkel-sim"))
    p.add_argument("--ia32-build", default=os.environ.get("LOGKEL_IA32_BUILD", ROOT / "build/ia32"))
    p.add_argument("--symbols", help="DWARF symbol file of the image (default: LogKelEventPei.debug.efi beside it)")
    p.add_argument("--ovmf-work", help="the OVMF run's work directory (default: <ia32 build>/ovmf-run)")
    p.add_argument("--only", choices=("host", "qemu"))
    args, rest = p.parse_known_args()
    ia32 = pathlib.Path(args.ia32_build).resolve()
    CONFIG.update(sim=pathlib.Path(args.sim).resolve(), boot_elf=ia32 / "Image/Boot/LogKelBoot.elf",
                  image=ia32 / "Image/LogKelEventPei.efi", coff_symbols=ia32 / "Image/LogKelEventPei.symbols.efi",
                  symbols=pathlib.Path(args.symbols) if args.symbols else ia32 / "Image/LogKelEventPei.debug.efi",
                  ovmf_work=pathlib.Path(args.ovmf_work) if args.ovmf_work else ia32 / "ovmf-run")
    if shutil.which("gdb") is None:
        print("test_gdb_recipe: skipped: gdb is not installed")
        return 0
    parts = {"host": ([HostSimulator], CONFIG["sim"]), "qemu": ([BootProgramOnQemu, OvmfPeiCore], CONFIG["boot_elf"])}
    selected = [parts[args.only]] if args.only else list(parts.values())
    if not any(program.exists() for _, program in selected):
        print("test_gdb_recipe: skipped: nothing built: " + ", ".join(str(program) for _, program in selected))
        return 0
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(c)
                               for classes, _ in selected for c in classes)
    verbosity = 2 if "-v" in rest else 1
    return 0 if unittest.TextTestRunner(verbosity=verbosity).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
