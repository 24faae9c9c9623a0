#!/usr/bin/python3
"""Stack use of every exported call of the library, on every target.

Builds the shared library for x86-64 (native), armhf and aarch64 (the
toolchain files in cmake/) with GCC's -fstack-usage -fcallgraph-info=su, joins
the per-file call graphs and gives, for every exported function, the deepest
chain of frames through the library's own functions.

    scripts/stack_usage.py [--build-root DIR] [--targets x86-64,armhf,aarch64]
                           [--markdown] [--chains]

Indirect calls (the kernel tables, the stream layer's engine operations) are
resolved to the deepest function of the caller's own source directory
(src/<engine>/) that is neither exported nor called directly anywhere and
reaches no indirect call itself: the functions that only a table reaches (the
one function of that kind that tables do not reach, poly_process, is the
tests' entry and calls through a table).  An upper bound, where the real
call takes one of them.  Calls into the C library (memcpy, memmove,
memset) count as no frame of the library's own.  A frame of unbounded size
(alloca, variable arrays) is flagged; "dynamic,bounded" frames (a realigned
stack) count at their bound.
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
FLAGS = "-fstack-usage -fcallgraph-info=su"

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


def graph_of(build_dir):
    """frames: name -> (bytes, kind, source dir); calls: name -> set of names."""
    frames, calls, places = {}, {}, {}
    for top, dirs, files in os.walk(build_dir):
        dirs[:] = [d for d in dirs if d not in ("tests", "tools", "bench", "examples", "plugins")]
        for f in files:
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
    return frames, calls, places


def depths(frames, calls, names):
    """Deepest chain from every function: name -> (bytes, chain)."""
    memo, busy = {}, set()
    called = set(c for targets in calls.values() for c in targets)
    public = set(names)

    reaches_indirect = {}

    def indirect_below(name, seen=()):
        if name not in reaches_indirect:
            targets = calls.get(name, ())
            reaches_indirect[name] = "__indirect_call" in targets or any(
                indirect_below(c, seen + (name,)) for c in targets if c not in seen and c != name)
        return reaches_indirect[name]

    def by_dir(d):
        return [n for n, fr in frames.items()
                if fr[2] == d and n not in called and n not in public and not indirect_below(n)]

    dir_members = {}

    def deepest(name):
        if name in memo:
            return memo[name]
        if name not in frames or name in busy:
            return (0, [])
        busy.add(name)
        own, _, d = frames[name]
        best = (0, [])
        for callee in calls.get(name, ()):
            if callee == "__indirect_call":
                if d not in dir_members:
                    dir_members[d] = by_dir(d)
                for cand in dir_members[d]:
                    if cand != name and cand not in busy:
                        r = deepest(cand)
                        best = r if r[0] > best[0] else best
            else:
                r = deepest(callee)
                best = r if r[0] > best[0] else best
        busy.discard(name)
        memo[name] = (own + best[0], [name] + best[1])
        return memo[name]

    return deepest


def short(signature):
    """A function's name from its signature, without arguments and return type."""
    head = signature.split("(")[0].split(" ")[-1]
    return head.replace("{anonymous}::", "")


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
        frames, calls, places = graph_of(build(t, args.build_root))
        frames_of[t], places_of[t] = frames, places
        deepest = depths(frames, calls, names)
        result[t] = {n: deepest(n) for n in names if n in frames}
        big = max(frames.items(), key=lambda kv: kv[1][0])
        worst_frame[t] = (big[1][0], places[big[0]])
        flagged += [(t, places[n]) for n, fr in frames.items() if fr[1] not in ("static", "dynamic,bounded")]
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
                    chain = " > ".join("%s %d" % (short(places_of[t][c]), frames_of[t][c][0]) for c in result[t][n][1])
                    print("%s %s: %s" % (t, n, chain))
    for t, where in flagged:
        print("note: %s: a frame that is not static: %s" % (t, where), file=sys.stderr)
    over = [(t, n, v[0]) for t in targets for n, v in result[t].items() if v[0] > 2048]
    for t, n, b in over:
        print("over 2 KB: %s %s %d bytes" % (t, n, b), file=sys.stderr)
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
