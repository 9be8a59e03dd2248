# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Runs the boot program on QEMU's q35 (software emulation; or another machine, e.g. pc) with a QMP socket,
and reads back what the platform saw: the boot log, the serial port, guest memory and the CPU's registers."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qmp"))
from qmp import Qmp, QmpError  # noqa: E402


class QemuError(RuntimeError):
    pass


class Qemu:
    def __init__(self, kernel, append="", timeout=120.0, machine="q35", extra=()):
        self.dir = tempfile.mkdtemp(prefix="logkel-qemu-")
        self.log_path = os.path.join(self.dir, "boot.log")
        self.serial_path = os.path.join(self.dir, "serial.txt")
        self.qmp_path = os.path.join(self.dir, "qmp.sock")
        self.deadline = time.monotonic() + timeout
        cmd = ["qemu-system-i386", "-M", machine, "-accel", "tcg", "-display", "none", "-no-reboot",
               "-serial", f"file:{self.serial_path}", "-debugcon", f"file:{self.log_path}",
               "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
               "-qmp", f"unix:{self.qmp_path},server=on,wait=off", "-monitor", "none",
               "-kernel", kernel, "-append", append, *extra]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.sock = None
        self._connect()

    def _connect(self):
        try:
            self.sock = Qmp(self.qmp_path, self.deadline, alive=lambda: self.proc.poll() is None)
        except QmpError as e:
            if self.proc.poll() is not None:
                raise QemuError(f"QEMU exited early: {self.proc.stderr.read().decode(errors='replace')}")
            self.kill()
            raise QemuError(str(e))

    def _check_time(self, what):
        if time.monotonic() > self.deadline:
            self.kill()
            raise QemuError(f"timed out waiting for {what}")

    def qmp(self, command, **arguments):
        try:
            return self.sock.command(command, **arguments)
        except QmpError as e:
            raise QemuError(str(e))

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def serial(self):
        with open(self.serial_path, "rb") as f:
            return f.read()

    def wait_for(self, pattern, timeout=None):
        """Waits until the boot log matches pattern; returns the match."""
        limit = time.monotonic() + timeout if timeout else self.deadline
        rx = re.compile(pattern, re.M)
        while True:
            m = rx.search(self.log())
            if m:
                return m
            if self.proc.poll() is not None:
                m = rx.search(self.log())
                if m:
                    return m
                raise QemuError(f"QEMU exited ({self.proc.returncode}) before /{pattern}/:\n{self.log()[-3000:]}")
            if time.monotonic() > min(limit, self.deadline):
                raise QemuError(f"no /{pattern}/ in time:\n{self.log()[-3000:]}")
            time.sleep(0.02)

    def wait_exit(self):
        """isa-debug-exit status: (code << 1) | 1."""
        try:
            return self.proc.wait(timeout=max(0.1, self.deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.kill()
            raise QemuError("QEMU did not exit in time")

    def memory(self, address, size):
        path = os.path.join(self.dir, f"mem-{address:x}.bin")
        self.qmp("pmemsave", val=address, size=size, filename=path)
        with open(path, "rb") as f:
            return f.read()

    def registers(self):
        text = self.qmp("human-monitor-command", **{"command-line": "info registers"})
        return {k: int(v, 16) for k, v in re.findall(r"\b(E[A-Z]{2})=([0-9a-f]{8})", text)}

    def screendump(self, path):
        self.qmp("screendump", filename=path, format="png")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def close(self):
        if self.sock:
            try:
                self.qmp("quit")
            except (OSError, QemuError, ValueError):
                pass
            self.sock.close()
            self.sock = None
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.kill()
        self.proc.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
