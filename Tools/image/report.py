#!/usr/bin/env python3
"""Size and stack report of the firmware image.

Size: bytes of code (.text) and read-only data (.rdata) of the PE32 image.
Stack: each function's frame from -fstack-usage (.su files next to the objects), and the deepest call
chain from _ModuleEntryPoint and from CricSend. The call graph comes from the image's disassembly; for
every call site the stack pointer's distance from the function's entry is followed through the code
(pushes of arguments included), so a chain's total is what the stack really holds at its deepest point:
return addresses, saved registers, locals and outgoing arguments. Calls through pointers leave the module
(PEI services, PPIs of other firmware) and are listed apart, at the depth they are made.
"""
import argparse
import collections
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe32  # noqa: E402

CODE_BUDGET = 12 * 1024
STACK_BUDGET = 1536
ROOTS = ("_ModuleEntryPoint", "CricSend")
TIMEOUT_PATH = ("CricSend", "DisplayCricFailureMessage", "EarlyVideoPrint", "SerialPortWrite", "DebugAssert")

INSN = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*?)\s*$")
FUNC = re.compile(r"^([0-9a-f]+) <(.+)>:$")
TARGET = re.compile(r"^0x([0-9a-f]+) <([^>+]+)(?:\+0x([0-9a-f]+))?>$")


def read_su(objects_dir):
    frames = {}
    for root, dirs, files in os.walk(objects_dir):
        dirs[:] = [d for d in dirs if d not in ("Boot", "Testing")]
        for name in files:
            if name.endswith(".su"):
                with open(os.path.join(root, name)) as f:
                    for line in f:
                        loc, size, kind = line.rstrip("\n").rsplit("\t", 2)
                        frames[loc.rsplit(":", 1)[1]] = (int(size), kind)
    return frames


def disassemble(image):
    out = subprocess.run(["llvm-objdump", "-d", "--no-show-raw-insn", image], check=True, capture_output=True,
                         text=True).stdout
    funcs, current = collections.OrderedDict(), None
    for line in out.splitlines():
        m = FUNC.match(line)
        if m:
            current = pe32.c_name(m.group(2))
            funcs[current] = (int(m.group(1), 16), [])
            continue
        m = INSN.match(line)
        if m and current:
            funcs[current][1].append((int(m.group(1), 16), m.group(2), m.group(3)))
    return funcs


def analyse(name, start, insns):
    """Follows the stack pointer through one function: (deepest offset, [(offset, callee or None)], dynamic)."""
    index = {a: i for i, (a, _, _) in enumerate(insns)}
    seen, calls, deepest, dynamic = {}, [], 0, False
    work = [(0, 0)]
    while work:
        i, off = work.pop()
        while i < len(insns):
            addr, op, args = insns[i]
            args = args.split("#", 1)[0].strip()
            if seen.get(addr, -1) >= off:
                break
            seen[addr] = off
            deepest = max(deepest, off)
            nxt = i + 1
            m_imm = re.match(r"^\$(-?\d+|0x[0-9a-f]+), %esp$", args)
            if op.startswith("push"):
                off += 4 if op != "pushw" else 2
            elif op.startswith("pop"):
                off -= 4
            elif op.startswith("sub") and m_imm:
                off += int(m_imm.group(1), 0)
            elif op.startswith("add") and m_imm:
                off -= int(m_imm.group(1), 0)
            elif op.startswith("and") and re.match(r"^\$-\d+, %esp$", args):
                off += -int(args.split(",")[0][1:]) - 4  # realignment: at worst this much more
            elif op.startswith("sub") and args.endswith(", %esp"):
                dynamic = True
            elif op.startswith("call"):
                t = TARGET.match(args)
                calls.append((off, pe32.c_name(t.group(2)) if t and t.group(3) is None else None))
            elif op.startswith("ret"):
                break
            elif op.startswith("j"):
                t = TARGET.match(args)
                if t and pe32.c_name(t.group(2)) == name and int(t.group(1), 16) in index:
                    target = index[int(t.group(1), 16)]
                    if op in ("jmp", "jmpl"):
                        nxt = target
                    else:
                        work.append((target, off))
                elif op in ("jmp", "jmpl"):
                    # A jump out of the function is a tail call from the current depth.
                    calls.append((off - 4, pe32.c_name(t.group(2)) if t else None))
                    break
            i = nxt
            deepest = max(deepest, off)
    return deepest, calls, dynamic


# Call sequences that the code rules out, so a chain that contains one is not counted. Each states why;
# every other chain the disassembly shows is counted, feasible or not.
INFEASIBLE = (
    # GetPeiServicesTablePointer asserts only when the table slot holds NULL; ReportStatusCodeEx reads the
    # same slot and returns before SendStatusCode (its 512-byte record) when it is NULL. So the report of
    # that assertion never builds a record.
    ("GetPeiServicesTablePointer", "DebugAssert", "ReportStatusCodeEx", "SendStatusCode"),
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


def deepest_chain(root, graph, memo, via=(), stack=()):
    """(bytes below the root's return address, chain) of the deepest path from root that passes through
    the functions of via in that order; None when no path does. A call back into a function already on the
    chain is cut there (recursion is not unrolled), and chains with an INFEASIBLE sequence are skipped."""
    if "components" not in memo:
        memo["components"] = cyclic_components(graph)
    if via and root == via[0]:
        via = via[1:]
    # What the answer depends on: the chain's functions that root can reach again (its cycle), and the
    # tail that an INFEASIBLE sequence could continue.
    tail = tuple(plain(f) for f in stack[-3:])
    key = (root, via, frozenset(stack) & memo["components"].get(root, frozenset()), tail)
    if key in memo:
        return memo[key]
    if root in stack or root not in graph:
        return None if via else (0, [root])
    own, calls, _ = graph[root]
    best = None if via else (own, [root])
    chain = tuple(plain(f) for f in stack + (root,))
    for off, callee in calls:
        if callee is None:
            continue
        if any(chain[-len(seq) + 1:] == seq[:-1] and plain(callee) == seq[-1] for seq in INFEASIBLE):
            continue
        sub = deepest_chain(callee, graph, memo, via, stack + (root,))
        if sub is not None and (best is None or off + 4 + sub[0] > best[0]):
            best = (off + 4 + sub[0], [root] + sub[1])
    memo[key] = best
    return best


def print_chain(title, result, graph, su):
    if result is None:
        print(f"stack: {title}: no such path in the image")
        return
    total = result[0] + 4  # the caller's return address
    print(f"stack: {title}: {total} bytes (target at most {STACK_BUDGET}: "
          f"{'met' if total <= STACK_BUDGET else 'NOT met'})")
    for name in result[1]:
        print(f"    {name:44} frame {su.get(name, ('-', ''))[0]:>4}")
    external = sum(1 for f in result[1] for _, callee in graph.get(f, (0, [], 0))[1] if callee is None)
    if external:
        print(f"    ({external} calls through pointers along it go to PEI services or other firmware's PPIs, "
              f"whose stack is not counted)")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--image", required=True)
    ap.add_argument("--map", required=True)
    ap.add_argument("--objects", required=True, help="build directory holding the objects and .su files")
    ap.add_argument("--functions", action="store_true", help="list every function's frame")
    args = ap.parse_args()

    img = pe32.load(args.image)
    text, rdata = img.section(".text"), img.section(".rdata")
    code, ro = text.virtual_size if text else 0, rdata.virtual_size if rdata else 0
    print(f"size: code {code} bytes, read-only data {ro} bytes, together {code + ro} bytes "
          f"(target at most {CODE_BUDGET}: {'met' if code + ro <= CODE_BUDGET else 'NOT met'})")

    su = read_su(args.objects)
    funcs = disassemble(args.image)
    graph = {name: analyse(name, start, insns) for name, (start, insns) in funcs.items()}
    memo = {}
    if args.functions:
        print("stack per function (bytes): -fstack-usage frame / deepest offset followed in the code")
        for name in sorted(graph, key=lambda n: -graph[n][0]):
            frame = su.get(name, (None, "?"))
            print(f"  {name:40} {frame[0] if frame[0] is not None else '-':>5} {frame[1]:8} {graph[name][0]:5}"
                  f"{'  dynamic' if graph[name][2] else ''}")
    for root in ROOTS:
        print_chain(f"deepest chain from {root}", deepest_chain(root, graph, memo), graph, su)
    print_chain("timeout path from CricSend (notice, console, serial echo, debug library)",
                deepest_chain("CricSend", graph, memo, TIMEOUT_PATH), graph, su)
    missing = sorted(n for n in graph if n not in su)
    if missing:
        print(f"note: no -fstack-usage record for {', '.join(missing)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
