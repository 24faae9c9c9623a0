#!/usr/bin/python3
"""Estimated cost of the ARM kernels, in cycles per output frame.

With no ARM machine at hand: bench/neon_mca_driver.cpp is built for armhf
and aarch64 against the library (cross builds from cmake/*-toolchain.cmake,
g++ 12 as shipped) and runs each case under qemu-user, once with the best
kernel set (NEON) and once with the scalar reference forced.  qemu's
execution trace (-d in_asm,exec,nochain) gives how often each translated
block, that is each run of straight code between branches, was executed;
llvm-mca (LLVM 14) gives each block's steady cycles per pass on a
Cortex-A53 and a Cortex-A72 model, reading the block as it repeats (which is
what a loop body does; a block run once is read at its throughput).  Two runs
of 1 and 3 blocks of 2048 input frames are subtracted, so set-up and the
first call drop out: what remains is the cost of two steady blocks, divided
by their output frames.  Loads are taken to hit the L1 cache.  LLVM 14 has
no Cortex-A53 model for 32-bit ARM code (Thumb-2, as Debian's armhf builds),
so armhf is read on the Cortex-A72 model only.  Beside it, the x86-64 figure: the same driver natively, ns per
output frame times the clock at which this core runs a chain of dependent
adds.

Usage: bench/neon_mca.py [--cases ABCDEFGHV] [--readme README.md]
(from the source tree; builds into /tmp/zu-neon-mca-*).  With --readme the
table also replaces the lines between <!-- neon-estimate begin --> and
<!-- neon-estimate end --> there.
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = "/tmp/zu-neon-mca"
TARGETS = {
    # name: (toolchain file, g++, qemu, sysroot, llvm-mca triple, cores)
    "armhf": ("cmake/armhf-toolchain.cmake", "arm-linux-gnueabihf-g++", "qemu-arm", "/usr/arm-linux-gnueabihf",
              "thumbv7a-linux-gnueabihf", ["cortex-a72"]),
    "aarch64": ("cmake/aarch64-toolchain.cmake", "aarch64-linux-gnu-g++", "qemu-aarch64", "/usr/aarch64-linux-gnu",
                "aarch64-linux-gnu", ["cortex-a53", "cortex-a72"]),
}
CASES = {
    "A": "A 44100 -> 48000 stereo (polyphase)",
    "B": "B 8000 -> 16000 mono (integer ratio)",
    "C": "C 48000 -> 8000 mono (integer ratio)",
    "D": "D 16000 -> 48000 stereo (polyphase)",
    "E": "E 48000 -> 44100 stereo (linear)",
    "F": "F 44100 -> 48000 stereo, 24 in 32 (polyphase)",
    "G": "G 48000 -> 44100, 6 channels (linear)",
    "H": "44100 -> 48000 stereo, band-limited medium (stream)",
    "V": "volume, stereo 16-bit",
}
INSN = re.compile(r"^\s*([0-9a-f]+):\s+(.*)$")


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


def build(target):
    tool, gxx = TARGETS[target][0], TARGETS[target][1]
    bdir = f"{BUILD}-{target}"
    run(["cmake", "-S", ROOT, "-B", bdir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         f"-DCMAKE_TOOLCHAIN_FILE={os.path.join(ROOT, tool)}", "-DZU_BUILD_TESTS=OFF", "-DZU_BUILD_TOOLS=OFF",
         "-DZU_BUILD_GST=OFF", "-DZU_BUILD_ALSA=OFF"])
    run(["cmake", "--build", bdir, "-j", "4", "--target", "zuresample_static"])
    exe = os.path.join(bdir, "neon_mca_driver")
    run([gxx, "-O2", "-std=c++20", "-static", f"-I{ROOT}/include", f"-I{ROOT}/src/platform",
         os.path.join(ROOT, "bench/neon_mca_driver.cpp"), os.path.join(bdir, "libzuresample.a"), "-o", exe])
    return exe


def disassembly(exe):
    """Instruction address -> text, in LLVM's syntax."""
    out = {}
    for line in run(["llvm-objdump-14", "-d", "--no-show-raw-insn", exe]).splitlines():
        m = INSN.match(line)
        if m and not m.group(2).startswith("<"):
            out[int(m.group(1), 16)] = m.group(2).split("//")[0].split("@")[0].strip()
    return out


def trace(emulator, exe, case, kset, blocks):
    """Output frames, executions of each block start and each block's
    instruction addresses, for one run of the driver under qemu-user."""
    with tempfile.NamedTemporaryFile(suffix=".log", delete=False) as f:
        log = f.name
    frames = int(run([*emulator, "-d", "in_asm,exec,nochain", "-D", log, exe, case, kset, str(blocks)]))
    counts = collections.Counter()
    blocks_of = {}
    current = None
    with open(log) as f:
        for line in f:
            if line.startswith("Trace "):
                counts[int(line.split("[")[1].split("/")[1], 16)] += 1
                current = None
            elif line.startswith("IN:"):
                current = []
            elif current is not None and line.startswith("0x"):
                addr = int(line.split(":")[0], 16)
                if not current:
                    blocks_of[addr] = current
                current.append(addr)
    os.unlink(log)
    return frames, counts, blocks_of


def mca(code, triple, cpu, cache):
    key = (tuple(code), triple, cpu)
    if key not in cache:
        iters = 100
        r = subprocess.run(["llvm-mca-14", f"-mtriple={triple}", f"-mcpu={cpu}", f"-iterations={iters}"],
                           input="\n".join(code) + "\n", capture_output=True, text=True)
        m = re.search(r"Total Cycles:\s+(\d+)", r.stdout)
        cache[key] = int(m.group(1)) / iters if m else None
    return cache[key]


def write_block(path, name, lines):
    """Replaces the lines between <!-- NAME begin --> and <!-- NAME end -->."""
    begin, end = f"<!-- {name} begin -->", f"<!-- {name} end -->"
    with open(path) as f:
        text = f.read()
    a, b = text.index(begin) + len(begin), text.index(end)
    with open(path, "w") as f:
        f.write(text[:a] + "\n" + "\n".join(lines) + "\n\n" + text[b:])


def x86_clock_hz():
    """The rate of a chain of dependent adds, which is the core's clock."""
    src = ("#include <stdio.h>\n#include <time.h>\nint main(void){struct timespec a,b;long x=0;"
           "clock_gettime(CLOCK_MONOTONIC,&a);for(long i=0;i<500000000;i++){__asm__ volatile("
           "\"add $1,%0\\n\\tadd $1,%0\\n\\tadd $1,%0\\n\\tadd $1,%0\":\"+r\"(x));}"
           "clock_gettime(CLOCK_MONOTONIC,&b);printf(\"%f\\n\",2e9/((b.tv_sec-a.tv_sec)+(b.tv_nsec-a.tv_nsec)*1e-9));"
           "return 0;}\n")
    exe = f"{BUILD}-clock"
    subprocess.run(["gcc", "-O2", "-x", "c", "-", "-o", exe], input=src, text=True, check=True)
    return float(run([exe]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cases", default="".join(CASES))
    ap.add_argument("--readme")
    args = ap.parse_args()
    lines = []

    def emit(line):
        print(line, flush=True)
        lines.append(line)

    exes = {t: build(t) for t in TARGETS}
    code = {t: disassembly(e) for t, e in exes.items()}
    native = f"{BUILD}-native"
    nbuild = f"{BUILD}-native-lib"
    run(["cmake", "-S", ROOT, "-B", nbuild, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DZU_BUILD_TESTS=OFF",
         "-DZU_BUILD_TOOLS=OFF", "-DZU_BUILD_GST=OFF", "-DZU_BUILD_ALSA=OFF"])
    run(["cmake", "--build", nbuild, "-j", "4", "--target", "zuresample_static"])
    run(["g++", "-O2", "-std=c++20", f"-I{ROOT}/include", f"-I{ROOT}/src/platform",
         os.path.join(ROOT, "bench/neon_mca_driver.cpp"), os.path.join(nbuild, "libzuresample.a"), "-o", native])
    hz = x86_clock_hz()
    cache = {}
    emit(f"Cycles per output frame; x86-64 at {hz / 1e9:.2f} GHz (dependent adds), one core of a shared machine.")
    emit("")
    heads = [f"{t} {c.replace('cortex-', '').upper()}" for t in TARGETS for c in TARGETS[t][5]]
    emit("| case | set | " + " | ".join(heads) + " | x86-64 (best set there, or scalar) |")
    emit("|---|---|" + "---:|" * (len(heads) + 1))
    for case in args.cases:
        for kset in ("best", "scalar"):
            cells = []
            for target, exe in exes.items():
                triple, cores = TARGETS[target][4], TARGETS[target][5]
                emulator = [TARGETS[target][2], "-L", TARGETS[target][3]]
                f1, c1, b1 = trace(emulator, exe, case, kset, 1)
                f3, c3, b3 = trace(emulator, exe, case, kset, 3)
                blocks = {**b1, **b3}
                for cpu in cores:
                    total = 0.0
                    for addr, n in c3.items():
                        extra = n - c1.get(addr, 0)
                        if extra <= 0 or addr not in blocks:
                            continue
                        insns = [code[target][a] for a in blocks[addr] if a in code[target]]
                        cyc = mca(insns, triple, cpu, cache)
                        total += extra * (cyc or 0.0)
                    cells.append(f"{total / (f3 - f1):.1f}")
            ns = float(run(["taskset", "-c", os.environ.get("ZU_BENCH_CORE", "13"), native, case, kset, "time"]))
            cells.append(f"{ns * hz / 1e9:.1f}")
            label = "best (NEON; x86: AVX2)" if kset == "best" else "scalar"
            emit(f"| {CASES[case]} | {label} | " + " | ".join(cells) + " |")
    if args.readme:
        write_block(args.readme, "neon-estimate", lines)


if __name__ == "__main__":
    sys.exit(main())
