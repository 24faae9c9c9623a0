#!/usr/bin/python3
"""Stack use of every exported call of the library, on every target.

Builds the shared library for x86-64 (native), armhf and aarch64 (the
toolchain files in cmake/) with GCC's -fstack-usage -fcallgraph-info=su, joins
the per-file call graphs and gives, for every exported function, the deepest
chain of frames through the library's own functions.

    scripts/stack_usage.py [--build-root DIR] [--targets x86-64,armhf,aarch64]
                           [--markdown] [--chains]

Indirect calls (the kernel tables, the stream layer's engine operations) are
resolved to the deepest of the functions that the tables of the caller's own
source directory (src/<engine>/) point to (found in the objects' data
relocations, built with -ffunction-sections -fdata-sections): an upper
bound, where the real call takes one of them.  A set of kernel tables by
instruction set (a table of pointers to tables) is read by the functions
that name it: where the calling function names such sets, the functions of
the other sets are not among its targets (the engine's own process call and
the stream's run different sets of the same loops).  Calls into the C library (memcpy, memmove,
memset) count as no frame of the library's own.  A frame of unbounded size
(alloca, variable arrays) is flagged; "dynamic,bounded" frames (a realigned
stack) count at their bound.  Functions that call each other in a circle
count once, at the largest frame among them, and are noted.
"""
import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGETS = {
    "x86-64": None,
    "armhf": "cmake/armhf-toolchain.cmake",
    "aarch64": "cmake/aarch64-toolchain.cmake",
}
FLAGS = "-fstack-usage -fcallgraph-info=su -ffunction-sections -fdata-sections"
SECTION = re.compile(r"^\.(text|data\.rel\.ro\.local|data\.rel\.ro|data\.rel|rodata|data)\.")

NODE = re.compile(r'^node: \{ title: "([^"]+)" label: "((?:[^"\\]|\\.)*)"')
EDGE = re.compile(r'^edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
FRAME = re.compile(r"\\n(\d+) bytes \(([a-z,]+)\)")
WHERE = re.compile(r"\\n(/[^:\\]+):\d+:\d+")


def build(target, build_root):
    out = os.path.join(build_root, "stack-" + target)
    cmd = ["cmake", "-S", ROOT, "-B", out, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
           "-DCMAKE_C_FLAGS=" + FLAGS, "-DCMAKE_CXX_FLAGS=" + FLAGS]
    if TARGETS[target]:
        cmd.append("-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(ROOT, TARGETS[target]))
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", out, "-j", "4", "--target", "zuresample"], check=True,
                   stdout=subprocess.DEVNULL)
    return out


def symbol(name):
    """A symbol's name, from the name of its own section where the
    relocation names the section."""
    m = SECTION.match(name)
    return name[m.end():] if m else name


def address_taken(obj, refs):
    """The functions whose addresses the object's data holds (its tables);
    refs gains, per section (a function or a table), the symbols it names."""
    out = subprocess.run(["readelf", "-rW", obj], check=True, capture_output=True, text=True).stdout
    names, in_data, owner = set(), False, None
    for line in out.splitlines():
        if line.startswith("Relocation section"):
            section = line.split("'")[1]
            in_data = re.match(r"^\.rela?\.(data|rodata)", section) is not None
            bare = re.sub(r"^\.rela?", "", section)
            owner = symbol(bare) if SECTION.match(bare) else None
            continue
        fields = line.split()
        if len(fields) >= 5 and re.match(r"^[0-9a-f]+$", fields[0]):
            sym = symbol(fields[4])
            if in_data:
                names.add(sym)
            if owner is not None:
                refs.setdefault(owner, set()).add(sym)
    return names


def graph_of(build_dir):
    """frames: name -> (bytes, kind, source dir); calls: name -> set of names;
    places: name -> signature; tabled: the functions tables point to."""
    frames, calls, places, tabled, refs = {}, {}, {}, set(), {}
    for top, dirs, files in os.walk(build_dir):
        dirs[:] = [d for d in dirs if d not in ("tests", "tools", "bench", "examples", "plugins")]
        for f in files:
            if f.endswith(".o"):
                tabled |= address_taken(os.path.join(top, f), refs)
            if not f.endswith(".ci"):
                continue
            with open(os.path.join(top, f), encoding="utf-8", errors="replace") as ci:
                for line in ci:
                    m = NODE.match(line)
                    if m:
                        fr = FRAME.search(m.group(2))
                        if fr:
                            w = WHERE.search(m.group(2))
                            where = os.path.relpath(w.group(1), ROOT) if w else ""
                            frames[m.group(1)] = (int(fr.group(1)), fr.group(2), os.path.dirname(where))
                            places[m.group(1)] = m.group(2).split("\\n")[0]
                        continue
                    m = EDGE.match(line)
                    if m:
                        calls.setdefault(m.group(1), set()).add(m.group(2))
    # Node titles of internal functions carry their file: "path:mangled".
    tabled = set(n for n in frames if n.split(":")[-1] in tabled)
    return frames, calls, places, tabled, refs


def set_targets(frames, refs):
    """The functions that each table of tables (a set of kernel tables by
    instruction set) leads to: set symbol -> functions."""
    by_symbol = {}
    for f in frames:
        by_symbol.setdefault(f.split(":")[-1], []).append(f)

    def pointed(d):
        return set(f for t in refs.get(d, ()) for f in by_symbol.get(t, ()))

    sets = {}
    for d, named in refs.items():
        if d in by_symbol:
            continue
        found = set()
        for t in named:
            if t not in by_symbol:
                found |= pointed(t)
        if found:
            sets[d] = found
    return sets


def strongly_connected(nodes, succ):
    """Tarjan's components, each listed after every component it reaches."""
    index, low, on, stack, out = {}, {}, set(), [], []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in succ[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            out.append(comp)

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return out


def depths(frames, calls, tabled, refs):
    """Deepest chain from every function: name -> (bytes, chain), and the
    functions that are part of a recursion (counted once)."""
    sys.setrecursionlimit(100000)
    nodes = sorted(frames)
    by_dir = {}
    for n in sorted(tabled):
        by_dir.setdefault(frames[n][2], []).append(n)
    sets = set_targets(frames, refs)
    in_sets = set(f for found in sets.values() for f in found)
    succ = {}
    for n in nodes:
        succ[n] = sorted(c for c in calls.get(n, ()) if c in frames and c != n)
        if "__indirect_call" in calls.get(n, ()):
            targets = by_dir.get(frames[n][2], [])
            named = set(f for d in refs.get(n.split(":")[-1], ()) for f in sets.get(d, ()))
            if named:
                targets = sorted(named | set(c for c in targets if c not in in_sets))
            succ[n] += [c for c in targets if c != n and c not in succ[n]]
    result, recursive = {}, set()
    for comp in strongly_connected(nodes, succ):
        members = set(comp)
        if len(comp) > 1:
            recursive |= members
        top = max(comp, key=lambda n: frames[n][0])
        best = (0, [])
        for n in comp:
            for c in succ[n]:
                if c not in members and result[c][0] > best[0]:
                    best = result[c]
        for n in comp:
            result[n] = (frames[top][0] + best[0], [top] + best[1])
    return result, recursive


def short(signature, title):
    """A function's name from its signature, without arguments and return
    type; the symbol where the compiler's label has no name (a clone)."""
    head = signature.split("(")[0].split(" ")[-1].replace("{anonymous}::", "")
    return head if re.match(r"^[A-Za-z_]", head) else title.split(":")[-1]


def exported():
    with open(os.path.join(ROOT, "tests", "exported_symbols.txt"), encoding="utf-8") as f:
        return [l.strip() for l in f if re.match(r"^[A-Za-z_]", l)]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build-root", default="/tmp/zu-stack")
    ap.add_argument("--targets", default="x86-64,armhf,aarch64")
    ap.add_argument("--markdown", action="store_true", help="a README table")
    ap.add_argument("--chains", action="store_true", help="the deepest chain of every call")
    args = ap.parse_args()
    targets = args.targets.split(",")
    names = exported()
    result = {}
    worst_frame = {}
    flagged = []
    frames_of, places_of = {}, {}
    for t in targets:
        frames, calls, places, tabled, refs = graph_of(build(t, args.build_root))
        frames_of[t], places_of[t] = frames, places
        deepest, recursive = depths(frames, calls, tabled, refs)
        result[t] = {n: deepest[n] for n in names if n in frames}
        flagged += [(t, "recursion through " + places[n]) for n in sorted(recursive)]
        big = max(frames.items(), key=lambda kv: kv[1][0])
        worst_frame[t] = (big[1][0], places[big[0]])
        flagged += [(t, "a frame of unbounded size: " + places[n]) for n, fr in frames.items()
                    if fr[1] not in ("static", "dynamic,bounded")]
    calls_found = [n for n in names if any(n in result[t] for t in targets)]
    if args.markdown:
        print("| call | " + " | ".join(targets) + " |")
        print("|---|" + "---|" * len(targets))
        for n in calls_found:
            print("| `%s` | " % n + " | ".join(str(result[t].get(n, (0,))[0]) for t in targets) + " |")
        print("| **deepest** | " + " | ".join("**%d**" % max(v[0] for v in result[t].values()) for t in targets) + " |")
        print()
        print("Bytes of stack per call, the deepest chain through the library's own functions "
              "(GCC -fstack-usage, -fcallgraph-info; RelWithDebInfo).")
    else:
        for t in targets:
            deepest_call = max(result[t].items(), key=lambda kv: kv[1][0])
            print("%s: deepest call %s, %d bytes; largest frame %d bytes (%s)" %
                  (t, deepest_call[0], deepest_call[1][0], worst_frame[t][0], worst_frame[t][1][:110]))
        for n in calls_found:
            print("%-36s " % n + " ".join("%6d" % result[t].get(n, (0,))[0] for t in targets))
    if args.chains:
        for t in targets:
            for n in calls_found:
                if n in result[t]:
                    chain = " > ".join("%s %d" % (short(places_of[t][c], c), frames_of[t][c][0])
                                       for c in result[t][n][1])
                    print("%s %s: %s" % (t, n, chain))
    for t, where in flagged:
        print("note: %s: %s" % (t, where), file=sys.stderr)
    over = [(t, n, v[0]) for t in targets for n, v in result[t].items() if v[0] > 2048]
    for t, n, b in over:
        print("over 2 KB: %s %s %d bytes" % (t, n, b), file=sys.stderr)
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
