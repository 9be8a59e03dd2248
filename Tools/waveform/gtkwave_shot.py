#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""A GTKWave picture of a scenario's waveforms: runs `logkel-sim run SCENARIO --vcd`, opens the dump in
GTKWave under Xvfb with the signal set of handshake.gtkw, and grabs the window to a PNG (grab.tcl).
`gtkwave_shot.py --sim build/host/Simulator/logkel-sim --out docs/hung-handshake.png` makes docs/Simulator.md's
picture. Exit 2 on a failure; prints `gtkwave_shot: skipped: ...` and exits 0 without gtkwave or xvfb-run."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import cli  # noqa: E402


def png_size(path):
    """(width, height) of a PNG file, or None for anything else."""
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def with_licence(png):
    """The PNG with a tEXt chunk naming its licence right after the header, as every file of the tree has."""
    text = b"License\0SPDX-License-Identifier: BSD-2-Clause-Patent"
    chunk = struct.pack(">I", len(text)) + b"tEXt" + text + struct.pack(">I", zlib.crc32(b"tEXt" + text))
    end_of_header = 8 + 8 + 13 + 4  # signature, IHDR's length and type, its data, its CRC
    return png[:end_of_header] + chunk + png[end_of_header:]


def main():
    parser = cli.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sim", required=True, help="the logkel-sim program")
    parser.add_argument("--scenario", default="hung")
    parser.add_argument("--out", required=True, help="the PNG to write")
    args = parser.parse_args()
    missing = [tool for tool in ("gtkwave", "xvfb-run", "xauth") if shutil.which(tool) is None]
    if missing:
        print(f"gtkwave_shot: skipped: {', '.join(missing)} not installed (scripts/setup.sh installs them)")
        return 0
    with tempfile.TemporaryDirectory() as folder:
        vcd = os.path.join(folder, args.scenario + ".vcd")
        run = subprocess.run([args.sim, "run", args.scenario, "--vcd", vcd], capture_output=True, text=True,
                             timeout=120)
        if run.returncode != 0:
            print(f"gtkwave_shot: logkel-sim exit {run.returncode}: {run.stderr.strip()}", file=sys.stderr)
            return 2
        png = os.path.join(folder, "grab.png")
        env = dict(os.environ, LOGKEL_GRAB_PNG=png)
        # GTKWave loses a script or save file whose path has blanks (it waits on a dialog): copies beside the dump.
        for name in ("grab.tcl", "handshake.gtkw"):
            shutil.copy(os.path.join(HERE, name), folder)
        shot = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", "gtkwave", "-S", "grab.tcl",
                               os.path.basename(vcd), "handshake.gtkw"],
                              capture_output=True, text=True, timeout=120, env=env, cwd=folder)
        size = png_size(png) if os.path.exists(png) else None
        if shot.returncode != 0 or size is None:
            print(f"gtkwave_shot: no picture (gtkwave exit {shot.returncode}): {shot.stderr.strip()[-500:]}",
                  file=sys.stderr)
            return 2
        with open(png, "rb") as f:
            picture = with_licence(f.read())
        with open(args.out, "wb") as f:
            f.write(picture)
    print(f"gtkwave_shot: {args.out}: {size[0]} x {size[1]}")
    return 0


if __name__ == "__main__":
    cli.run(main, "gtkwave_shot")
