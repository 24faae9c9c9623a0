#!/usr/bin/python3
"""Measures every engine and preset on a set of rate pairs and writes plots
and a markdown table into docs/quality/.

    scripts/quality_report.py [--build DIR] [--out DIR]

The band-limited presets run through bl-convert (24-bit path), the exact
quality (the specified engines) through zu-resample on 16-bit stereo WAV,
both from the build folder.  For each pair: the frequency response (impulse
response's spectrum and tone gains), the impulse response, the worst image or
alias of a tone sweep outside the transition band, and the SINAD of 1 kHz at
-6 dBFS.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
import scipy.io.wavfile as wavfile
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

PRESETS = ["low", "medium", "high", "very_high"]
ENGINES = ["exact"] + PRESETS
PASS = {"low": 0.80, "medium": 0.90, "high": 0.95, "very_high": 0.97}
PAIRS = [(44100, 48000), (48000, 44100), (96000, 48000), (48000, 8000), (8000, 44100), (44100, 96000)]
README_PAIRS = PAIRS[:3]
SPAN = 16384  # output frames analysed
AMP = 0.5  # -6 dBFS
LOBE = 10  # main-lobe half width of the analysis window, bins


class Runner:
    def __init__(self, build):
        self.bl = os.path.join(build, "tools", "bl-convert")
        self.zr = os.path.join(build, "tools", "zu-resample", "zu-resample")
        for p in (self.bl, self.zr):
            if not os.access(p, os.X_OK):
                sys.exit(f"quality_report: {p} is missing; build the project first")
        self.tmp = tempfile.mkdtemp(prefix="zu-quality-")

    def convert(self, engine, fin, fout, x):
        """x: frames x channels of floats in [-1, 1); returns the output the same way."""
        if engine == "exact":
            return self._exact(fin, fout, x)
        q = np.clip(np.round(x * 8388607.0), -8388608, 8388607).astype(np.int32) * 256
        r = subprocess.run([self.bl, str(fin), str(fout), str(x.shape[1]), engine, "s32"],
                           input=q.astype("<i4").tobytes(), capture_output=True, check=True)
        y = np.frombuffer(r.stdout, dtype="<i4").reshape(-1, x.shape[1])
        return y.astype(np.float64) / (8388607.0 * 256)

    def _exact(self, fin, fout, x):
        outs = []
        for c in range(0, x.shape[1], 2):
            pair = x[:, c:c + 2]
            if pair.shape[1] == 1:
                pair = np.repeat(pair, 2, axis=1)
            src = os.path.join(self.tmp, "in.wav")
            dst = os.path.join(self.tmp, "out.wav")
            wavfile.write(src, fin, np.clip(np.round(pair * 32767.0), -32768, 32767).astype(np.int16))
            subprocess.run([self.zr, "-q", src, dst, "--rate", str(fout)], check=True)
            _, y = wavfile.read(dst)
            outs.append(y.astype(np.float64) / 32767.0)
        y = np.concatenate(outs, axis=1)
        return y[:, :x.shape[1]]


def settle_frames(fin, fout):
    return int(400 * max(1.0, fout / fin)) + 64


def tones(fin, fout, freqs, amp=AMP):
    """Output of tones (one per channel), the SPAN analysed frames."""
    s = settle_frames(fin, fout)
    n_in = int((SPAN + 2 * s) * fin / fout) + 1
    t = np.arange(n_in) / fin
    return np.sin(2 * np.pi * np.outer(t, freqs)) * amp, s


def fit(y, cycles):
    n = np.arange(len(y))
    m = np.stack([np.cos(2 * np.pi * cycles * n), np.sin(2 * np.pi * cycles * n), np.ones(len(y))], axis=1)
    coef, *_ = np.linalg.lstsq(m, y, rcond=None)
    res = y - m @ coef
    amp = np.hypot(coef[0], coef[1])
    return amp, np.mean(res ** 2)


def spectrum(y):
    w = np.kaiser(len(y), 26.0)
    return 2 * np.abs(np.fft.rfft(y * w)) / w.sum()


def db(v):
    return 20 * np.log10(np.maximum(v, 1e-15))


def measure(run, engine, fin, fout):
    low_nyq = min(fin, fout) / 2
    edge = PASS.get(engine, 0.9)
    # The sweep over the input band, finer near the band edge.
    sweep = np.concatenate([np.linspace(0.01, 0.99, 98) * fin / 2,
                            np.linspace(0.70, 1.0, 61) * low_nyq])
    sweep = np.unique(np.round(sweep, 3))
    sweep = sweep[sweep < 0.995 * fin / 2]
    gains = np.full(len(sweep), np.nan)
    spurs = np.zeros(len(sweep))
    levels = np.zeros(len(sweep))
    bin_hz = fout / SPAN
    fk = np.arange(SPAN // 2 + 1) * bin_hz
    # Images and aliases count outside the transition band of the preset's
    # edge (the exact engines: the 0.90 edge, for a like-for-like figure).
    allowed = (fk <= edge * low_nyq) | (fk >= (2 - edge) * low_nyq)
    for i in range(0, len(sweep), 32):
        f = sweep[i:i + 32]
        x, s = tones(fin, fout, f)
        y = run.convert(engine, fin, fout, x)[s:s + SPAN]
        for j, hz in enumerate(f):
            mag = spectrum(y[:, j])
            levels[i + j] = db(mag.max() / AMP)
            mask = allowed.copy()
            if hz < fout / 2:
                mask &= np.abs(fk - hz) > LOBE * bin_hz
                gains[i + j] = db(fit(y[:, j], hz / fout)[0] / AMP)
            spurs[i + j] = db(mag[mask].max() / AMP)
    # -0.1 dB point: the first tone below it, as a fraction of the lower Nyquist.
    below = np.where(np.nan_to_num(gains, nan=-300) < -0.1)[0]
    inband = sweep[: below[0]] if len(below) else sweep
    pass_edge = inband.max() / low_nyq if len(inband) else 0.0
    x, s = tones(fin, fout, np.array([1000.0]))
    y = run.convert(engine, fin, fout, x)[s:s + SPAN, 0]
    a, res = fit(y, 1000.0 / fout)
    sinad = 10 * np.log10((a * a / 2) / res)
    # Impulse response: one impulse in the middle of silence.
    n_in = int(8192 * fin / fout) + 1
    x = np.zeros((n_in, 1))
    x[n_in // 2, 0] = AMP
    h = run.convert(engine, fin, fout, x)[:, 0] / AMP
    return dict(sweep=sweep, gains=gains, spurs=spurs, levels=levels, pass_edge=min(pass_edge, 1.0),
                stop=-spurs.max(), sinad=sinad, impulse=h, edge=edge)


def plot_pair(fin, fout, results, path):
    fig, ax = plt.subplots(2, 2, figsize=(13, 8.5))
    colors = {"exact": "black", "low": "tab:orange", "medium": "tab:green", "high": "tab:blue",
              "very_high": "tab:purple"}
    low_nyq = min(fin, fout) / 2
    for eng, r in results.items():
        h = r["impulse"]
        ax[0, 0].plot(r["sweep"] / 1000, r["levels"], color=colors[eng], label=eng, lw=0.9)
        ax[0, 1].plot(r["sweep"] / 1000, r["gains"], color=colors[eng], label=eng, lw=0.9)
        ax[1, 0].plot(r["sweep"] / 1000, r["spurs"], color=colors[eng], label=eng, lw=0.9)
        peak = int(np.argmax(np.abs(h)))
        lo, hi = max(0, peak - 60), min(len(h), peak + 60)
        ax[1, 1].plot(np.arange(lo, hi) - peak, h[lo:hi] * fin / fout, color=colors[eng], label=eng, lw=0.9)
    ax[0, 0].set(title="Frequency response: each tone's strongest output (itself or its alias)",
                 xlabel="input tone, kHz", ylabel="dB", ylim=(-180, 5))
    ax[0, 1].set(title="Passband (tone gain)", xlabel="kHz", ylabel="dB", ylim=(-1.0, 0.2),
                 xlim=(0.6 * low_nyq / 1000, low_nyq / 1000))
    ax[1, 0].set(title="Worst image / alias of a tone (outside the transition band)", xlabel="input tone, kHz",
                 ylabel="dB", ylim=(-180, 0))
    ax[1, 1].set(title="Impulse response (scaled by in/out)", xlabel="output frames from the peak")
    for a in ax.flat:
        a.grid(alpha=0.3)
        a.legend(fontsize=8)
    fig.suptitle(f"{fin} -> {fout} Hz")
    fig.tight_layout()
    fig.savefig(path, dpi=80)
    plt.close(fig)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--out", default="docs/quality")
    args = ap.parse_args()
    run = Runner(args.build)
    os.makedirs(args.out, exist_ok=True)
    rows = []
    for fin, fout in PAIRS:
        results = {}
        for eng in ENGINES:
            results[eng] = measure(run, eng, fin, fout)
            r = results[eng]
            rows.append((fin, fout, eng, r["pass_edge"], r["stop"], r["sinad"]))
            print(f"{fin:6d} -> {fout:6d} {eng:9s} passband {r['pass_edge']:.3f}  stopband {r['stop']:.1f} dB  "
                  f"SINAD {r['sinad']:.1f} dB", flush=True)
        plot_pair(fin, fout, results, os.path.join(args.out, f"quality_{fin}_{fout}.png"))
    with open(os.path.join(args.out, "README.md"), "w") as f:
        f.write("# Measured quality\n\n")
        f.write("Written by `scripts/quality_report.py`.  Passband: the -0.1 dB point as a fraction of the lower "
                "Nyquist frequency (tone sweep, 0.005 steps near the edge).  Stopband: the worst image or alias "
                "of a -6 dBFS tone sweep landing outside the transition band, relative to the tone.  SINAD: "
                "1 kHz at -6 dBFS.  The presets run on the 24-bit path, `exact` (the specified engines) on "
                "16-bit stereo, so its figures are bounded by 16 bits.\n\n")
        f.write(table(rows))
        for fin, fout in PAIRS:
            f.write(f"\n![{fin} -> {fout}](quality_{fin}_{fout}.png)\n")


def table(rows):
    out = ["| pair | engine | passband | stopband dB | SINAD dB |", "|---|---|---:|---:|---:|"]
    for fin, fout, eng, p, s, q in rows:
        out.append(f"| {fin} → {fout} | {eng} | {p:.3f} | {s:.1f} | {q:.1f} |")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    main()
