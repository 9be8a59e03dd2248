# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The firmware image on QEMU's q35: dispatched through its entry point by our boot program, then sends
through its PPI, with the platform state read back through QEMU.

On q35 the NVRAM device (1:0.2), the Super I/O and the CMOS bank at 0x72/0x73 are absent and read as all
ones, so every configuration byte the module reads is 0xFF: the debug level selector selects no message,
the serial selector is invalid, and the assertion action is the dead loop. These tests check exactly that,
but for one that gives QEMU the Super I/O and CMOS answers of a platform and reads the boot program's report.

The boot program (LOGKEL_BOOT_ELF) carries either image: the CMake one, whose functions the lld-link map
names (LOGKEL_IMAGE_MAP), or the EDK II one, named by the ELF GenFw made it from (LOGKEL_IMAGE_ELF, with
the image itself in LOGKEL_IMAGE_EFI).
"""
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "Tools", "image"))
import qemu  # noqa: E402
import symbols as image_symbols  # noqa: E402

BOOT_ELF = os.environ.get("LOGKEL_BOOT_ELF", "")
IMAGE_MAP = os.environ.get("LOGKEL_IMAGE_MAP", "")
IMAGE_ELF = os.environ.get("LOGKEL_IMAGE_ELF", "")
IMAGE_EFI = os.environ.get("LOGKEL_IMAGE_EFI", "") or (os.path.splitext(IMAGE_MAP)[0] + ".efi" if IMAGE_MAP else "")
SYMBOLS = image_symbols.for_image()
EDK2 = bool(IMAGE_ELF)
RUN_ADDRESS = 0x00400000
CURSOR_CELL = 0xBFFD2
VGA_TEXT = 0xB8000

NOTICE_ROWS = {  # the Kerrin text at the start cell (row 5, column 0); a line feed keeps the column
    5: "300-IMPORTANT: Unable to log an entry to the Keldane (KEL).",
    6: " " * 59 + "Action:  Remove",
    7: "power.  If issue persists, update Kerrin FW. If issue still",
    8: " " * 59 + "persists, call Ostrel",
    9: "service.",
}
DATA = b"QEMU q35 KEL entry"


def log_int(log, pattern):
    m = re.search(pattern, log, re.M)
    if not m:
        raise AssertionError(f"no /{pattern}/ in the boot log:\n{log[-2000:]}")
    return int(m.group(1), 0)


def status_lines(log):
    return [line for line in log.splitlines() if line.startswith("status ")]


def cric_region_expected(status, message_type, data):
    record = bytes([message_type, 0, len(data) >> 8, len(data) & 0xFF]) + data
    return bytes(status) + record + bytes(0x302 - 2 - len(record))


def nvram_cric_region(q):
    base = log_int(q.log(), r"^nvram base (0x[0-9a-f]+)")
    return q.memory(base + 0x4FE, 0x302)


def stack_used(q):
    m = re.findall(r"^stack paint (0x[0-9a-f]+) (0x[0-9a-f]+)$", q.log(), re.M)
    low, top = (int(x, 16) for x in m[-1])
    painted = q.memory(low, top - low)
    return len(painted.lstrip(b"\xa5"))  # the deepest byte written and everything above it


def static_timeout_stack():
    """The image report's static figure for the timed-out send's deepest chain, or None."""
    report = os.path.join(os.path.dirname(__file__), "..", "..", "Tools", "image", "report.py")
    if EDK2:
        where = ["--elf", IMAGE_ELF] + (["--map", os.environ["LOGKEL_IMAGE_ELF_MAP"]]
                                        if os.environ.get("LOGKEL_IMAGE_ELF_MAP") else [])
    else:
        where = ["--map", IMAGE_MAP, "--objects", os.path.dirname(os.path.dirname(IMAGE_MAP))]
    out = subprocess.run([sys.executable, report, "--image", IMAGE_EFI, *where],
                         capture_output=True, text=True, timeout=120).stdout
    m = re.search(r"^stack: timeout path from CricSend[^:]*: (\d+) bytes", out, re.M)
    return int(m.group(1)) if m else None


def text_rows(vga):
    return [vga[r * 160:(r + 1) * 160:2].decode("latin-1").rstrip() for r in range(25)]


@unittest.skipUnless(os.path.exists(BOOT_ELF) and SYMBOLS is not None, "boot program not built")
class QemuBootTest(unittest.TestCase):
    def test_entry_healthy_send_and_delay(self):
        # The delay is timed through a direct call, which needs a copy that keeps the C convention: under
        # LTO, EDK II's image inlines MicroSecondDelay into CricSend and keeps none.
        delay_rva = SYMBOLS.callable("MicroSecondDelay")
        with qemu.Qemu(BOOT_ELF, f"clear=2 delay={delay_rva:#x}" if delay_rva else "clear=2", timeout=60) as q:
            code = q.wait_exit()
            log = q.log()
            serial = q.serial()
        self.assertEqual(code, (0 << 1) | 1, log[-2000:])

        # The entry clears the region left flagged by the previous boot and installs one PPI descriptor,
        # the module's constant data, whose one member is CricSend.
        self.assertEqual(log_int(log, r"^entry status (0x[0-9a-f]+)"), 0)
        self.assertRegex(log, r"nvram write 0x4fe size 1 count 770\n")
        self.assertRegex(log, r"cric status 00 00 record 00 00 00 00 nonzero 0\nlocate")
        installed = re.search(r"^ppi installed flags (0x\w+) descriptor (0x\w+) interface (0x\w+) guid "
                              r"892e8a0f-4170-6550-d3c1-9bb0977e39c2$", log, re.M)
        self.assertIsNotNone(installed, log)
        self.assertEqual(int(installed.group(1), 16), 0x80000010)
        for address in installed.group(2, 3):
            self.assertTrue(RUN_ADDRESS <= int(address, 16) < RUN_ADDRESS + 0x10000, "descriptor in the image")
        self.assertEqual(log_int(log, r"cricsend-rva (0x[0-9a-f]+)"), SYMBOLS.address("CricSend"))

        # Healthy send: the management processor clears the GPO at the third poll.
        self.assertEqual(log_int(log, r"^send 0 status (0x[0-9a-f]+)"), 0)
        self.assertEqual(log_int(log, r"gpo-reads (\d+)"), 3)
        self.assertRegex(log, r"gpo write 1\n")
        self.assertRegex(log, r"send 0 status .*\ncric status 00 00 record 01 00 00 12 nonzero 20\n")

        # Selector 0xFF selects no message, and nothing failed: no status code at all, nothing on serial.
        self.assertEqual(status_lines(log), [])
        self.assertEqual(serial, b"")

        delays = [int(us) for us in re.findall(r"^delay request 1000 ticks \d+ us (\d+)$", log, re.M)]
        if delay_rva:
            self.assertEqual(len(delays), 5)
            median = sorted(delays)[2]
            print(f"\nMicroSecondDelay (1000) on q35, PM timer: {delays} us, median {median} us", file=sys.stderr)
            # The rate is measured over 1 ms before each wait, so the wait is never shorter than asked.
            self.assertGreaterEqual(min(delays[1:]), 1000)
            self.assertLess(median, 20000, "calibration against the PM timer is off by an order of magnitude")
        else:
            print("\nMicroSecondDelay: no callable copy in this image (inlined); its waits are timed by the "
                  "timed-out send", file=sys.stderr)
        entry_stack = log_int(log, r"^entry status .* stack (\d+)")
        send_stack = log_int(log, r"^send 0 status .* stack (\d+)")
        print(f"stack on q35: entry {entry_stack} bytes, healthy CricSend {send_stack} bytes", file=sys.stderr)

    def test_healthy_send_returns_on_pc_where_the_pm_timer_does_not_count(self):
        # QEMU's pc has no LPC function at 0:1F.0: the delay's timer port reads all ones and never counts,
        # so each wait ends after its bounded reads instead of measuring the TSC.
        with qemu.Qemu(BOOT_ELF, "clear=2", timeout=60, machine="pc") as q:
            code = q.wait_exit()
            log = q.log()
        self.assertEqual(code, (0 << 1) | 1, log[-2000:])
        self.assertEqual(log_int(log, r"^entry status (0x[0-9a-f]+)"), 0)
        self.assertEqual(log_int(log, r"^send 0 status (0x[0-9a-f]+)"), 0)
        self.assertEqual(log_int(log, r"gpo-reads (\d+)"), 3)

    def test_report_of_a_timed_out_send_on_a_platform_with_its_settings(self):
        # The Super I/O and CMOS data ports answer as a platform's would (settings byte 1: COM1; assertions
        # continue), so the send completes, and the instruction-counted clock makes the run quick.
        devices = ["-chardev", "null,id=sio", "-device", "isa-debugcon,iobase=0x2f,chardev=sio,readback=1",
                   "-chardev", "null,id=cmos", "-device", "isa-debugcon,iobase=0x73,chardev=cmos,readback=0",
                   "-icount", "shift=5,sleep=off"]
        with qemu.Qemu(BOOT_ELF, "clear=never generic=0 report", timeout=120, extra=devices) as q:
            code = q.wait_exit()
            log = q.log()
            serial = q.serial()
        self.assertEqual(code, (0 << 1) | 1, log[-2000:])
        # 3000 polls of 2 ms, then the notice: the simulator's 6.084 s, to the TSC's calibration.
        self.assertAlmostEqual(log_int(log, r"^report sends-us (\d+)$") / 6.084e6, 1.0, delta=0.02)
        rows = {int(row): text for row, text in re.findall(r'^report screen (\d+) "(.*)"$', log, re.M)}
        self.assertEqual(rows, NOTICE_ROWS)
        self.assertIn(b"300-IMPORTANT: Unable to log an entry to the Keldane (KEL).", serial)

    def test_timed_out_send_shows_notice_then_halts_in_the_assertion(self):
        with qemu.Qemu(BOOT_ELF, "clear=never generic=0", timeout=120) as q:
            started = time.monotonic()
            q.wait_for(r"^status assert .*$")
            waited = time.monotonic() - started
            # The dead loop never returns: no completion and no exit, and the CPU sits in CpuDeadLoop.
            time.sleep(1.0)
            log = q.log()
            self.assertIsNone(q.proc.poll(), "QEMU left instead of halting in the dead loop")
            self.assertNotIn("send 0 status", log)
            eips = set()
            for _ in range(3):
                eips.add(q.registers()["EIP"])
                time.sleep(0.05)
            for eip in eips:
                names = SYMBOLS.function_names_at(eip - RUN_ADDRESS)
                self.assertIn("CpuDeadLoop", names, f"EIP {eip:#x} is in {names}, not in CpuDeadLoop")

            vga = q.memory(VGA_TEXT, 4000)
            cursor = int.from_bytes(q.memory(CURSOR_CELL, 2), "little")
            region = nvram_cric_region(q)
            stack = stack_used(q)
            serial = q.serial()

        # 3000 polls, each a 1000 us delay that first calibrates for 1 ms: about 6 s of platform time.
        top = int(re.findall(r"^stack paint 0x[0-9a-f]+ (0x[0-9a-f]+)$", log, re.M)[-1], 16)
        at_listener = top - log_int(log, r"^listener esp (0x[0-9a-f]+)")
        print(f"\ntimed-out send until the assertion: {waited:.1f} s; stack: {at_listener} bytes of the module's "
              f"when its assertion record reaches the listener, {stack} bytes deepest with the listener's own",
              file=sys.stderr)
        self.assertGreater(waited, 3.0)
        # The painted stack against the static figure: the frames the report adds up along this path
        # must cover what the module really used to get its assertion record to the listener.
        static = static_timeout_stack()
        print(f"static figure of the image report for the timed-out send: {static} bytes", file=sys.stderr)
        self.assertIsNotNone(static, "the image report has no timeout path figure")
        self.assertLessEqual(at_listener, static)

        # The failure flag, then the notice flag, over the mailbox record of the send.
        self.assertEqual(region, cric_region_expected([0x02, 0x02], 1, DATA))
        self.assertRegex(log, r"gpo write 1\n(nvram write 0x4fe size 2 count 1\n)nvram read 0x4fe size 2\n"
                              r"nvram write 0x4fe size 2 count 1\npcd getbool token 0x12000034 known 1 value 0\n")

        # The notice lands in the real VGA text memory, light grey on black, word-wrapped from row 5.
        rows = text_rows(vga)
        for r in range(25):
            self.assertEqual(rows[r], NOTICE_ROWS.get(r, ""), f"row {r}")
        for r, text in NOTICE_ROWS.items():
            attrs = vga[r * 160 + 1:(r + 1) * 160:2]
            self.assertEqual(set(attrs[:len(text)]), {0x07}, f"row {r} attributes")
        self.assertEqual(cursor, 10 * 80 + 8)  # the last line feed keeps the column

        # The serial echo reads the selector as 0xFF: the assertion is reported, nothing is sent, and the
        # CMOS action byte (0xFF) stops the CPU. It is the only status code of the boot.
        asserts = status_lines(log)
        self.assertEqual(len(asserts), 1, asserts)
        self.assertRegex(asserts[0], r'^status assert type 0x90000002 size \d+ line \d+ '
                                     r'file "SerialPortLib\.cpp" '
                                     r'expression "UartBaseNum < MaxUartBaseDefs"$')
        self.assertEqual(serial, b"")


if __name__ == "__main__":
    unittest.main(verbosity=2)
