# SPDX-License-Identifier: BSD-2-Clause-Patent
"""A QMP client for the QEMU runs (the boot program's, Tools/image/qemu.py; the OVMF scenarios',
Integration/Ovmf/ovmf_run.py): it connects to QEMU's monitor socket once QEMU has made it, negotiates
capabilities, and runs commands, giving each one's result or raising QmpError with QEMU's error."""
import json
import socket
import time


class QmpError(RuntimeError):
    pass


class Qmp:
    def __init__(self, path, deadline, alive=lambda: True):
        """Waits for the socket at path until deadline (time.monotonic()) or until alive() says QEMU has
        gone, whichever comes first."""
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        while True:
            try:
                self.sock.connect(str(path))
                break
            except (FileNotFoundError, ConnectionRefusedError):
                if not alive():
                    self.sock.close()
                    raise QmpError("QEMU exited before its QMP socket was ready")
                if time.monotonic() > deadline:
                    self.sock.close()
                    raise QmpError("timed out waiting for the QMP socket")
                time.sleep(0.01)
        self.reader = self.sock.makefile("r")
        json.loads(self.reader.readline())  # the greeting
        self.command("qmp_capabilities")

    def command(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.sock.sendall((json.dumps(message) + "\n").encode())
        while True:
            line = self.reader.readline()
            if not line:
                raise QmpError(f"{name}: QEMU closed the QMP socket")
            reply = json.loads(line)
            if "return" in reply:  # anything else is an asynchronous event
                return reply["return"]
            if "error" in reply:
                raise QmpError(f"{name}: {reply['error']}")

    def close(self):
        self.reader.close()
        self.sock.close()
