#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Size and stack report of the firmware image.

Size: bytes of code and read-only data of the PE32 image (.text and .rdata of the CMake image; EDK II's
.text holds both, split by the linker map's input sections).
Stack: the deepest call chain from _ModuleEntryPoint, from CricSend, and along the timed-out send with
the notice, the console, the serial echo and the debug library. The call graph comes from the disassembly
(of the image for the CMake build; of the ELF that GenFw made the image from for EDK II, whose symbols the
.efi does not carry); for every call site the stack pointer's distance from the function's entry is
followed through the code (pushes of arguments included), so a chain's total is what the stack really
holds at its deepest point: return addresses, saved registers, locals and outgoing arguments. The CMake
image's frames are also listed from -fstack-usage (.su files next to the objects); EDK II's GCC5 build
compiles at link time (-flto), so there every frame is the one followed in the code. Calls through
pointers leave the module (PEI services, PPIs of other firmware) and are listed apart.

Exit status: 0 with the report (a budget not met is reported, not an error); 2 with one line on stderr
(report: FILE: problem) when an input cannot be used: a malformed image, a missing map or objects folder,
a file that is no ELF, code with a loop that moves the stack pointer on every pass (cannot bound the stack).
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import cli  # noqa: E402
import elf32  # noqa: E402
import pe32  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ffs"))
import basetools  # noqa: E402
import package_guids  # noqa: E402

CODE_BUDGET = 12 * 1024
FILE_BUDGET = 13 * 1024
# The module's INF: its file GUID and its dependency, which make up its FFS file.
MODULE_FILE_GUID = package_guids.MODULE_FILE_GUID
NVRAM_PPI_GUID = package_guids.NVRAM_ACCESS_PPI_GUID
STACK_BUDGET = 1536
ROOTS = ("_ModuleEntryPoint", "CricSend")
TIMEOUT_PATH = ("CricSend", "DisplayCricFailureMessage", "EarlyVideoPrint", "SerialPortWrite", "DebugAssert")
TIMEOUT_TITLE = "timeout path from CricSend (notice, console, serial echo, debug library)"

INSN = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*?)\s*$")
FUNC = re.compile(r"^([0-9a-f]+) <(.+)>:$")
TARGET = re.compile(r"^0x([0-9a-f]+) <([^>+]+)(?:\+0x([0-9a-f]+))?>$")


class Program:
    """One image's functions for the stack analysis.

    funcs: {name: (start, [(address, mnemonic, operands)])}; source: {name: the source function's name}
    (what ROOTS, TIMEOUT_PATH and INFEASIBLE name); frames: {name: (bytes, kind)} from -fstack-usage;
    inlined: {source name: names of the functions that hold an inlined copy of it}; method: how the
    frames were obtained."""

    def __init__(self, funcs, source, frames, inlined, method):
        self.funcs, self.source, self.frames, self.inlined, self.method = funcs, source, frames, inlined, method
        self.graph = {name: analyse(name, start, insns, self.resolve) for name, (start, insns) in funcs.items()}
        self.memo = {}

    def resolve(self, address):
        if not hasattr(self, "_starts"):
            self._starts = {start: name for name, (start, _) in self.funcs.items()}
        return self._starts.get(address)

    def named(self, source_name):
        exact = [n for n in self.funcs if n == source_name]
        return exact[0] if exact else next((n for n in self.funcs if self.source[n] == source_name), None)

    def frame(self, name):
        """(bytes, how): the -fstack-usage frame, else the deepest offset followed in the code."""
        if name in self.frames:
            return self.frames[name][0], "su"
        if name in self.graph:
            return self.graph[name][0], "code"
        return None, "-"


def read_su(objects_dir):
    frames = {}
    for root, dirs, files in os.walk(objects_dir):
        dirs[:] = [d for d in dirs if d not in ("Boot", "Testing")]
        for name in files:
            if name.endswith(".su"):
                path = os.path.join(root, name)
                for number, line in enumerate(cli.read_text(path).splitlines(), 1):
                    fields = line.rsplit("\t", 2)
                    if len(fields) != 3 or ":" not in fields[0] or not fields[1].isdigit():
                        raise InputError(path, f"line {number} is not a -fstack-usage record")
                    frames[fields[0].rsplit(":", 1)[1]] = (int(fields[1]), fields[2])
    return frames


def objdump(path):
    # A symbol name need not be UTF-8; it is only shown, so a stray byte is replaced.
    return subprocess.run(["llvm-objdump", "-d", "--no-show-raw-insn", path], check=True, capture_output=True,
                          text=True, errors="replace").stdout


def disassemble(image):
    funcs, current = collections.OrderedDict(), None
    for line in objdump(image).splitlines():
        m = FUNC.match(line)
        if m:
            current = pe32.c_name(m.group(2))
            funcs[current] = (int(m.group(1), 16), [])
            continue
        m = INSN.match(line)
        if m and current:
            funcs[current][1].append((int(m.group(1), 16), m.group(2), m.group(3)))
    return funcs


def cmake_program(image, objects_dir):
    # Function names come from the symbol twin beside the image (the shipped image has no symbol table).
    twin = image[:-len(".efi")] + ".symbols.efi" if image.endswith(".efi") else image
    funcs = disassemble(twin if os.path.exists(twin) else image)
    return Program(funcs, {n: plain(n) for n in funcs}, read_su(objects_dir), {},
                   "frames from -fstack-usage; chains from the image's disassembly")


def edk2_program(elf_path):
    """The functions of EDK II's ELF: extents from its symbol table (the disassembly's labels include data
    symbols in .text), a .cold partition joined to its function, inlined copies from the DWARF."""
    elf = elf32.Elf32(elf_path)
    text = [s for s in elf.sections if s.alloc and s.flags & elf32.SHF_EXECINSTR]
    in_text = lambda sym: any(t.addr <= sym.value < t.addr + t.size for t in text)  # noqa: E731
    syms = sorted((s for s in elf.symbols if s.name and in_text(s) and s.type in (elf32.STT_FUNC, 0)
                   and s.shndx != 0), key=lambda s: s.value)
    bounds = sorted({s.value for s in elf.symbols if s.name and in_text(s)} | {t.addr + t.size for t in text})
    insns = []
    for line in objdump(elf_path).splitlines():
        m = INSN.match(line)
        if m:
            insns.append((int(m.group(1), 16), m.group(2), m.group(3)))
    funcs = collections.OrderedDict()
    for s in syms:
        if s.name in funcs:
            continue
        end = s.value + s.size if s.size else next(b for b in bounds if b > s.value)
        funcs[s.name] = (s.value, [i for i in insns if s.value <= i[0] < end])
    for name in [n for n in funcs if n.endswith(".cold")]:
        parent = name[:-len(".cold")]
        if parent in funcs:
            funcs[parent] = (funcs[parent][0], funcs[parent][1] + funcs.pop(name)[1])
    source = elf32.source_names(funcs)
    inlined = collections.defaultdict(set)
    starts = sorted((start, name, start + (insns[-1][0] - start + 1 if insns else 0))
                    for name, (start, insns) in funcs.items())
    for callee, pc in elf32.Dwarf(elf_path).inlined:
        for start, name, end in starts:
            if start <= pc < end:
                inlined[callee].add(name)
    return Program(funcs, source, {}, inlined,
                   "frames and chains from the ELF's disassembly (-flto leaves no -fstack-usage per object)")


def edk2_names(prog):
    """Display names of the ELF's functions: the source name, with GCC's clone suffix when it has one."""
    return {n: prog.source[n] + (m.group(0) if (m := elf32.CLONE_SUFFIX.search(n)) else "") for n in prog.funcs}


class Unbounded(ValueError):
    """A loop moves the stack pointer on every pass: the function's stack has no bound to report."""

    def __init__(self, name, address):
        super().__init__(f"cannot bound the stack of {name}: the stack pointer moves on every pass of the loop "
                         f"at {address:#x}")


# Each instruction is followed once per stack offset it is reached at; code whose loops keep the stack
# pointer where it was reaches each at a few offsets, so this many steps per instruction means a loop
# that does not.
STEPS_PER_INSTRUCTION = 64


def analyse(name, start, insns, resolve=lambda a: None):
    """Follows the stack pointer through one function: (deepest offset, [(offset, callee or None)], dynamic).
    The offset counts the bytes below the return address; a frame pointer set from %esp is followed too,
    so `leave` and `lea -N(%ebp), %esp` restore the offset they stand for. Unbounded when a loop moves the
    stack pointer on every pass."""
    index = {a: i for i, (a, _, _) in enumerate(insns)}
    seen, calls, deepest, dynamic = {}, [], 0, False
    work = [(0, 0, None)]
    steps = STEPS_PER_INSTRUCTION * len(insns) + 1024

    def callee(t):
        if t is None:
            return None
        by_address = resolve(int(t.group(1), 16))
        if by_address is not None:
            return by_address
        return pe32.c_name(t.group(2)) if t.group(3) is None else None

    while work:
        i, off, ebp = work.pop()
        while i < len(insns):
            addr, op, args = insns[i]
            args = args.split("#", 1)[0].strip()
            if seen.get(addr, -1) >= off:
                break
            seen[addr] = off
            steps -= 1
            if steps < 0:
                raise Unbounded(name, addr)
            deepest = max(deepest, off)
            nxt = i + 1
            m_imm = re.match(r"^\$(-?\d+|0x[0-9a-f]+), %esp$", args)
            if op in ("pushal", "pushaw", "pusha"):
                off += 32 if op != "pushaw" else 16
            elif op in ("popal", "popaw", "popa"):
                off -= 32 if op != "popaw" else 16
            elif op.startswith("push"):
                off += 4 if op != "pushw" else 2
            elif op.startswith("pop"):
                off -= 4
            elif op.startswith("sub") and m_imm:
                off += int(m_imm.group(1), 0)
            elif op.startswith("add") and m_imm:
                off -= int(m_imm.group(1), 0)
            elif op.startswith("and") and re.match(r"^\$-\d+, %esp$", args):
                off += -int(args.split(",")[0][1:]) - 4  # realignment: at worst this much more
            elif op.startswith("mov") and args == "%esp, %ebp":
                ebp = off
            elif op.startswith("leave") and ebp is not None:
                off = ebp - 4
            elif op.startswith("lea") and ebp is not None and re.match(r"^-?(\d+|0x[0-9a-f]+)?\(%ebp\), %esp$", args):
                disp = args.split("(")[0]
                off = ebp - (int(disp, 0) if disp else 0)
            elif op.startswith("sub") and args.endswith(", %esp"):
                dynamic = True
            elif op.startswith("call"):
                calls.append((off, callee(TARGET.match(args))))
            elif op.startswith("ret"):
                break
            elif op.startswith("j"):
                t = TARGET.match(args)
                target = int(t.group(1), 16) if t else None
                if target in index:
                    if op in ("jmp", "jmpl"):
                        nxt = index[target]
                    else:
                        work.append((index[target], off, ebp))
                elif op in ("jmp", "jmpl"):
                    # A jump out of the function is a tail call from the current depth.
                    calls.append((off - 4, callee(t)))
                    break
            i = nxt
            deepest = max(deepest, off)
    return deepest, calls, dynamic


# Call sequences that the code rules out, so a chain that contains one is not counted. Each states why;
# every other chain the disassembly shows is counted, feasible or not.
INFEASIBLE = (
    # GetPeiServicesTablePointer asserts only when the table slot holds NULL; our ReportStatusCodeEx reads
    # the same slot and returns before SendStatusCode (its 512-byte record) when it is NULL. So the report
    # of that assertion never builds a record. (EDK II's PeiReportStatusCodeLib builds its record before it
    # reads the slot, so there the sequence is real and counted.)
    ("GetPeiServicesTablePointer", "DebugAssert", "ReportStatusCodeEx", "SendStatusCode"),
    # EDK II's ReportStatusCodeEx asserts on a null buffer with a size or a buffer without one, and prints
    # when the data exceeds its 492 bytes. Its only callers, DebugAssert and ReportDebugMessage, pass a
    # record of at most 208 bytes from a buffer of their own with a nonzero size, so neither happens.
    ("ReportStatusCodeEx", "DebugAssert"),
    ("ReportStatusCodeEx", "DebugPrint"),
    # EDK II's ZeroMem and CopyMem assert on a null buffer or a length that runs past the address space.
    # These callers zero and fill a record of their own on the stack, from a format or file name they have
    # checked for NULL, within the record's size.
    ("ReportDebugMessage", "ZeroMem", "DebugAssert"),
    ("ReportDebugMessage", "CopyMem", "DebugAssert"),
    ("DebugAssert", "ZeroMem", "DebugAssert"),
    ("DebugAssert", "CopyMem", "DebugAssert"),
    ("ReportStatusCodeEx", "CopyMem", "DebugAssert"),
)


def plain(name):
    """The function's own name, without the C++ decoration of an internal function."""
    return name[1:].split("@", 1)[0] if name.startswith("?") else name


def cyclic_components(graph):
    """For every function, the set of functions on a call cycle with it (Tarjan's algorithm)."""
    index, low, on, order, comp = {}, {}, set(), [], {}
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        order.append(v)
        on.add(v)
        for _, w in graph[v][1]:
            if w is None or w not in graph:
                continue
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            members = set()
            while True:
                w = order.pop()
                on.discard(w)
                members.add(w)
                if w == v:
                    break
            for w in members:
                comp[w] = frozenset(members)

    sys.setrecursionlimit(10000)
    for v in graph:
        if v not in index:
            visit(v)
    return comp


def deepest_chain(prog, root, via=(), stack=()):
    """(bytes below the root's return address, chain) of the deepest path from root that passes through
    the functions of via in that order (a function counts for every step it holds inlined); None when no
    path does. A call back into a function already on the chain is cut there (recursion is not
    unrolled), and chains with an INFEASIBLE sequence are skipped."""
    graph, memo, source = prog.graph, prog.memo, prog.source
    if "components" not in memo:
        memo["components"] = cyclic_components(graph)
    while via and (source.get(root, plain(root)) == via[0] or root in prog.inlined.get(via[0], ())):
        via = via[1:]
    # What the answer depends on: the chain's functions that root can reach again (its cycle), and the
    # tail that an INFEASIBLE sequence could continue.
    tail = tuple(source.get(f, plain(f)) for f in stack[-3:])
    key = (root, via, frozenset(stack) & memo["components"].get(root, frozenset()), tail)
    if key in memo:
        return memo[key]
    if root in stack or root not in graph:
        return None if via else (0, [root])
    own, calls, _ = graph[root]
    best = None if via else (own, [root])
    chain = tuple(source.get(f, plain(f)) for f in stack + (root,))
    for off, callee in calls:
        if callee is None:
            continue
        if any(chain[-len(seq) + 1:] == seq[:-1] and source.get(callee, plain(callee)) == seq[-1]
               for seq in INFEASIBLE):
            continue
        sub = deepest_chain(prog, callee, via, stack + (root,))
        if sub is not None and (best is None or off + 4 + sub[0] > best[0]):
            best = (off + 4 + sub[0], [root] + sub[1])
    memo[key] = best
    return best


def chains(prog):
    """[(title, total bytes with the caller's return address or None, chain, notes)] of the three chains."""
    out = []
    for root in ROOTS:
        name = prog.named(root)
        out.append((f"deepest chain from {root}", name and deepest_chain(prog, name)))
    start = prog.named(TIMEOUT_PATH[0])
    # A step with no function of its own is followed where it was inlined; one found nowhere is an error.
    missing = [f for f in TIMEOUT_PATH if prog.named(f) is None and not prog.inlined.get(f)]
    out.append((TIMEOUT_TITLE, None if missing or not start else deepest_chain(prog, start, TIMEOUT_PATH)))
    result = []
    for title, found in out:
        if found is None:
            result.append((title, None, [], []))
            continue
        notes = []
        for step in TIMEOUT_PATH if title == TIMEOUT_TITLE else ():
            if prog.named(step) is None:
                hosts = [prog.source.get(h, h) for h in found[1] if h in prog.inlined.get(step, ())]
                notes.append(f"{step} inlined into {', '.join(sorted(set(hosts)))}")
        external = sum(1 for f in found[1] for _, callee in prog.graph.get(f, (0, [], 0))[1] if callee is None)
        if external:
            notes.append(f"{external} calls through pointers along it go to PEI services or other firmware's "
                         f"PPIs, whose stack is not counted")
        result.append((title, found[0] + 4, found[1], notes))
    return result


def print_chains(prog, shown=None):
    shown = shown or {}
    for title, total, chain, notes in chains(prog):
        if total is None:
            print(f"stack: {title}: no such path in the image")
            continue
        print(f"stack: {title}: {total} bytes (target at most {STACK_BUDGET}: "
              f"{'met' if total <= STACK_BUDGET else 'NOT met'})")
        for name in chain:
            size, how = prog.frame(name)
            label = shown.get(name, name)
            print(f"    {label:44} frame {size if size is not None else '-':>4}{'' if how != 'code' else ' (code)'}")
        for n in notes:
            print(f"    ({n})")


def sizes(img, map_path=None):
    """{code, rodata, writable, file, symbols, alignment, relocations} in bytes (rodata None when EDK II's
    .text cannot be split without its map)."""
    text, rdata = img.section(".text"), img.section(".rdata")
    code = text.virtual_size if text else 0
    ro = rdata.virtual_size if rdata else 0
    if rdata is None and map_path:
        code = ro = 0
        last = None
        for name, _, size, _ in elf32.map_input_sections(map_path, ".text"):
            kind = last if name == "*fill*" else ("code" if name.startswith((".text", ".stub")) else "ro")
            if kind == "code":
                code += size
            elif kind == "ro":
                ro += size
            last = kind or last
        code += text.virtual_size - code - ro  # GenFw's padding of the section
    elif rdata is None:
        ro = None
    writable = sum(s.virtual_size for s in img.sections if s.characteristics & pe32.SCN_MEM_WRITE)
    return {"code": code, "rodata": ro, "writable": writable, "file": len(img.data),
            "symbols": img.symbol_table_bytes(), "alignment": img.section_alignment,
            "relocations": len(img.relocations())}


def print_size(img, map_path=None):
    s = sizes(img, map_path)
    if s["rodata"] is None:
        print(f"size: code and read-only data {s['code']} bytes (target at most {CODE_BUDGET}: "
              f"{'met' if s['code'] <= CODE_BUDGET else 'NOT met'}; no map to split them)")
        return
    total = s["code"] + s["rodata"]
    print(f"size: code {s['code']} bytes, read-only data {s['rodata']} bytes, together {total} bytes "
          f"(target at most {CODE_BUDGET}: {'met' if total <= CODE_BUDGET else 'NOT met'})")
    print(f"size: file {s['file']} bytes (target at most {FILE_BUDGET}: "
          f"{'met' if s['file'] <= FILE_BUDGET else 'NOT met'}), {ffs_text(img)}")


def ffs_size(img):
    """Bytes of the FFS file that carries the image into a firmware volume, as EDK II's GenFfs lays it out;
    None when EDK II's BaseTools are not set up (scripts/edk2-setup.sh)."""
    try:
        env = basetools.environment()
    except basetools.ToolError:
        return None
    with tempfile.TemporaryDirectory() as tmp:
        image = os.path.join(tmp, "LogKelEventPei.efi")
        with open(image, "wb") as f:
            f.write(img.data)
        return os.path.getsize(basetools.peim_ffs(env, image, MODULE_FILE_GUID, [NVRAM_PPI_GUID], "LogKelEventPei",
                                                  tmp))


def ffs_text(img):
    size = ffs_size(img)
    return "FFS file %d bytes" % size if size is not None else "FFS file: no BaseTools (scripts/edk2-setup.sh)"


def print_functions(prog, shown=None):
    shown = shown or {}
    print("stack per function (bytes): -fstack-usage frame / deepest offset followed in the code")
    for name in sorted(prog.graph, key=lambda n: -prog.graph[n][0]):
        frame = prog.frames.get(name, (None, "?"))
        print(f"  {shown.get(name, name):40} {frame[0] if frame[0] is not None else '-':>5} {frame[1]:8} "
              f"{prog.graph[name][0]:5}{'  dynamic' if prog.graph[name][2] else ''}")


class InputError(Exception):
    """An input the report cannot use: one line on stderr, exit 2."""

    def __init__(self, path, problem):
        super().__init__(f"{path}: {problem}")


def load(args):
    """(image, map, program, display names) of the report's inputs; InputError when one cannot be used."""
    try:
        img = pe32.load(args.image)
    except pe32.Pe32Error as e:
        raise InputError(args.image, e)
    if img.section(".text") is None:
        raise InputError(args.image, "the image has no .text section")
    map_path = args.map or (elf32.find_map(args.elf, args.image) if args.elf else None)
    if map_path:
        cli.read_text(map_path)
    if args.elf:
        try:
            elf32.Elf32(args.elf)
        except OSError as e:
            raise InputError(args.elf, f"cannot read the ELF: {e.strerror}")
        except elf32.ElfError as e:
            raise InputError(args.elf, f"not a readable ELF: {e}")
    elif not os.path.isdir(args.objects):
        raise InputError(args.objects, "not a directory (the CMake build directory with the .su files)")
    try:
        ffs_size(img)
    except basetools.ToolError as e:
        raise InputError(args.image, f"cannot be packaged as an FFS file: {e}")
    try:
        if args.elf:
            prog = edk2_program(args.elf)
            shown = edk2_names(prog)
        else:
            prog = cmake_program(args.image, args.objects)
            shown = {}
    except subprocess.CalledProcessError as e:
        lines = (e.stderr or "").strip().splitlines()
        raise InputError(e.cmd[-1], f"{e.cmd[0]} failed: {lines[-1] if lines else f'exit {e.returncode}'}")
    except OSError as e:
        raise InputError(args.elf or args.image, f"cannot disassemble: {e}")
    except Unbounded as e:
        raise InputError(args.elf or args.image, e)
    return img, map_path, prog, shown


def run(args):
    img, map_path, prog, shown = load(args)
    print_size(img, map_path if args.elf else None)
    if args.functions:
        print_functions(prog, shown)
    print_chains(prog, shown)
    missing = sorted(n for n in prog.graph if n not in prog.frames)
    if args.elf:
        print(f"note: {prog.method}")
    elif missing:
        print(f"note: no -fstack-usage record for {', '.join(missing)}")
    return 0


def parse_args(argv=None):
    ap = cli.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--image", required=True)
    ap.add_argument("--map", help="the CMake image's lld-link map; for an EDK II image GNU ld's (default: found "
                                  "beside the ELF or in the module's DEBUG folder)")
    ap.add_argument("--objects", help="CMake build directory holding the objects and .su files")
    ap.add_argument("--elf", help="an EDK II image: the ELF GenFw made it from (.debug)")
    ap.add_argument("--functions", action="store_true", help="list every function's frame")
    args = ap.parse_args(argv)
    if not args.elf and not (args.map and args.objects):
        ap.error("the CMake image needs --map and --objects; an EDK II image needs --elf")
    return args


def main():
    try:
        return run(parse_args())
    except InputError as e:
        print(f"report: {e}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    cli.run(main, "report")
