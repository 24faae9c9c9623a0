#!/usr/bin/python3
"""zuresample's presets against scipy.signal.resample_poly and resampy, from Python.

For each rate pair every method is measured the same way, then timed on 10 s
of stereo noise, float32 and int16 in and out (the peers convert int16 to
float and back, as a user would).  Run it from an environment where the
package imports (pip-installed, or PYTHONPATH=<build>/python), pinned:

    taskset -c 11 /usr/bin/python3 bench/python_bench.py [--repeat 5] [--readme README.md]

Measurement (the same for every method, on the float path): single tones
(10 at a time, one per channel) on a 10 Hz grid, periodic, so that one
steady-state period of the output gives exact bins.  Passband: the highest
tone, as a fraction of the lower Nyquist, below which every tone's gain is
within 0.1 dB.  Stopband: the smallest distance in dB from a tone's input
level to anything else in the output (images, aliases, the tone itself where
it should vanish), except what lands in the method's own transition band,
mirrored about the lower Nyquist: [p - g, 2 - p + g] x Nyquist for passband
p, widened by g, two steps of the passband grid (the edge is known to a
step).  Quality is measured on the float path; int16 adds 16-bit rounding.
"""

import argparse
import math
import re
import statistics
import sys
import time

import numpy as np
import resampy
import scipy.signal

import zuresample

PAIRS = [(44100, 48000), (48000, 16000), (44100, 22050)]
PERIOD = 0.1  # seconds: every rate here has a whole number of frames in it
TONES_PER_CALL = 10  # the exact engines take up to 10 channels


def _zu(quality):
    def run(x, in_rate, out_rate):
        return zuresample.resample(x, in_rate, out_rate, quality)
    return run


def _poly(beta):
    def run(x, in_rate, out_rate):
        g = math.gcd(in_rate, out_rate)
        return scipy.signal.resample_poly(x, out_rate // g, in_rate // g, axis=0, window=("kaiser", beta))
    return run


def _poly_designed(ripple_db, edge):
    """resample_poly with a Kaiser FIR designed for the pair: attenuation ripple_db, transition edge..2-edge of the
    lower Nyquist (centred on it, as resample_poly's own filters are).  Designed once per pair, outside the timing."""
    filters = {}

    def run(x, in_rate, out_rate):
        g = math.gcd(in_rate, out_rate)
        up, down = out_rate // g, in_rate // g
        if (up, down) not in filters:
            width = 2 * (1 - edge) / max(up, down)  # of the upsampled Nyquist
            numtaps, beta = scipy.signal.kaiserord(ripple_db, width)
            numtaps |= 1
            filters[(up, down)] = scipy.signal.firwin(numtaps, 1 / max(up, down), window=("kaiser", beta))
        return scipy.signal.resample_poly(x, up, down, axis=0, window=filters[(up, down)])
    return run


def _resampy(name):
    def run(x, in_rate, out_rate):
        return resampy.resample(x, in_rate, out_rate, axis=0, filter=name)
    return run


METHODS = [(f"zuresample {q}", _zu(q), True) for q in zuresample.QUALITIES] + [
    ("resample_poly (kaiser 5, default)", _poly(5.0), False),
    ("resample_poly (kaiser 10)", _poly(10.0), False),
    ("resample_poly (FIR 130 dB, 0.95-1.05)", _poly_designed(130, 0.95), False),
    ("resample_poly (FIR 145 dB, 0.97-1.03)", _poly_designed(145, 0.97), False),
    ("resampy kaiser_fast", _resampy("kaiser_fast"), False),
    ("resampy kaiser_best", _resampy("kaiser_best"), False),
]


def _steady_spectrum(run, freqs, in_rate, out_rate, native_float32):
    """Amplitude spectra (one row per tone, 1.0 = the tone's input amplitude) of one steady period of the
    output of half-scale tones."""
    periods = 4
    n = int(round(PERIOD * in_rate)) * periods
    t = np.arange(n)[:, None] / in_rate
    x = 0.5 * np.sin(2 * np.pi * np.asarray(freqs)[None, :] * t)
    x = x.astype(np.float32 if native_float32 else np.float64)
    y = np.asarray(run(x, in_rate, out_rate), np.float64)
    p = int(round(PERIOD * out_rate))
    seg = y[2 * p:3 * p]  # past the filter's start, short of its end
    return np.abs(np.fft.rfft(seg, axis=0)).T * 2 / p / 0.5  # relative to the tone's amplitude


def measure(run, in_rate, out_rate, native_float32):
    nyq = min(in_rate, out_rate) / 2
    step = 1 / PERIOD
    # Passband tones: below the lower Nyquist.
    pass_f = np.arange(step * 2, nyq, step * max(1, int(nyq / step / 200)))
    gains = []
    for i in range(0, len(pass_f), TONES_PER_CALL):
        f = pass_f[i:i + TONES_PER_CALL]
        spectrum = _steady_spectrum(run, f, in_rate, out_rate, native_float32)
        gains.extend(spectrum[j, int(round(f[j] / step))] for j in range(len(f)))
    gains_db = 20 * np.log10(np.maximum(gains, 1e-30))
    bad = np.nonzero(np.abs(gains_db) > 0.1)[0]
    passband = (pass_f[bad[0] - 1] if len(bad) and bad[0] > 0 else (0 if len(bad) else pass_f[-1])) / nyq
    # Stopband tones: all over the input band.
    stop_f = np.arange(step * 3, in_rate / 2, step * max(1, int(in_rate / 2 / step / 256)))
    worst = 0.0
    out_bins = np.arange(int(round(PERIOD * out_rate)) // 2 + 1) * step
    # The edge is known to a grid step of the passband tones: that much more is excused on both sides.
    slack = 2 * (pass_f[1] - pass_f[0]) / nyq
    excused = (out_bins >= (passband - slack) * nyq) & (out_bins <= (2 - passband + slack) * nyq)
    for i in range(0, len(stop_f), TONES_PER_CALL):
        f = stop_f[i:i + TONES_PER_CALL]
        spectrum = _steady_spectrum(run, f, in_rate, out_rate, native_float32)
        for j in range(len(f)):
            s = spectrum[j].copy()
            if f[j] < out_rate / 2:
                s[int(round(f[j] / step))] = 0  # the tone itself, where it belongs
            s[excused] = 0
            worst = max(worst, s.max())
    stopband = -20 * np.log10(max(worst, 1e-30))
    return passband, stopband


def _noise(frames, dtype):
    rng = np.random.default_rng(5)
    x = 0.25 * rng.standard_normal((frames, 2))
    if dtype == np.int16:
        return np.clip(np.round(x * 32767), -32768, 32767).astype(np.int16)
    return x.astype(np.float32)


def _timed(run, x, in_rate, out_rate, is_zu, repeat):
    if is_zu or x.dtype == np.float32:
        if is_zu:
            call = lambda: run(x, in_rate, out_rate)
        else:
            call = lambda: run(x, in_rate, out_rate).astype(np.float32)
    else:
        def call():
            y = run(x.astype(np.float32) / 32768, in_rate, out_rate)
            return np.clip(np.round(y * 32768), -32768, 32767).astype(np.int16)
    call()  # warm up (resampy's JIT, page faults)
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        call()
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--readme", help="replace the table between the python_bench markers in this file")
    args = ap.parse_args()

    lines = ["| pair | method | passband | stopband dB | float32 ms | int16 ms |", "|---|---|---:|---:|---:|---:|"]
    summary = []
    for in_rate, out_rate in PAIRS:
        rows = []
        for name, run, is_zu in METHODS:
            passband, stopband = measure(run, in_rate, out_rate, is_zu)
            ms = {}
            for dtype in (np.float32, np.int16):
                x = _noise(int(args.seconds * in_rate), dtype)
                ms[dtype] = 1000 * _timed(run, x, in_rate, out_rate, is_zu, args.repeat)
            rows.append((name, passband, stopband, ms[np.float32], ms[np.int16], is_zu))
            print(f"{in_rate}->{out_rate} {name}: {passband:.3f} {stopband:.1f} dB "
                  f"{ms[np.float32]:.1f} ms {ms[np.int16]:.1f} ms", file=sys.stderr)
        for name, passband, stopband, f32, i16, is_zu in rows:
            lines.append(f"| {in_rate} → {out_rate} | {name} | {passband:.3f} | {round(stopband)} | {f32:.1f} | "
                         f"{i16:.1f} |")
        for name, passband, stopband, f32, i16, is_zu in rows:
            if not is_zu:
                continue
            peers = [r for r in rows if not r[5] and r[2] >= stopband]
            if not peers:
                summary.append(f"| {in_rate} → {out_rate} | {name} ({round(stopband)} dB) | no peer reaches it | – | – |")
                continue
            fast32 = min(peers, key=lambda r: r[3])
            fast16 = min(peers, key=lambda r: r[4])
            summary.append(f"| {in_rate} → {out_rate} | {name} ({round(stopband)} dB) | {fast32[0]} ({round(fast32[2])} dB) "
                           f"| {fast32[3] / f32:.1f}x | {fast16[4] / i16:.1f}x |")
    lines += ["", "Against the fastest peer that meets the same stopband:", "",
              "| pair | zuresample | fastest peer at that stopband (float32) | speed-up float32 | speed-up int16 |",
              "|---|---|---|---:|---:|"] + summary
    table = "\n".join(lines)
    print(table)
    if args.readme:
        text = open(args.readme).read()
        begin, end = "<!-- python_bench begin -->", "<!-- python_bench end -->"
        if begin not in text or end not in text:
            sys.exit(f"{args.readme}: no {begin} ... {end} markers")
        text = re.sub(re.escape(begin) + ".*?" + re.escape(end), lambda m: f"{begin}\n{table}\n{end}", text,
                      flags=re.S)
        open(args.readme, "w").write(text)


if __name__ == "__main__":
    main()
