#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Runs every built-in scenario with the module linked into logkel-sim and with each built image on the
emulated CPU, and compares what the platform saw: the JSON report (status codes and their data, debug log,
assertions, NVRAM's CRIC region and mailbox, screen and cursor, serial bytes, what the processor received,
sends' statuses, polls and platform times, access counts) and the trace (every port and MMIO access, PEI
service and PPI call, in order and in platform time). The only differences allowed are the ones that cannot
be otherwise: a pointer argument of a debug record points into the module, which is the program in one run
and the image in the other; and the NVRAM window sits where each process mapped its store. The scenarios
that end within STEP_SHORT_NS of platform time are also compared with `--clock step` on both sides (every
primitive stepped, which on the emulated CPU is slow).

    compare_images.py LOGKEL_SIM IMAGE [IMAGE ...]

Exit 0 when all agree, 1 with the differences, 77 (skipped) when no image exists."""
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

NATIVE_MODULE = (0x08000000, 0x10000000)  # a non-PIE program's own code and constants
BAR_READ = re.compile(r"out 0x0CF8/4 <- 0x80010224 .*\n.*in  0x0CFC/4 -> 0x([0-9A-F]{8})")
HEX = re.compile(r"0x([0-9A-F]{8})")
SIZE_NVRAM = 0xC0000
STEP_SHORT_NS = 20_000_000


def run(sim, args):
    p = subprocess.run([sim, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def scenarios(sim):
    return [s["name"] for s in json.loads(run(sim, ["list", "--json"])[1])]


def normalize_trace(text):
    """The NVRAM window's addresses as offsets from its base, which differs from process to process."""
    m = BAR_READ.search(text)
    if not m:
        return text.splitlines()
    base = int(m.group(1), 16)

    def rewrite(h):
        v = int(h.group(1), 16)
        return f"NV+0x{v - base:05X}" if base <= v < base + SIZE_NVRAM else h.group(0)

    return HEX.sub(rewrite, text).splitlines()


def words(hexbytes):
    b = bytes.fromhex(hexbytes.replace(" ", ""))
    return b, [int.from_bytes(b[i:i + 4], "little") for i in range(0, len(b) - 3, 4)]


def pointer_pair(a, b, image):
    lo, hi = image["base"], image["base"] + image["size"]
    return NATIVE_MODULE[0] <= a < NATIVE_MODULE[1] and lo <= b < hi


def diff_events(native, bin_, image, where):
    out = []
    if len(native) != len(bin_):
        return [f"{where}: {len(native)} status codes natively, {len(bin_)} on the image"]
    for i, (n, b) in enumerate(zip(native, bin_)):
        for k in sorted(set(n) | set(b)):
            if k == "data":
                nb, nw = words(n.get(k, ""))
                bb, bw = words(b.get(k, ""))
                if len(nb) != len(bb):
                    out.append(f"{where}.events[{i}].data: {len(nb)} bytes against {len(bb)}")
                    continue
                for j, (x, y) in enumerate(zip(nw, bw)):
                    if x != y and not pointer_pair(x, y, image):
                        out.append(f"{where}.events[{i}].data word {j}: 0x{x:08X} natively, 0x{y:08X} on the image")
                if nb[len(nw) * 4:] != bb[len(bw) * 4:]:
                    out.append(f"{where}.events[{i}].data tail differs")
            elif n.get(k) != b.get(k):
                out.append(f"{where}.events[{i}].{k}: {n.get(k)!r} != {b.get(k)!r}")
    return out


def diff_json(n, b, image, where):
    out = []
    for k in sorted(set(n) | set(b)):
        if k == "image":
            continue
        if k == "events":
            out += diff_events(n.get(k, []), b.get(k, []), image, where)
        elif n.get(k) != b.get(k):
            out.append(f"{where}.{k}: {str(n.get(k))[:160]!r} != {str(b.get(k))[:160]!r}")
    return out


def compare_trace(sim, image, name, tmp, clock=()):
    paths = [os.path.join(tmp, f"{name}.{tag}{len(clock)}.trace") for tag in ("native", "image")]
    run(sim, ["run", name, *clock, "--trace", paths[0]])
    run(sim, ["run", name, *clock, "--trace", paths[1], "--image", image])
    texts = []
    for p in paths:
        with open(p) as f:
            texts.append(normalize_trace(f.read()))
        os.unlink(p)
    for i, (x, y) in enumerate(zip(*texts)):
        if x != y:
            return [f"{name}: trace line {i + 1}:\n    native: {x}\n    image:  {y}"]
    if len(texts[0]) != len(texts[1]):
        return [f"{name}: trace has {len(texts[0])} lines natively, {len(texts[1])} on the image"]
    return []


def compare_step(sim, image, name, tmp):
    clock = ["--clock", "step"]
    status_n, out_n, _ = run(sim, ["run", name, *clock, "--json"])
    status_b, out_b, err_b = run(sim, ["run", name, *clock, "--json", "--image", image])
    where = f"{name} (--clock step)"
    if status_b != status_n or not out_b.strip():
        return [f"{where}: exit status {status_n} natively, {status_b} on the image {err_b.strip()}"]
    b = json.loads(out_b)
    return diff_json(json.loads(out_n), b, b["image"], where) + compare_trace(sim, image, name, tmp, clock)


def compare(sim, image, tmp):
    problems = []
    status_n, out_n, _ = run(sim, ["run", "--all", "--json"])
    status_b, out_b, err_b = run(sim, ["run", "--all", "--json", "--image", image])
    if status_b != status_n:
        problems.append(f"exit status {status_n} natively, {status_b} on the image {err_b.strip()}")
    if not out_b.strip():
        return problems + [f"no report on the image: {err_b.strip()}"]
    native, binary = json.loads(out_n), json.loads(out_b)
    for n, b in zip(native, binary):
        problems += diff_json(n, b, b["image"], n["scenario"])
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        for found in pool.map(lambda s: compare_trace(sim, image, s, tmp), scenarios(sim)):
            problems += found
        short = [n["scenario"].removesuffix(".toml") for n in native if n["platform_time_ns"] < STEP_SHORT_NS]
        for found in pool.map(lambda s: compare_step(sim, image, s, tmp), short):
            problems += found
    return problems


def main(argv):
    sim, images = argv[1], [i for i in argv[2:] if os.path.isfile(i)]
    if not images:
        print("compare_images: skipped: no image built")
        return 77
    failed = False
    for image in images:
        # A folder of this run's own: runs of other builds may compare at the same time.
        with tempfile.TemporaryDirectory(prefix="logkel-compare-") as tmp:
            problems = compare(sim, image, tmp)
        print(f"{image}: {'the same as the linked module' if not problems else f'{len(problems)} differences'}")
        for p in problems[:40]:
            print("  " + p)
        failed |= bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
