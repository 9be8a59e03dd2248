#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Runs the module under the PEI core of an OVMF firmware (its PEI phase IA32) on QEMU and checks each scenario.

--firmware debian (the default): the module, a companion platform PEIM and a consumer PEIM are packaged as
FFS files and inserted into the packaged firmware's PEI volume (all three in the apriori list, behind the
status code router). --firmware edk2: the OVMF that Edk2/build.sh built from source with the three PEIMs in
it (--edk2-fd), where EDK II's own serial status code handler prints the module's records on COM1.

Then every scenario in Scenarios/ (or each --scenario: a name there or a scenario file anywhere) boots once,
its sends and the processor's answer handed to the consumer and the companion in fw_cfg opt/logkel/run; keys
the run cannot honour refuse the scenario in one line (exit 2) before anything boots. The consumer's log on the debug port, the exit status, the
serial ports and video memory are checked against the scenario's [expect] block and, when the simulator is
built, against what the simulator reports for the same scenario file; in the EDK II-built firmware COM1,
as EDK II's handler printed it, must also match the simulator's decoded debug log line by line.
"""
import argparse
import difflib
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

sys.dont_write_bytecode = True  # keep the source tree clean of caches
HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "Tools" / "ffs"))
sys.path.insert(0, str(ROOT / "Tools" / "qmp"))
sys.path.insert(0, str(ROOT / "Tools" / "image"))
sys.path.insert(0, str(ROOT / "Tools" / "common"))
import basetools  # noqa: E402
import cli  # noqa: E402
import ffslib  # noqa: E402
import fvinsert  # noqa: E402
import package_guids  # noqa: E402
import pe32  # noqa: E402
import plan_check  # noqa: E402
from qmp import Qmp  # noqa: E402

CODE_FD = "/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd"
VARS_FD = "/usr/share/OVMF/OVMF32_VARS_4M.fd"

MODULE_GUID = package_guids.MODULE_FILE_GUID
PLATFORM_GUID = package_guids.PLATFORM_PEIM_FILE_GUID
CONSUMER_GUID = package_guids.CONSUMER_PEIM_FILE_GUID
NVRAM_PPI = package_guids.NVRAM_ACCESS_PPI_GUID
LOG_KEL_PPI = package_guids.LOG_KEL_PPI_GUID
PEI_PCD_PPI = "01F34D25-4DE2-23AD-3FF3-36353FF323F1"
STATUS_CODE_ROUTER = "A3610442-E69F-4DF3-82CA-2360C4031A23"  # the firmware's ReportStatusCodeRouterPei
PLATFORM_ERROR_EVENT = package_guids.PLATFORM_ERROR_EVENT_GUID  # the caller of the module's error events
DEBUG_DATA_GUID = bytes.fromhex("46924E9A53D5D51187E200062945C3B9")  # gEfiStatusCodeDataTypeDebugGuid, as stored
# The EDK II-built firmware boots on the 64-bit QEMU (its DXE phase is X64); the packaged one on the 32-bit.
QEMU = {"debian": "qemu-system-i386", "edk2": "qemu-system-x86_64"}

EXIT_PASS = 0x10

# What the companion and the consumer learn of a scenario: fw_cfg opt/logkel/run (Common/OvmfRun.h).
RUN_MAGIC = b"LKR1"
RUN_HEADER = struct.Struct("<4sBBBBIII2sH")
RUN_SEND = struct.Struct("<HHBBHI")
ACK_AFTER_READS, ACK_NEVER = 0, 1
MAX_SEND_DATA = 1024  # the consumer's buffer (kMaxSendData)
POLL_US = 1000  # the module waits this long before each poll of the handshake
# The platform the OVMF run gives the module, in the plan's terms: what PLATFORM_DEVICES and the companion
# make it (debug level 2, the second UART, assertions that continue, the cursor the firmware leaves, every
# PPI), and for settings it has no counterpart of (a whole-machine print mask, the UARTs' speed, the NVRAM
# window, the hang limit) the values under which the simulator's platform behaves as this one.
OVMF_PLATFORM = {"debug_level": 2, "uart": 2, "assert_action": 0, "cursor": 0, "nvram_ppi": True,
                 "scan_chain_ppi": True, "pcd_ppi": True, "custom_debug_mask": 0, "debug_print_mask": 0xFFFFFFFF,
                 "uart_baud": 115200, "nvram_window": "mmio", "hang_limit_s": 120}
MP_KEYS = {"ack", "ack_after_us", "ack_after_reads", "fail_read_at", "fail_read_status"}  # the companion's
CHECKED_EXPECT = {"entry_status", "send_status", "cric_status", "screen_contains", "screen_absent",
                  "serial_contains", "debug_contains", "debug_absent", "assertion_contains", "assertion_count",
                  "mp_received_count", "outcome"}


class ScenarioError(Exception):
    """A scenario or an argument the OVMF run cannot take; its text is the one line to show (exit 2)."""


def resolve_scenario(arg):
    """(name, file) for --scenario: a scenario file, or the name of one in Scenarios/."""
    path = pathlib.Path(arg)
    if path.is_file():
        return path.stem, path.resolve()
    builtin = HERE / "Scenarios" / (arg + ".toml")
    if builtin.is_file():
        return arg, builtin
    names = ", ".join(sorted(f.stem for f in (HERE / "Scenarios").glob("*.toml")))
    raise ScenarioError("ovmf: no scenario %r: neither a file nor one of Scenarios/ (%s)" % (arg, names))


def load_plan(sim, scenario_file):
    """The scenario as the simulator reads it (`logkel-sim plan --json`): the one reader of the format, its
    defaults, the send-buffer rule and the status names."""
    if not pathlib.Path(sim).is_file():
        raise ScenarioError("ovmf: no simulator %s to read the scenario (build the host preset, or --simulator)" % sim)
    p = subprocess.run([str(sim), "plan", str(scenario_file), "--json"], capture_output=True, text=True,
                       errors="replace", timeout=60)
    if p.returncode != 0:
        lines = p.stderr.strip().splitlines() or ["exit status %d" % p.returncode]
        raise ScenarioError("ovmf: %s" % lines[0].removeprefix("logkel-sim: "))
    # The plan is read as the simulator wrote it, but checked like any input before a field is used.
    try:
        return plan_check.checked(json.loads(p.stdout))
    except json.JSONDecodeError as e:
        raise ScenarioError("ovmf: %s: logkel-sim's plan is not JSON (%s)" % (scenario_file, e))
    except (ValueError, RecursionError) as e:
        raise ScenarioError("ovmf: %s: logkel-sim's plan cannot be used: %s" % (scenario_file, cli.describe(e)))


def status_names(plan):
    """Names by value, from the simulator's table that the plan carries."""
    return {s["value"]: s["name"] for s in plan["statuses"]}


def status_name(plan, value):
    return status_names(plan).get(value, "0x%08X" % value)


def send_buffer(send):
    return bytes.fromhex(send["buffer"])


def platform_unhonoured(plan):
    out = []
    for key, value in plan["platform"].items():
        if key not in OVMF_PLATFORM and key != "generic_bmc_notice":
            out.append("platform.%s (a setting the OVMF run does not know)" % key)
        elif key in OVMF_PLATFORM and value != OVMF_PLATFORM[key]:
            out.append("platform.%s = %r (the OVMF platform has %r)" % (key, value, OVMF_PLATFORM[key]))
    mp = plan["mp"]
    out += ["mp.%s (a setting the OVMF run does not know)" % k for k in mp if k not in MP_KEYS]
    if mp["ack"] == "after_us" and mp["ack_after_us"] >= POLL_US:
        out.append("mp.ack_after_us = %d (the companion has no clock of the simulator's platform time: below %d, "
                   "cleared by the first poll, or ack = \"after_reads\")" % (mp["ack_after_us"], POLL_US))
    out += ["fault"] * bool(plan["faults"]) + ["nvram"] * bool(plan["nvram"]) + ["screen"] * bool(plan["screen"]["rows"])
    for i, send in enumerate(plan["sends"], 1):
        if send["mp_ack"] is not None:
            out.append("send %d: mp_ack" % i)
        if len(send_buffer(send)) > MAX_SEND_DATA:
            out.append("send %d: more than %d bytes" % (i, MAX_SEND_DATA))
    return out


def expect_unhonoured(plan):
    expect = plan["expect"]
    out = ["expect." + k for k in expect if k not in CHECKED_EXPECT]
    entry = expect.get("entry_status")
    if entry and entry["value"] != 0:
        out.append("expect.entry_status = %r (the consumer runs only behind an installed log PPI)" % entry["name"])
    if not expect.get("outcome", "completed").startswith("completed"):
        out.append("expect.outcome = %r (a run ends through the consumer)" % expect["outcome"])
    for i, status in enumerate(expect.get("send_status", []), 1):
        if status["value"] is None:
            out.append("expect.send_status %d = %r (a run ends through the consumer)" % (i, status["name"]))
    return out


def unhonoured_keys(plan):
    """What of the plan the OVMF run cannot honour, in words."""
    return platform_unhonoured(plan) + expect_unhonoured(plan)


def processor_answer(plan):
    """(ack mode, reads that still see the line up) of the companion's processor model."""
    mp = plan["mp"]
    if mp["ack"] == "never":
        return ACK_NEVER, 0
    if mp["ack"] == "after_reads":
        return ACK_AFTER_READS, mp["ack_after_reads"]
    # after_us below the module's 1 ms delay before its first poll: that poll sees the line down.
    return ACK_AFTER_READS, 0


def encode_run(name, plan):
    """The bytes of fw_cfg opt/logkel/run for a scenario's plan; ScenarioError when the run cannot honour it."""
    unhonoured = unhonoured_keys(plan)
    if unhonoured:
        raise ScenarioError("ovmf: scenario %s: the OVMF run cannot honour %s" % (name, "; ".join(unhonoured)))
    mode, after = processor_answer(plan)
    expect = plan["expect"]
    cric = bytes.fromhex(expect.get("cric_status", "00 00"))
    sends = plan["sends"]
    statuses = expect.get("send_status")
    out = [RUN_HEADER.pack(RUN_MAGIC, mode, plan["platform"]["generic_bmc_notice"], "cric_status" in expect, 0,
                           after, plan["mp"]["fail_read_at"], plan["mp"]["fail_read_status"]["value"], cric,
                           len(sends))]
    for i, send in enumerate(sends):
        buffer = send_buffer(send)
        expected = statuses[i]["value"] if statuses is not None else 0
        out.append(RUN_SEND.pack(send["type"], send["length"], send["null_data"], statuses is not None, len(buffer),
                                 expected) + buffer)
    return b"".join(out)

# Every NVRAM configuration byte reads 2 through the Super I/O data port (debug level 2, the second UART);
# the CMOS data port reads 0 (assertions continue). QEMU has no device at either port by itself.
PLATFORM_DEVICES = [
    "-chardev", "null,id=sio", "-device", "isa-debugcon,iobase=0x2f,chardev=sio,readback=2",
    "-chardev", "null,id=cmos", "-device", "isa-debugcon,iobase=0x73,chardev=cmos,readback=0",
]


def build_flash(ia32_build, work, module_efi=None):
    """The packaged firmware with the three PEIMs, packaged by EDK II's BaseTools, inserted into its PEI
    volume; returns its path, where each file went and the apriori list. The module is the ia32 build's image unless module_efi names another (the one EDK II's
    build makes from the same sources)."""
    images = [
        (ia32_build / "Integration/Ovmf/LogKelOvmfPlatformPei.efi", PLATFORM_GUID, [PEI_PCD_PPI], "LogKelOvmfPlatformPei"),
        (module_efi or ia32_build / "Image/LogKelEventPei.efi", MODULE_GUID, [NVRAM_PPI], "LogKelEventPei"),
        (ia32_build / "Integration/Ovmf/LogKelOvmfConsumerPei.efi", CONSUMER_GUID, [LOG_KEL_PPI], "LogKelOvmfConsumerPei"),
    ]
    missing = [str(image) for image, *_ in images if not image.exists()]
    if missing:
        raise ScenarioError("ovmf: missing %s (build the ia32 preset first)" % ", ".join(missing))
    try:
        env = basetools.environment()
        files = [basetools.peim_ffs(env, *image, work).read_bytes() for image in images]
        # Behind the status code router, so that the module's first records reach the companion's listener.
        flash, placed, order, _ = fvinsert.patch(pathlib.Path(CODE_FD).read_bytes(), files,
                                                 [STATUS_CODE_ROUTER, PLATFORM_GUID, MODULE_GUID, CONSUMER_GUID])
    except (basetools.ToolError, ffslib.FfsError) as e:
        raise ScenarioError("ovmf: %s" % e)
    out = work / "OVMF32_CODE_LOGKEL.fd"
    out.write_bytes(flash)
    return out, placed, order


def uefiextract_listing(flash):
    """What UEFIExtract's report lists for each of our files: its type and the types of its sections."""
    report = pathlib.Path(str(flash) + ".report.txt")
    report.unlink(missing_ok=True)
    subprocess.run(["UEFIExtract", str(flash), "report"], capture_output=True, timeout=120)
    lines = report.read_text(errors="replace").splitlines() if report.exists() else []
    listing = {}
    for i, line in enumerate(lines):
        cols = [c.strip() for c in line.split("|")]
        if len(cols) < 6 or cols[0] != "File":
            continue
        guid = cols[5].lstrip("- ").split(" ")[0].upper()
        if guid not in (PLATFORM_GUID, MODULE_GUID, CONSUMER_GUID):
            continue
        sections = []
        for follow in lines[i + 1:]:
            fc = [c.strip() for c in follow.split("|")]
            if fc[0] != "Section":
                break
            sections.append(fc[1])
        listing[guid] = (cols[1], sections)
    return listing


@dataclass
class Run:
    exit_status: int = None
    timed_out: bool = False
    wall_s: float = 0.0
    log: list = field(default_factory=list)
    com1: bytes = b""
    com2: bytes = b""
    screen: list = None  # 25 rows of 80 characters
    attributes: list = None


def run_qemu(flash, vars_fd, scenario, run_data, work, timeout_s, qemu=QEMU["debian"]):
    d = work / scenario
    shutil.rmtree(d, ignore_errors=True)
    d.mkdir(parents=True)
    shutil.copy(vars_fd, d / "vars.fd")
    (d / "run.bin").write_bytes(run_data)
    # A socket's path has at most 107 bytes, which a deep workspace's output folder can pass.
    sock_dir = pathlib.Path(tempfile.mkdtemp(prefix="logkel-qmp-"))
    sock = sock_dir / "qmp.sock"
    cmd = [qemu, "-M", "q35", "-accel", "tcg", "-display", "none", "-no-reboot", "-m", "256",
           "-drive", "if=pflash,format=raw,unit=0,readonly=on,file=%s" % qemu_path(flash),
           "-drive", "if=pflash,format=raw,unit=1,file=%s" % qemu_path(d / "vars.fd"),
           "-chardev", "file,id=debug,path=%s" % qemu_path(d / "debug.log"),
           "-device", "isa-debugcon,iobase=0x402,chardev=debug",
           "-serial", "file:%s" % (d / "com1.log"), "-serial", "file:%s" % (d / "com2.log"),
           "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
           "-fw_cfg", "name=opt/logkel/scenario,string=%s" % scenario.replace(",", "_"),
           "-fw_cfg", "name=opt/logkel/run,file=%s" % qemu_path(d / "run.bin"),
           "-qmp", "unix:%s,server=on,wait=off" % sock] + PLATFORM_DEVICES
    run = Run()
    start = time.monotonic()
    deadline = start + timeout_s
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=open(d / "qemu.err", "w"))
    qmp = None
    try:
        qmp = Qmp(sock, deadline, alive=lambda: proc.poll() is None)
        snapped = False
        while proc.poll() is None:
            if time.monotonic() > deadline:
                run.timed_out = True
                proc.kill()
                break
            log = (d / "debug.log").read_text(errors="replace") if (d / "debug.log").exists() else ""
            if not snapped and "LOGKEL done\n" in log:
                # The consumer waits for a key once it is done, so video memory is read while it stands still.
                qmp.command("pmemsave", val=0xB8000, size=0x8000, filename=str(d / "vga.bin"))
                qmp.command("send-key", keys=[{"type": "qcode", "data": "ret"}])
                snapped = True
            time.sleep(0.02)
    finally:
        if qmp:
            qmp.close()
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        shutil.rmtree(sock_dir, ignore_errors=True)
    run.wall_s = time.monotonic() - start
    run.exit_status = None if run.timed_out else proc.returncode
    run.log = (d / "debug.log").read_text(errors="replace").splitlines() if (d / "debug.log").exists() else []
    run.com1 = (d / "com1.log").read_bytes() if (d / "com1.log").exists() else b""
    run.com2 = (d / "com2.log").read_bytes() if (d / "com2.log").exists() else b""
    if (d / "vga.bin").exists():
        cells = (d / "vga.bin").read_bytes()[:4000]
        run.screen = ["".join(chr(c) if 0x20 <= c < 0x7F else " " for c in cells[r * 160:r * 160 + 160:2])
                      for r in range(25)]
        run.attributes = [cells[r * 160 + 1:r * 160 + 160:2] for r in range(25)]
    return run


def unescape(text):
    """The listener's escaped text: \\xHH are the bytes of UTF-8 text (a file name in a non-ASCII folder)."""
    out, i = bytearray(), 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            c = text[i + 1]
            if c == "x":
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            out += {"n": "\n", "r": "\r", "\\": "\\"}.get(c, c).encode()
            i += 2
            continue
        out += text[i].encode()
        i += 1
    return out.decode("utf-8", errors="replace")


def qemu_path(path):
    """A path as the value of a QEMU option, where a comma ends the value unless doubled."""
    return str(path).replace(",", ",,")


@dataclass
class Decoded:
    debug: list = field(default_factory=list)  # (level, text)
    assertions: list = field(default_factory=list)  # (file, line, expression)
    events: list = field(default_factory=list)
    sends: list = field(default_factory=list)  # (type, length, status)
    received: list = field(default_factory=list)  # (type, length, data hex)
    cleared_at: list = field(default_factory=list)  # the poll of each raise that saw the handshake line clear
    facts: dict = field(default_factory=dict)


def decode_log(lines):
    d = Decoded()
    for line in lines:
        head, _, rest = line.partition(" ")
        if head == "DEBUG":
            level, _, text = rest.partition(" ")
            d.debug.append((int(level, 16), unescape(text)))
        elif head == "ASSERT":
            where, _, expression = rest.partition("): ")
            file, _, number = where.rpartition("(")
            d.assertions.append((unescape(file), int(number), unescape(expression)))
        elif head == "STATUS":
            d.events.append(rest)
        elif head == "KERRIN" and rest.startswith("received"):
            f = dict(kv.split("=", 1) for kv in rest.split()[1:])
            d.received.append((int(f["type"], 16), int(f["length"], 16), f["data"].lower()))
        elif head == "KERRIN" and rest.startswith("cleared poll="):
            d.cleared_at.append(int(rest.split("=", 1)[1]))
        elif head == "LOGKEL" and rest.startswith("send "):
            f = dict(kv.split("=", 1) for kv in rest.split()[1:4])
            d.sends.append((int(f["type"]), int(f["length"]), int(f["status"], 16)))
        elif head == "LOGKEL":
            for kv in rest.split():
                if "=" in kv:
                    key, value = kv.split("=", 1)
                    d.facts[key] = value
            if rest.startswith("cric-status="):
                d.facts["cric-status"] = rest.split("=", 1)[1]
    return d


def as_list(value):
    return value if isinstance(value, list) else [value]


def check_run(scenario, plan, run, decoded, firmware="debian"):
    """Every way the run differs from what the scenario expects, in words."""
    problems = []
    expect = plan["expect"]

    def need(ok, what):
        if not ok:
            problems.append(what)

    need(not run.timed_out, "the run did not end within its time limit")
    need(run.exit_status == (EXIT_PASS << 1) | 1,
         "exit status %s, expected %d (consumer verdict 0x%02x)" % (run.exit_status, (EXIT_PASS << 1) | 1, EXIT_PASS))
    f = decoded.facts
    need(f.get("phase") == "pre-memory", "the consumer did not run before memory: %s" % f.get("phase"))
    need(f.get("in-pei-volume") == "yes", "the log PPI does not lie in the PEI volume (not run in place)")
    need(f.get("services-pointer-below-idt") == "entry-argument", "the services pointer below the IDT differs")
    need(f.get("cric-region-cleared") == "yes", "the CRIC region was not cleared by the entry")
    need(f.get("neighbours-untouched") == "yes", "the entry wrote NVRAM outside the CRIC region")
    if "entry_status" in expect:
        # Both failure paths of the entry leave the PPI uninstalled, so a located PPI means EFI_SUCCESS.
        need("LOGKEL locate-log-ppi status=0x00000000" in run.log, "the log PPI was not located")
    sends = plan["sends"]
    need([(s["type"], s["length"]) for s in sends] == [(t, n) for t, n, _ in decoded.sends],
         "the consumer's sends %s differ from the scenario's" % decoded.sends)
    if "send_status" in expect:
        got = [s for _, _, s in decoded.sends]
        want = [s["value"] for s in expect["send_status"]]
        need(got == want, "send statuses %s, expected %s" % ([status_name(plan, s) for s in got],
                                                             [s["name"] for s in expect["send_status"]]))
    if "cric_status" in expect:
        need(f.get("cric-status", "").upper() == expect["cric_status"],
             "CRIC status %s, expected %s" % (f.get("cric-status"), expect["cric_status"]))
    if "mp_received_count" in expect:
        need(len(decoded.received) == expect["mp_received_count"],
             "the processor model took %d messages, expected %d" % (len(decoded.received), expect["mp_received_count"]))
    if len(decoded.received) == len(sends):
        for s, (t, n, data) in zip(sends, decoded.received):
            need(data == send_buffer(s)[:min(s["length"], 512)].hex(),
                 "the mailbox record of type %d carried %s" % (t, data))
    screen = "\n".join(run.screen) if run.screen else None
    need(screen is not None, "no video memory was captured")
    if screen is not None:
        for text in as_list(expect.get("screen_contains", [])):
            row = next((r for r, line in enumerate(run.screen) if text in line), None)
            need(row is not None, "the screen lacks %r" % text)
            if row is not None:
                col = run.screen[row].index(text)
                need(set(run.attributes[row][col:col + len(text)]) == {0x07},
                     "%r is not shown in attribute 0x07" % text)
        for text in as_list(expect.get("screen_absent", [])):
            need(text not in screen, "the screen shows %r" % text)
    serial = run.com2.decode(errors="replace")
    for text in as_list(expect.get("serial_contains", [])):
        need(text in serial, "the second UART lacks %r (got %r)" % (text, serial[:200]))
    if firmware == "debian":
        # The packaged firmware's status code handler writes nothing to a UART; COM1 must stay silent.
        need(run.com1 == b"", "the first UART received %r" % run.com1[:80])
    messages = [text for _, text in decoded.debug]
    for text in as_list(expect.get("debug_contains", [])):
        need(any(text in m for m in messages), "no debug message contains %r" % text)
    for text in as_list(expect.get("assertion_contains", [])):
        need(any(text in a[2] for a in decoded.assertions), "no assertion contains %r" % text)
    mode, after = processor_answer(plan)
    if mode == ACK_AFTER_READS:
        need(all(n == after + 1 for n in decoded.cleared_at),
             "the processor model cleared the line at polls %s, not at poll %d" % (decoded.cleared_at, after + 1))
    else:
        need(not decoded.cleared_at, "the processor model cleared the line though it never answers")
    for text in as_list(expect.get("debug_absent", [])):
        need(not any(text in m for m in messages), "a debug message contains %r" % text)
    if "assertion_count" in expect:
        need(len(decoded.assertions) == expect["assertion_count"],
             "%d assertions, expected %d" % (len(decoded.assertions), expect["assertion_count"]))
    elif "assertion_contains" not in expect:
        need(not decoded.assertions, "unexpected assertions %s" % decoded.assertions)
    return problems


def simulator_report(sim, scenario_file):
    """(the simulator's JSON report for the scenario or None, why there is none)."""
    why = "simulator gave no JSON report"
    for args in (["run", str(scenario_file), "--json"], [str(scenario_file), "--json"]):
        p = subprocess.run([str(sim)] + args, capture_output=True, text=True, errors="replace", timeout=120)
        if p.returncode in (0, 1) and p.stdout.lstrip().startswith("{"):
            try:
                return json.loads(p.stdout), None
            except json.JSONDecodeError as e:
                why = "simulator report is not JSON: %s" % e
        elif p.returncode == 2 and scenario_file.name in p.stderr:
            # A bad-file message names the file: the scenario no longer fits the simulator's format.
            return None, "REJECTED: %s" % p.stderr.strip()[:300]
    return None, why


def as_int(value):
    """Numbers in the simulator's report: JSON numbers or 0x-prefixed hex strings; None for anything else."""
    try:
        return int(value, 16) if isinstance(value, str) else int(value)
    except (TypeError, ValueError):
        return None


def compare_with_simulator(report, decoded, screen):
    problems = []
    sim_debug = [(as_int(m.get("level")), m.get("text")) for m in report.get("debug_log", [])]
    ours = decoded.debug
    if any(level is None for level, _ in sim_debug):
        # Levels given by name: compare the texts alone.
        sim_debug, ours = [t for _, t in sim_debug], [t for _, t in ours]
    if sim_debug != ours:
        problems.append("debug records differ:\n  simulator %s\n  OVMF      %s" % (sim_debug, ours))
    sim_asserts = [(str(a.get("file")), as_int(a.get("line")), a.get("expression"))
                   for a in report.get("assertions", [])]
    if sim_asserts != decoded.assertions:
        problems.append("assertions differ:\n  simulator %s\n  OVMF      %s" % (sim_asserts, decoded.assertions))
    sim_received = [(as_int(m.get("type")), as_int(m.get("length")), str(m.get("data", "")).replace(" ", "").lower())
                    for m in report.get("mp_received", [])]
    if sim_received != decoded.received:
        problems.append("received messages differ:\n  simulator %s\n  OVMF      %s" % (sim_received, decoded.received))
    if report.get("screen") and screen is not None:
        sim_rows = [row.rstrip() for row in report["screen"]]
        ovmf_rows = [row.rstrip() for row in screen]
        if sim_rows != ovmf_rows:
            problems.append("screens differ:\n  simulator %s\n  OVMF      %s" % (sim_rows[:6], ovmf_rows[:6]))
    return problems


# What EDK II's serial status code handler (MdeModulePkg/Universal/StatusCodeHandler/Pei/
# SerialStatusCodeWorker.c) prints for a record that is neither an assertion nor a debug message. Its
# formats end in "\n\r", which EDK II's PrintLib writes as "\r\n" (as it writes every "\n" of a format).
FIRMWARE_RECORD = re.compile(
    r"PROGRESS CODE: V(?P<value>[0-9a-f]{8}) I[0-9a-f]+\r\n"
    r"|ERROR: C[0-9a-f]{8}:V[0-9a-f]{8} I[0-9a-f]+(?: (?P<caller>[0-9a-f]{8}(?:-[0-9a-f]{4}){3}-[0-9a-f]{12}))?"
    r"(?P<data> [0-9a-f]+)?\r\n")
PEIM_START = "03020002"  # EFI_SOFTWARE_PEI_CORE | EFI_SW_PC_INIT_BEGIN


def edk2_newlines(text):
    """A text as EDK II's PrintLib prints it when its newlines come from the format: "\n", "\n\r" and
    "\r\n" each as "\r\n". (A newline inside a %a argument stays as it is there: such a text would show as
    a difference, which is then the place to look.)"""
    return re.sub(r"\r\n|\n\r|\n", "\r\n", text)


def split_serial(com1):
    """COM1 of the EDK II-built firmware: (the text of the records EDK II's handler printed for the module,
    the number of PEIM starts it printed). Progress codes and error codes of other callers are the
    firmware's own lines; an error code of the module keeps its line, with the data pointer (an address on
    the stack) as <data>."""
    text = com1.decode("latin-1")
    ours, at, starts = [], 0, 0
    for m in FIRMWARE_RECORD.finditer(text):
        ours.append(text[at:m.start()])
        at = m.end()
        starts += m.group("value") == PEIM_START
        caller = (m.group("caller") or "").upper()
        if caller in (MODULE_GUID, PLATFORM_ERROR_EVENT):
            line = m.group(0)
            ours.append(line[:m.start("data") - m.start()] + " <data>\r\n" if m.group("data") else line)
    ours.append(text[at:])
    return "".join(ours), starts


def expected_serial(report):
    """What EDK II's handler prints for the module's records, built from the simulator's report: the status
    codes in the order the module reported them, each debug record as the simulator's decoded text, each
    assertion as the handler's PEI_ASSERT line. Returns (text, problems)."""
    out, problems = [], []
    debug = iter(report.get("debug_log", []))
    asserts = iter(report.get("assertions", []))
    for event in report.get("events", []):
        kind, value = as_int(event.get("type")), as_int(event.get("value"))
        data = bytes.fromhex(str(event.get("data") or "").replace(" ", ""))
        if kind & 0xFF == 2 and kind & 0xFF000000 == 0x90000000 and value & 0xFFFF == 0x0007 and data:
            a = next(asserts, None)
            if a is None:
                problems.append("the simulator decoded no assertion for status code %s" % event)
                continue
            out.append("\r\nPEI_ASSERT!: %s (%d): %s\r\n" % (a.get("file"), as_int(a.get("line")),
                                                              a.get("expression")))
        elif data[4:20] == DEBUG_DATA_GUID:
            m = next(debug, None)
            if m is None:
                problems.append("the simulator decoded no debug message for status code %s" % event)
                continue
            out.append(edk2_newlines(m.get("text", "")))
        elif kind & 0xFF == 2:
            caller = event.get("caller")
            out.append("ERROR: C%08x:V%08x I%x%s%s\r\n" % (kind, value, as_int(event.get("instance")) or 0,
                                                          " " + caller.lower() if caller else "",
                                                          " <data>" if data else ""))
        elif kind & 0xFF == 1:
            continue  # progress codes are filtered out of COM1 with the firmware's own
        else:
            out.append("Undefined: C%08x:V%08x I%x\r\n" % (kind, value, as_int(event.get("instance")) or 0))
    if next(debug, None) is not None or next(asserts, None) is not None:
        problems.append("the simulator decoded more records than the module reported status codes")
    return "".join(out), problems


def compare_serial_with_simulator(report, com1):
    """COM1, as EDK II's own handler printed the module's records, against the simulator's decoded log."""
    expected, problems = expected_serial(report)
    got, _ = split_serial(com1)
    # Lines as the handler ends them; a lone "\n" or "\r" stays inside its line and shows in the diff.
    want_lines, got_lines = expected.split("\r\n"), got.split("\r\n")
    if want_lines != got_lines:
        diff = difflib.unified_diff([repr(l) for l in want_lines], [repr(l) for l in got_lines],
                                    "simulator (as EDK II would print it)", "COM1 (EDK II's handler)", lineterm="", n=1)
        problems.append("COM1 differs from the simulator's debug log:\n      " + "\n      ".join(diff))
    return problems


def check_handler_first(run):
    """EDK II's handler must be registered before the module starts, or it misses the module's first
    records. The companion's listener logs every PEIM start after its own registration; the handler prints a
    progress line for every start after its registration. Counted from the module's start on, the handler
    must have printed at least as many starts as the listener logged."""
    started = [line.split()[-1].upper() for line in run.log if line.startswith("PEIM started ")]
    if MODULE_GUID not in started:
        return ["the listener logged no start of the module (PEIM starts: %s)" % started]
    after_module = len(started) - started.index(MODULE_GUID)
    _, printed = split_serial(run.com1)
    if printed < after_module:
        return ["EDK II's handler printed %d PEIM starts, fewer than the %d from the module's on: it was not "
                "registered when the module started" % (printed, after_module)]
    return []


def default_edk2_fd():
    """Edk2/build.sh's RELEASE flash image for the tree scripts/edk2-setup.sh recorded."""
    sys.path.insert(0, str(ROOT / "Tools" / "edk2"))
    import workspace
    edk2 = workspace.load()
    return (pathlib.Path(edk2.workspace).parent / "ws-ovmf/Build/LogKelOvmfIa32X64"
            / ("RELEASE_" + edk2.toolchain) / "FV/OVMF_CODE.fd")


def positive_seconds(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not a number of seconds" % text)
    if not 0 < value <= 24 * 3600:
        raise argparse.ArgumentTypeError("%r is not a time limit above 0 and at most a day" % text)
    return value


def parse_args(argv):
    p = cli.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--firmware", choices=("debian", "edk2"), default="debian",
                   help="the packaged firmware patched with the ia32 build's PEIMs, or the EDK II-built one")
    p.add_argument("--ia32-build", default=str(ROOT / "build/ia32"), help="the ia32 build directory (debian)")
    p.add_argument("--module-efi", help="the module's PE32 for the debian run (default: the ia32 build's "
                                        "Image/LogKelEventPei.efi; e.g. EDK II's Build/LogKelPkg/RELEASE_GCC5/IA32/"
                                        "LogKelEventPei.efi)")
    p.add_argument("--edk2-fd", help="OVMF_CODE.fd of Edk2/build.sh (edk2; OVMF_VARS.fd beside it; default: the "
                                     "RELEASE build of the EDK II tree that LOGKEL_EDK2_VARS names, else Debian's)")
    p.add_argument("--simulator", default=str(ROOT / "build/host/Simulator/logkel-sim"),
                   help="logkel-sim: it reads each scenario (`plan`) and gives the report the run is compared with")
    p.add_argument("--work", help="where the flash image and run outputs go (default: <ia32 build>/ovmf-run, "
                                  "ovmf-run-module with --module-efi, for edk2 ovmf-run beside the flash image)")
    p.add_argument("--scenario", action="append",
                   help="run only these scenarios: names in Scenarios/ or scenario files anywhere")
    p.add_argument("--timeout", type=positive_seconds, default=30.0, help="hard limit per run in seconds")
    return p.parse_args(argv)


def load_scenarios(args):
    """[(name, file, plan, run data)] of every scenario, read before anything is built or booted: a bad one
    ends the run at once (ScenarioError)."""
    scenarios = []
    for arg in args.scenario or sorted(f.stem for f in (HERE / "Scenarios").glob("*.toml")):
        name, scenario_file = resolve_scenario(arg)
        plan = load_plan(args.simulator, scenario_file)
        scenarios.append((name, scenario_file, plan, encode_run(name, plan)))
    if len({name for name, *_ in scenarios}) != len(scenarios):
        raise ScenarioError("ovmf: two scenarios share a name; their outputs would share a directory")
    return scenarios


@dataclass
class Firmware:
    flash: pathlib.Path
    vars_fd: pathlib.Path
    work: pathlib.Path
    kind: str           # debian or edk2


def prepare_debian(args):
    ia32 = pathlib.Path(args.ia32_build).resolve()
    module_efi = pathlib.Path(args.module_efi).resolve() if args.module_efi else None
    work = pathlib.Path(args.work) if args.work else ia32 / ("ovmf-run-module" if module_efi else "ovmf-run")
    work.mkdir(parents=True, exist_ok=True)
    flash, placed, order = build_flash(ia32, work, module_efi)
    print("ovmf: flash image %s, module %s" % (flash, module_efi or ia32 / "Image/LogKelEventPei.efi"))
    for guid, offset in placed:
        print("ovmf:   %s at PEI volume offset 0x%x" % (guid, offset))
    print("ovmf:   apriori %s" % " ".join(order))
    return Firmware(flash, pathlib.Path(VARS_FD), work, "debian")


def prepare_edk2(args):
    flash = pathlib.Path(args.edk2_fd or default_edk2_fd()).resolve()
    vars_fd = flash.parent / "OVMF_VARS.fd"
    if not flash.exists() or not vars_fd.exists():
        raise ScenarioError("ovmf: no %s and OVMF_VARS.fd beside it (run Integration/Ovmf/Edk2/build.sh)" % flash)
    work = pathlib.Path(args.work) if args.work else flash.parent / "ovmf-run"
    work.mkdir(parents=True, exist_ok=True)
    print("ovmf: EDK II-built flash image %s" % flash)
    return Firmware(flash, vars_fd, work, "edk2")


def check_listing(flash):
    """UEFIExtract's view of our three files; the number that are not whole PEIMs."""
    failed = 0
    listing = uefiextract_listing(flash)
    for guid in (PLATFORM_GUID, MODULE_GUID, CONSUMER_GUID):
        kind, sections = listing.get(guid, (None, []))
        ok = kind == "PEI module" and "PEI dependency" in sections and "PE32 image" in sections
        print("ovmf:   UEFIExtract lists %s: %s %s%s" % (guid, kind, ", ".join(sections), "" if ok else "  FAILED"))
        failed += not ok
    return failed


def compare_run(sim, scenario_file, run, decoded, firmware):
    """(problems, what the comparison with the simulator's report of the same file says)."""
    report, why = simulator_report(sim, scenario_file)
    if report is None:
        return (["the simulator rejects the scenario file"] if why.startswith("REJECTED") else []), why
    diff = compare_with_simulator(report, decoded, run.screen)
    if firmware.kind == "edk2":
        diff += compare_serial_with_simulator(report, run.com1)
    if diff:
        return diff, "records differ from the simulator"
    return [], "records%s match the simulator" % (" and COM1" if firmware.kind == "edk2" else "")


def run_scenario(args, firmware, name, scenario_file, plan, run_data):
    """Boots one scenario and prints its verdict; True when it passed."""
    run = run_qemu(firmware.flash, firmware.vars_fd, name, run_data, firmware.work, args.timeout,
                   QEMU[firmware.kind])
    decoded = decode_log(run.log)
    problems = check_run(name, plan, run, decoded, firmware.kind)
    if firmware.kind == "edk2":
        problems += check_handler_first(run)
    try:
        diff, compared = compare_run(pathlib.Path(args.simulator), scenario_file, run, decoded, firmware)
    except (AttributeError, KeyError, TypeError, ValueError, RecursionError) as e:
        # A report of another shape is a difference to show, not a reason to leave the other scenarios.
        diff, compared = ["the simulator's report cannot be read: %s" % cli.describe(e)], "no comparison"
    problems += diff
    print("ovmf: %-16s %s  (%.1f s, %d debug records, %d assertions; %s)"
          % (name, "ok" if not problems else "FAILED", run.wall_s, len(decoded.debug), len(decoded.assertions),
             compared))
    for problem in problems:
        print("ovmf:     " + problem)
    if problems:
        print("ovmf:     log: %s" % (firmware.work / name / "debug.log"))
    return not problems


def check_arguments(args):
    """What the command line names, checked before anything is built or booted."""
    if args.work and os.path.exists(args.work) and not os.path.isdir(args.work):
        raise ScenarioError("ovmf: --work %s: not a directory" % args.work)
    if args.module_efi:
        try:
            pe32.parse(cli.read_bytes(args.module_efi, cli.IMAGE_LIMIT))
        except (cli.Refused, pe32.Pe32Error) as e:
            text = str(e)
            raise ScenarioError("ovmf: --module-efi %s" % (text if text.startswith(args.module_efi) else
                                                          "%s: not a PE32 image: %s" % (args.module_efi, text)))
    if args.edk2_fd and args.firmware == "edk2" and not os.path.isfile(args.edk2_fd):
        raise ScenarioError("ovmf: --edk2-fd %s: no such file" % args.edk2_fd)


def check_builds(args):
    """The ia32 build's PEIMs, before the work folder is made in it."""
    if args.firmware != "debian":
        return
    ia32 = pathlib.Path(args.ia32_build)
    needed = [ia32 / "Integration/Ovmf" / (name + ".efi")
              for name in ("LogKelOvmfPlatformPei", "LogKelOvmfConsumerPei")]
    needed += [] if args.module_efi else [ia32 / "Image/LogKelEventPei.efi"]
    missing = [str(p) for p in needed if not p.is_file()]
    if missing:
        raise ScenarioError("ovmf: missing %s (build the ia32 preset first)" % ", ".join(missing))


def main(argv=None):
    args = parse_args(argv)
    try:
        check_arguments(args)
        scenarios = load_scenarios(args)
        check_builds(args)
        firmware = prepare_debian(args) if args.firmware == "debian" else prepare_edk2(args)
    except ScenarioError as e:
        print(e, file=sys.stderr)
        return 2
    except OSError as e:
        print("ovmf: %s" % cli.describe(e), file=sys.stderr)
        return 2
    failed = check_listing(firmware.flash)
    for scenario in scenarios:
        failed += not run_scenario(args, firmware, *scenario)
    return 1 if failed else 0


if __name__ == "__main__":
    cli.run(main, "ovmf")
