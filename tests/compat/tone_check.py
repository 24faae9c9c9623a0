#!/usr/bin/python3
"""Measures a converted tone file: frames, and for each channel the level
and SINAD of its tone (a least-squares sine at the known frequency, DC
included, over the middle of the file) and optionally the time offset of
that sine from a tone that starts at time 0.  Prints one line; exits 1 when
a limit given is not met.

  tone_check.py FILE --rate 48000 --freqs 997,1499 --amp 0.5 \
      [--raw s16|f32 --channels 2] [--frames N [--frames-tol T]] \
      [--min-sinad DB] [--max-offset FRAMES] [--span N]

--span measures only the first N frames (a player pads its last period).
"""
import argparse
import sys
import warnings

import numpy as np
from scipy.io import wavfile


def load(args):
    if args.raw:
        dtype = {"s16": "<i2", "f32": "<f4"}[args.raw]
        data = np.fromfile(args.file, dtype=dtype).reshape(-1, args.channels)
    else:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            _, data = wavfile.read(args.file)
        if data.ndim == 1:
            data = data[:, None]
    if data.dtype == np.int16:
        return data.astype(np.float64) / 32768.0
    if data.dtype == np.int32:
        return data.astype(np.float64) / 2147483648.0
    return data.astype(np.float64)


def fit(x, rate, freq, start):
    n = np.arange(start, start + len(x))
    w = 2.0 * np.pi * freq / rate
    basis = np.stack([np.sin(w * n), np.cos(w * n), np.ones(len(x))], axis=1)
    coef, *_ = np.linalg.lstsq(basis, x, rcond=None)
    model = basis @ coef
    resid = x - model
    amp = np.hypot(coef[0], coef[1])
    sinad = 10.0 * np.log10((amp * amp / 2.0) / max(np.mean(resid * resid), 1e-30))
    # The fitted sine is amp * sin(w * (n - offset)).
    phase = np.arctan2(coef[1], coef[0])
    offset = -phase / w
    return amp, sinad, offset


def main():
    p = argparse.ArgumentParser()
    p.add_argument("file")
    p.add_argument("--rate", type=float, required=True)
    p.add_argument("--freqs", required=True)
    p.add_argument("--amp", type=float, required=True)
    p.add_argument("--raw")
    p.add_argument("--channels", type=int, default=1)
    p.add_argument("--frames", type=int)
    p.add_argument("--frames-tol", type=int, default=0)
    p.add_argument("--min-sinad", type=float)
    p.add_argument("--max-offset", type=float)
    p.add_argument("--span", type=int)
    p.add_argument("--label", default="")
    args = p.parse_args()
    data = load(args)
    frames = data.shape[0]
    freqs = [float(f) for f in args.freqs.split(",")]
    ok = True
    parts = [f"{args.label} frames {frames}"]
    if args.frames is not None and abs(frames - args.frames) > args.frames_tol:
        parts.append(f"(want {args.frames})")
        ok = False
    span = min(frames, args.span) if args.span else frames
    skip = span // 10
    for c, freq in enumerate(freqs):
        amp, sinad, offset = fit(data[skip:span - skip, c], args.rate, freq, skip)
        level = 20.0 * np.log10(amp / args.amp)
        parts.append(f"ch{c}: level {level:+.3f} dB, SINAD {sinad:.1f} dB, offset {offset:+.3f}")
        if abs(level) > 0.1:
            ok = False
        if args.min_sinad is not None and sinad < args.min_sinad:
            ok = False
        if args.max_offset is not None and abs(offset) > args.max_offset:
            ok = False
    print(("ok   " if ok else "FAIL ") + "; ".join(parts))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
