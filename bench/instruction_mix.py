#!/usr/bin/python3
"""What each case costs per output frame on x86-64, and what bounds it.

The driver of the ARM estimate (bench/neon_mca_driver.cpp), built natively
and statically with the best kernel set (AVX2), runs each case under
qemu-x86_64 -cpu max; qemu's execution trace counts every instruction
executed, and runs of 1 and 3 blocks of 2048 input frames are subtracted so
that only steady calls remain.  Per output frame: instructions, loads
(instructions reading memory; a gather counts as one), stores and
multiplies.  Beside them, this core's measured rates of independent 256-bit
loads, of simple
instructions and of vpmaddwd, and the speed each rate alone would allow the
case; the lowest is the bound the kernel meets first.  The core's measured
speed of the case (ns per frame natively) closes the row.

Usage: bench/instruction_mix.py [--cases ABCDEF] [--readme README.md]
(builds into /tmp/zu-neon-mca-native-lib, shares neon_mca.py's helpers; with
--readme the table replaces the lines between <!-- instruction-mix begin -->
and <!-- instruction-mix end -->).
"""
import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import neon_mca as nm  # noqa: E402

CEILINGS_C = r"""
#include <immintrin.h>
#include <stdio.h>
#include <time.h>
static double now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec + t.tv_nsec * 1e-9; }
int main(void) {
    static __attribute__((aligned(64))) int buf[64];
    const long n = 200000000;
    double t0 = now();
    for (long i = 0; i < n; i++)
        __asm__ volatile("vmovdqu (%0), %%ymm0\n\tvmovdqu 32(%0), %%ymm1\n\tvmovdqu 64(%0), %%ymm2\n\t"
                         "vmovdqu 96(%0), %%ymm3\n\tvmovdqu 128(%0), %%ymm4\n\tvmovdqu 160(%0), %%ymm5"
                         :: "r"(buf) : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5");
    double loads = 6.0 * n / (now() - t0);
    long a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    t0 = now();
    for (long i = 0; i < n; i++)
        __asm__ volatile("add $1, %0\n\tadd $1, %1\n\tadd $1, %2\n\tadd $1, %3\n\tadd $1, %4\n\tadd $1, %5"
                         : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f));
    double insns = 7.0 * n / (now() - t0); /* six adds and the loop's own */
    __m256i m0 = _mm256_set1_epi32(1), m1 = m0, m2 = m0, m3 = m0, m4 = m0, m5 = m0, m6 = m0, m7 = m0;
    const __m256i k = _mm256_set1_epi16(3);
    t0 = now();
    for (long i = 0; i < n; i++)
        __asm__ volatile("vpmaddwd %8, %0, %0\n\tvpmaddwd %8, %1, %1\n\tvpmaddwd %8, %2, %2\n\tvpmaddwd %8, %3, %3\n\t"
                         "vpmaddwd %8, %4, %4\n\tvpmaddwd %8, %5, %5\n\tvpmaddwd %8, %6, %6\n\tvpmaddwd %8, %7, %7"
                         : "+x"(m0), "+x"(m1), "+x"(m2), "+x"(m3), "+x"(m4), "+x"(m5), "+x"(m6), "+x"(m7) : "x"(k));
    double madds = 8.0 * n / (now() - t0);
    printf("%f %f %f\n", loads, insns, madds);
    return 0;
}
"""

MULTIPLY = re.compile(r"^v?p?(madd|mul|fmadd|fmul)")


def classify(text):
    """(load, store, multiply) of one instruction in AT&T syntax."""
    parts = text.split(None, 1)
    if not parts:
        return 0, 0, 0
    mnem, ops = parts[0], parts[1] if len(parts) > 1 else ""
    operands = [o.strip() for o in re.split(r",(?![^(]*\))", ops)] if ops else []
    mem = [i for i, o in enumerate(operands) if "(" in o]
    if mnem.startswith(("lea", "nop", "prefetch")) or not mem:
        return 0, 0, 1 if MULTIPLY.match(mnem) else 0
    last = len(operands) - 1
    store = 1 if last in mem and not mnem.startswith(("cmp", "test", "vptest", "bt")) else 0
    load = 1 if any(i != last for i in mem) or (store and not mnem.startswith(("mov", "vmov", "stos", "set"))) \
        or (last in mem and not store) else 0
    return load, store, 1 if MULTIPLY.match(mnem) else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cases", default="ABCDEF")
    ap.add_argument("--readme")
    args = ap.parse_args()
    nbuild = f"{nm.BUILD}-native-lib"
    nm.run(["cmake", "-S", nm.ROOT, "-B", nbuild, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
            "-DZU_BUILD_TESTS=OFF", "-DZU_BUILD_TOOLS=OFF", "-DZU_BUILD_GST=OFF", "-DZU_BUILD_ALSA=OFF"])
    nm.run(["cmake", "--build", nbuild, "-j", "4", "--target", "zuresample_static"])
    exe = f"{nm.BUILD}-x86-static"
    nm.run(["g++", "-O2", "-std=c++20", "-static", f"-I{nm.ROOT}/include", f"-I{nm.ROOT}/src/platform",
            os.path.join(nm.ROOT, "bench/neon_mca_driver.cpp"), os.path.join(nbuild, "libzuresample.a"), "-o", exe])
    ceil_exe = f"{nm.BUILD}-ceilings"
    subprocess.run(["gcc", "-O2", "-mavx2", "-x", "c", "-", "-o", ceil_exe], input=CEILINGS_C, text=True,
                   check=True)
    core = os.environ.get("ZU_BENCH_CORE", "13")
    loads_s, insns_s, madds_s = map(float, nm.run(["taskset", "-c", core, ceil_exe]).split())
    code = {a: t for a, t in nm.disassembly(exe).items()}
    kinds = {a: classify(t) for a, t in code.items()}
    lines = [f"One core of a shared machine: {loads_s / 1e9:.2f} G 256-bit loads/s, {insns_s / 1e9:.2f} G simple "
             f"instructions/s, {madds_s / 1e9:.2f} G vpmaddwd/s (independent chains).  Per output frame, best set "
             "(AVX2), and the M frames/s each rate alone allows:",
             "",
             "| case | instructions | loads | stores | multiplies | loads bound | instructions bound | "
             "multiplies bound | measured |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    emulator = ["qemu-x86_64", "-cpu", "max"]
    for case in args.cases:
        f1, c1, b1 = nm.trace(emulator, exe, case, "best", 1)
        f3, c3, b3 = nm.trace(emulator, exe, case, "best", 3)
        blocks = {**b1, **b3}
        tot = [0, 0, 0, 0]
        for addr, n in c3.items():
            extra = n - c1.get(addr, 0)
            if extra <= 0 or addr not in blocks:
                continue
            for a in blocks[addr]:
                k = kinds.get(a, (0, 0, 0))
                tot[0] += extra
                tot[1] += extra * k[0]
                tot[2] += extra * k[1]
                tot[3] += extra * k[2]
        frames = f3 - f1
        per = [t / frames for t in tot]
        ns = float(nm.run(["taskset", "-c", core, exe, case, "best", "time"]))
        bound = lambda rate, count: f"{rate / count / 1e6:.0f}" if count > 0 else "-"  # noqa: E731
        lines.append(f"| {nm.CASES[case]} | {per[0]:.1f} | {per[1]:.1f} | {per[2]:.1f} | {per[3]:.1f} | "
                     f"{bound(loads_s, per[1])} | {bound(insns_s, per[0])} | {bound(madds_s, per[3])} | "
                     f"{1e3 / ns:.0f} |")
        print(lines[-1], flush=True)
    print("\n".join(lines[:4]))
    if args.readme:
        nm.write_block(args.readme, "instruction-mix", lines)


if __name__ == "__main__":
    sys.exit(main())
