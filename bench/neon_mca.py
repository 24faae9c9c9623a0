#!/usr/bin/python3
"""Estimated NEON and scalar-ARM cost of the kernels' inner loops.

With no ARM machine at hand, each kernel source is compiled to assembly for
armhf (armv7-a, NEON) and aarch64 with clang-14 at -O2, the innermost loop
of each kernel function is cut out by its labels (the lines from a label to
the last backward branch to it, with no other loop inside), and llvm-mca
runs it on the Cortex-A53 and Cortex-A72 models (LLVM 14 has no A53 model
for 32-bit ARM code: "-" there).  The loop's steady cycles
per iteration (llvm-mca's total cycles over 200 iterations) divided by the
output frames one iteration makes gives cycles per output frame.  llvm-mca
reads the loop as straight code: branches inside it count as taken once,
and loads hit the L1 cache.

Usage: bench/neon_mca.py [--markdown]   (from the source tree)
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDES = ["include", "src/platform", "src/linear_src", "src/resample_v2", "src/resampler2X",
            "src/bandlimited", "src/resample_rom", "src/stream"]
TARGETS = {
    "armhf": ["--target=arm-linux-gnueabihf", "-march=armv7-a", "-mfpu=neon", "-mfloat-abi=hard"],
    "aarch64": ["--target=aarch64-linux-gnu"],
}
MCA_TRIPLE = {"armhf": "armv7a-linux-gnueabihf", "aarch64": "aarch64-linux-gnu"}
CORES = ["cortex-a53", "cortex-a72"]

# (kernel, set, source, pattern of the demangled function, output frames per
# iteration of its innermost loop).
KERNELS = [
    ("linear 48000->44100 stereo 16-bit", "scalar", "src/linear_src/linear_src_process.cpp",
     r"interpolate<zu::isa_base::EmitLinearRef, short, 2>", 1),
    ("linear 48000->44100 stereo 16-bit", "neon", "src/linear_src/linear_interp_neon.cpp",
     r"interpolate_grouped<.*GroupLanes4<.*Neon>.*short, 2>", 4),
    ("linear 48000->44100 mono 16-bit", "scalar", "src/linear_src/linear_src_process.cpp",
     r"interpolate<zu::isa_base::EmitLinearRef, short, 1>", 1),
    ("linear 48000->44100 mono 16-bit", "neon", "src/linear_src/linear_interp_neon.cpp",
     r"interpolate_grouped<.*GroupLanes4<.*Neon>.*short, 1>", 4),
    ("linear 48000->44100 6 channels 16-bit", "scalar", "src/linear_src/linear_src_process.cpp",
     r"interpolate<zu::isa_base::EmitLinearRef, short, 6>", 1),
    ("linear 48000->44100 6 channels 16-bit", "neon", "src/linear_src/linear_interp_neon.cpp",
     r"interpolate<.*EmitLanes<.*Neon>.*short, 6>", 1),
    ("volume stereo 16-bit", "scalar", "src/linear_src/volume.cpp", r"volume16|volume_tail<short>", 0.5),
    ("volume stereo 16-bit", "neon", "src/linear_src/volume_neon.cpp", r"volume16", 4),
]

MULTIPLY = re.compile(r"^\s*(v?q?d?mul|v?mla|v?mls|smull|smlal|umull|umlal|sqdmulh|sqrdmulh|mul|mla|smla|smul|"
                      r"vqdmulh|vmull|vmlal|madd|msub|smaddl|smulh)", re.I)


def compile_asm(source, target):
    out = tempfile.NamedTemporaryFile(suffix=".s", delete=False).name
    cmd = ["clang++-14", *TARGETS[target], "-O2", "-std=c++20", "-fno-exceptions", "-fno-rtti", "-DNDEBUG",
           *[f"-I{os.path.join(ROOT, i)}" for i in INCLUDES], "-S", "-o", out, os.path.join(ROOT, source)]
    subprocess.run(cmd, check=True)
    with open(out) as f:
        text = f.read()
    os.unlink(out)
    return text


def demangle(names):
    r = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True)
    return r.stdout.splitlines()


def functions(asm):
    """Function name -> its lines, for every function of the assembly."""
    lines = asm.splitlines()
    names = [m.group(1) for m in (re.match(r"\s*\.type\s+([^,]+),\s*[%@]function", l) for l in lines) if m]
    out = {}
    for name, pretty in zip(names, demangle(names)):
        start = next((i for i, l in enumerate(lines) if l.startswith(f"{name}:")), None)
        if start is None:
            continue
        end = start + 1
        while end < len(lines) and not lines[end].lstrip().startswith(".size"):
            end += 1
        out[pretty] = lines[start + 1:end]
    return out


BRANCH = re.compile(r"^\s*(b(?:\.?[a-z]{2})?|cbn?z|tbn?z|bne|beq|blt|bgt|ble|bge|blo|bhi|bls|bhs|bmi|bpl)\s+"
                    r"(?:[^,]+,\s*)*(\.L\w+)\s*$")


def innermost_loops(body):
    labels = {}
    loops = []
    for i, line in enumerate(body):
        m = re.match(r"^(\.L\w+):", line)
        if m:
            labels[m.group(1)] = i
            continue
        b = BRANCH.match(line)
        if b and b.group(2) in labels and labels[b.group(2)] < i:
            loops.append((labels[b.group(2)], i))
    # Keep the last backward branch per label, then those with no loop inside.
    last = {}
    for s, e in loops:
        last[s] = max(e, last.get(s, e))
    spans = sorted(last.items())
    inner = [(s, e) for s, e in spans if not any(s < s2 and e2 <= e for s2, e2 in spans if (s2, e2) != (s, e))]
    return [[l for l in body[s + 1:e + 1] if l.startswith("\t") and not l.lstrip().startswith((".", "//", "@"))]
            for s, e in inner]


def mca_cycles(code, target, cpu):
    iters = 200
    r = subprocess.run(["llvm-mca-14", f"-mtriple={MCA_TRIPLE[target]}", f"-mcpu={cpu}", f"-iterations={iters}"],
                       input="\n".join(code) + "\n", capture_output=True, text=True)
    m = re.search(r"Total Cycles:\s+(\d+)", r.stdout)
    return int(m.group(1)) / iters if m else None


def main():
    rows = []
    cache = {}
    for kernel, kset, source, pattern, frames in KERNELS:
        for target in TARGETS:
            key = (source, target)
            if key not in cache:
                cache[key] = functions(compile_asm(source, target))
            funcs = [(n, b) for n, b in cache[key].items() if re.search(pattern, n)]
            loops = [l for _, b in funcs for l in innermost_loops(b)]
            if not loops:
                rows.append((kernel, kset, target, "-", "-", "-", "-", "-"))
                continue
            loop = max(loops, key=len)  # the kernel's body, not a set-up or tail loop
            muls = sum(1 for l in loop if MULTIPLY.match(l))
            cyc = [mca_cycles(loop, target, cpu) for cpu in CORES]
            per = [f"{c / frames:.1f}" if frames and c is not None else "-" for c in cyc]
            it = [f"{c:.1f}" if c is not None else "-" for c in cyc]
            rows.append((kernel, kset, target, str(len(loop)), str(muls), f"{it[0]} / {it[1]}",
                         str(frames) if frames else "-", f"{per[0]} / {per[1]}"))
    print("| kernel | set | target | instructions per iteration | multiplies per iteration | cycles per iteration "
          "A53 / A72 | output frames per iteration | cycles per output frame A53 / A72 |")
    print("|---|---|---|---:|---:|---:|---:|---:|")
    for r in rows:
        print("| " + " | ".join(r) + " |")


if __name__ == "__main__":
    sys.exit(main())
