#!/usr/bin/python3
"""Measures every engine and preset on a set of rate pairs and writes plots
and a markdown table into docs/quality/.

    scripts/quality_report.py [--build DIR] [--out DIR] [--readme README.md] [--peers]
    scripts/quality_report.py [--build DIR] --check README.md [--help-figures FILE]

Everything runs through the stream layer (zu_stream_*, aligned mode) of the
build folder's libzuresample.so: the band-limited presets on the 24-bit path,
the exact quality (the fixed engines) on 16-bit stereo.  For each pair:
the frequency response (each tone's strongest output component, and the tone
gains near the band edge), the impulse response, the worst image or alias of
a tone sweep outside the transition band, and the SINAD of 1 kHz at -6 dBFS
(below 8 kHz, the same fraction of the lower rate: 12.4 Hz at 101 -> 99).
With --peers, soxr, libsamplerate and speexdsp are measured the same way
(float path) into peers.md.

The summary table goes three ways from one measurement: docs/quality/README.md,
the README's quality table (between its quality-table markers, with --readme)
and docs/quality/help.txt, which zu-resample --help prints.  --check measures
the README's pairs afresh and fails when the README's table or help.txt
differs from the measurement by more than TOLERANCE.
"""
import argparse
import ctypes
import os
import sys

import numpy as np
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

PRESETS = ["low", "medium", "high", "very_high"]
ENGINES = ["exact"] + PRESETS
PASS = {"low": 0.80, "medium": 0.90, "high": 0.95, "very_high": 0.97}
PAIRS = [(44100, 48000), (48000, 44100), (96000, 48000), (48000, 8000), (8000, 44100), (44100, 96000),
         (192000, 44100), (101, 99), (1, 3), (3, 1), (10000000, 44100), (9600000, 10000000)]
# The exact quality's widest rate (ZU_LINEAR_MAX_RATE): pairs beyond it
# measure the presets only.
EXACT_MAX_RATE = 1952257
README_PAIRS = PAIRS[:3]
README_BEGIN = "<!-- quality-table:begin: written by scripts/quality_report.py -->"
README_END = "<!-- quality-table:end -->"
# How far a committed figure may sit from a fresh measurement: passband (of the
# lower Nyquist), stopband dB, SINAD dB.  The measurement is deterministic on
# one machine; the slack covers other CPUs' libm in the analysis.
TOLERANCE = (0.005, 1.0, 1.0)
SPAN = 16384  # output frames analysed
AMP = 0.5  # -6 dBFS
LOBE = 10  # main-lobe half width of the analysis window, bins


class Stream(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int32) for name in
                ("size", "in_rate", "out_rate", "channels", "format", "mode", "quality")]


QUALITY = {"exact": 0, "low": 1, "medium": 2, "high": 3, "very_high": 4}
S16, S32, ALIGNED = 0, 1, 1


class Runner:
    """Aligned zu_stream conversions over libzuresample.so (ctypes)."""

    def __init__(self, build):
        path = os.path.join(build, "libzuresample.so")
        if not os.path.exists(path):
            sys.exit(f"quality_report: {path} is missing; build the project first")
        self.lib = ctypes.CDLL(path)
        i32p = ctypes.POINTER(ctypes.c_int32)
        self.lib.zu_stream_create.restype = ctypes.c_void_p
        self.lib.zu_stream_create.argtypes = [ctypes.POINTER(Stream), i32p]
        self.lib.zu_stream_process.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, i32p,
                                               ctypes.c_void_p, ctypes.c_int32, i32p]
        self.lib.zu_stream_drain.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, i32p]
        self.lib.zu_stream_free.argtypes = [ctypes.c_void_p]

    def convert(self, engine, fin, fout, x):
        """x: frames x channels of floats in [-1, 1); returns the output the same way.  The presets
        run on the 24-bit path; exact on 16-bit stereo, the public calls' engines."""
        if engine == "exact":
            outs = []
            for c in range(0, x.shape[1], 2):
                pair = x[:, c:c + 2] if x.shape[1] > c + 1 else np.repeat(x[:, c:c + 1], 2, axis=1)
                q = np.clip(np.round(pair * 32767.0), -32768, 32767).astype(np.int16)
                outs.append(self._run(fin, fout, q, S16, 0).astype(np.float64) / 32767.0)
            return np.concatenate(outs, axis=1)[:, :x.shape[1]]
        q = np.clip(np.round(x * 8388607.0), -8388608, 8388607).astype(np.int32) * 256
        return self._run(fin, fout, q, S32, QUALITY[engine]).astype(np.float64) / (8388607.0 * 256)

    def _run(self, fin, fout, q, fmt, quality):
        frames, channels = q.shape
        cfg = Stream(ctypes.sizeof(Stream), fin, fout, channels, fmt, ALIGNED, quality)
        err = ctypes.c_int32(0)
        st = self.lib.zu_stream_create(ctypes.byref(cfg), ctypes.byref(err))
        if not st:
            sys.exit(f"quality_report: zu_stream_create {fin} -> {fout} quality {quality}: error {err.value}")
        q = np.ascontiguousarray(q)
        total = (2 * frames * fout + fin) // (2 * fin)
        out = np.zeros((total + 8192, channels), dtype=q.dtype)
        used, wrote = ctypes.c_int32(0), ctypes.c_int32(0)
        pos, made = 0, 0
        while pos < frames:
            self.lib.zu_stream_process(st, q[pos:].ctypes.data, frames - pos, ctypes.byref(used),
                                       out[made:].ctypes.data, len(out) - made, ctypes.byref(wrote))
            pos += used.value
            made += wrote.value
        while True:
            self.lib.zu_stream_drain(st, out[made:].ctypes.data, len(out) - made, ctypes.byref(wrote))
            made += wrote.value
            if wrote.value == 0 or made == len(out):
                break
        self.lib.zu_stream_free(st)
        return out[:made]


class SoxrQuality(ctypes.Structure):
    _fields_ = [("precision", ctypes.c_double), ("phase_response", ctypes.c_double),
                ("passband_end", ctypes.c_double), ("stopband_begin", ctypes.c_double),
                ("e", ctypes.c_void_p), ("flags", ctypes.c_ulong)]


class SrcData(ctypes.Structure):
    _fields_ = [("data_in", ctypes.c_void_p), ("data_out", ctypes.c_void_p),
                ("input_frames", ctypes.c_long), ("output_frames", ctypes.c_long),
                ("input_frames_used", ctypes.c_long), ("output_frames_gen", ctypes.c_long),
                ("end_of_input", ctypes.c_int), ("src_ratio", ctypes.c_double)]


SOXR = {"soxr quick": 0, "soxr low": 1, "soxr medium": 2, "soxr high": 4, "soxr very high": 6}
SRC = {"libsamplerate sinc fastest": 2, "libsamplerate sinc medium": 1, "libsamplerate sinc best": 0}
SPEEX = {f"speexdsp q{q}": q for q in (3, 5, 8, 10)}
PEERS = list(SOXR) + list(SRC) + list(SPEEX)
PEER_PAIRS = [(44100, 48000), (48000, 44100), (96000, 48000), (48000, 8000)]


class Peers:
    """The peer resamplers from Debian, float in and out, over ctypes."""

    def __init__(self):
        self.soxr = ctypes.CDLL("libsoxr.so.0")
        self.soxr.soxr_quality_spec.restype = SoxrQuality
        self.soxr.soxr_quality_spec.argtypes = [ctypes.c_ulong, ctypes.c_ulong]
        self.soxr.soxr_oneshot.restype = ctypes.c_char_p
        self.soxr.soxr_oneshot.argtypes = [ctypes.c_double, ctypes.c_double, ctypes.c_uint,
                                           ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p,
                                           ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t),
                                           ctypes.c_void_p, ctypes.POINTER(SoxrQuality), ctypes.c_void_p]
        self.src = ctypes.CDLL("libsamplerate.so.0")
        self.src.src_simple.argtypes = [ctypes.POINTER(SrcData), ctypes.c_int, ctypes.c_int]
        self.spx = ctypes.CDLL("libspeexdsp.so.1")
        self.spx.speex_resampler_init.restype = ctypes.c_void_p
        self.spx.speex_resampler_init.argtypes = [ctypes.c_uint32] * 4 + [ctypes.POINTER(ctypes.c_int)]
        self.spx.speex_resampler_process_interleaved_float.argtypes = [
            ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32), ctypes.c_void_p,
            ctypes.POINTER(ctypes.c_uint32)]
        self.spx.speex_resampler_get_output_latency.argtypes = [ctypes.c_void_p]
        self.spx.speex_resampler_destroy.argtypes = [ctypes.c_void_p]

    def convert(self, engine, fin, fout, x):
        x = np.ascontiguousarray(x, dtype=np.float32)
        frames, ch = x.shape
        room = int(frames * fout / fin) + 64
        out = np.zeros((room, ch), dtype=np.float32)
        if engine in SOXR:
            q = self.soxr.soxr_quality_spec(SOXR[engine], 0)
            done = ctypes.c_size_t(0)
            self.soxr.soxr_oneshot(fin, fout, ch, x.ctypes.data, frames, None, out.ctypes.data, room,
                                   ctypes.byref(done), None, ctypes.byref(q), None)
            return out[:done.value].astype(np.float64)
        if engine in SRC:
            d = SrcData(x.ctypes.data, out.ctypes.data, frames, room, 0, 0, 1, fout / fin)
            self.src.src_simple(ctypes.byref(d), SRC[engine], ch)
            return out[:d.output_frames_gen].astype(np.float64)
        err = ctypes.c_int(0)
        st = self.spx.speex_resampler_init(ch, fin, fout, SPEEX[engine], ctypes.byref(err))
        lag = self.spx.speex_resampler_get_output_latency(st)
        padded = np.ascontiguousarray(np.concatenate([x, np.zeros((4096, ch), np.float32)]))
        n_in, n_out = ctypes.c_uint32(len(padded)), ctypes.c_uint32(room + lag)
        out = np.zeros((room + lag, ch), dtype=np.float32)
        self.spx.speex_resampler_process_interleaved_float(st, padded.ctypes.data, ctypes.byref(n_in),
                                                           out.ctypes.data, ctypes.byref(n_out))
        self.spx.speex_resampler_destroy(st)
        return out[lag:n_out.value].astype(np.float64)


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


def sinad_hz(fin, fout):
    """1 kHz, scaled down with pairs whose lower rate is below 8 kHz."""
    return 1000.0 * min(1.0, min(fin, fout) / 8000.0)


def engines_for(fin, fout):
    return [e for e in ENGINES if e != "exact" or max(fin, fout) <= EXACT_MAX_RATE]


def measure(run, engine, fin, fout, edges=None, impulse=True):
    """Figures of one engine on one pair; stopbands for each of `edges` (default: the preset's)."""
    low_nyq = min(fin, fout) / 2
    edges = edges or [PASS.get(engine, 0.9)]
    # The sweep over the input band, finer near the band edge.
    sweep = np.concatenate([np.linspace(0.01, 0.99, 98) * fin / 2,
                            np.linspace(0.70, 1.0, 61) * low_nyq])
    sweep = np.unique(np.round(sweep, 3))
    sweep = sweep[sweep < 0.995 * fin / 2]
    gains = np.full(len(sweep), np.nan)
    spurs = np.zeros((len(edges), len(sweep)))
    levels = np.zeros(len(sweep))
    bin_hz = fout / SPAN
    fk = np.arange(SPAN // 2 + 1) * bin_hz
    # Images and aliases count outside the transition band of the preset's
    # edge (the exact engines: the 0.90 edge).
    allowed = [(fk <= e * low_nyq) | (fk >= (2 - e) * low_nyq) for e in edges]
    # Up to 32 tones a run, fewer where the input grows long (a steep fall
    # from megahertz rates), to bound the memory of one run.
    n_in = tones(fin, fout, np.zeros(0))[0].shape[0]
    group = int(max(1, min(32, 2e7 // n_in)))
    for i in range(0, len(sweep), group):
        f = sweep[i:i + group]
        x, s = tones(fin, fout, f)
        y = run.convert(engine, fin, fout, x)[s:s + SPAN]
        for j, hz in enumerate(f):
            mag = spectrum(y[:, j])
            levels[i + j] = db(mag.max() / AMP)
            off_tone = np.abs(fk - hz) > LOBE * bin_hz if hz < fout / 2 else np.ones(len(fk), bool)
            if hz < fout / 2:
                gains[i + j] = db(fit(y[:, j], hz / fout)[0] / AMP)
            for k, mask in enumerate(allowed):
                spurs[k, i + j] = db(mag[mask & off_tone].max() / AMP)
    # -0.1 dB point: the first tone below it, as a fraction of the lower Nyquist.
    below = np.where(np.nan_to_num(gains, nan=-300) < -0.1)[0]
    inband = sweep[: below[0]] if len(below) else sweep
    pass_edge = inband.max() / low_nyq if len(inband) else 0.0
    hz = sinad_hz(fin, fout)
    x, s = tones(fin, fout, np.array([hz]))
    y = run.convert(engine, fin, fout, x)[s:s + SPAN, 0]
    a, res = fit(y, hz / fout)
    sinad = 10 * np.log10((a * a / 2) / res)
    stops = [-row.max() for row in spurs]
    if not impulse:
        return dict(pass_edge=min(pass_edge, 1.0), stops=stops, sinad=sinad)
    # Impulse response: one impulse in the middle of silence.
    n_in = int(8192 * fin / fout) + 1
    x = np.zeros((n_in, 1))
    x[n_in // 2, 0] = AMP
    h = run.convert(engine, fin, fout, x)[:, 0] / AMP
    return dict(sweep=sweep, gains=gains, spurs=spurs[0], levels=levels, pass_edge=min(pass_edge, 1.0),
                stop=stops[0], sinad=sinad, impulse=h)


STOP = {"low": 80, "medium": 100, "high": 120, "very_high": 140}
COLORS = {"exact": "black", "low": "tab:orange", "medium": "tab:green", "high": "tab:blue",
          "very_high": "tab:purple"}


def mark_exit(ax, x, y, low):
    """Marks where a curve first leaves the chart below `low`."""
    y = np.nan_to_num(np.asarray(y, dtype=float), nan=np.inf)
    out = np.where(y < low)[0]
    if len(out):
        k = out[0]
        ax.plot([x[k]], [low], marker="v", color="tab:red", ms=9, clip_on=False)
        ax.annotate(f"below {low:g} dB from {x[k]:.2f} kHz: off the chart", (x[k], low), textcoords="offset points",
                    xytext=(8, 14), ha="left", fontsize=8, color="tab:red")


def plot_pair(fin, fout, results, path):
    """One column per engine: its response and worst alias against its targets, its passband, and its
    impulse response; a curve that leaves a chart is marked where it does."""
    engines = list(results)
    fig, ax = plt.subplots(3, len(engines), figsize=(3.6 * len(engines), 10), squeeze=False)
    low_nyq = min(fin, fout) / 2
    for col, eng in enumerate(engines):
        r = results[eng]
        khz = r["sweep"] / 1000
        color = COLORS[eng]
        a = ax[0, col]
        a.plot(khz, r["levels"], color=color, lw=0.9, label="strongest output")
        a.plot(khz, r["spurs"], color="tab:red", lw=0.7, label="worst image or alias")
        if eng in STOP:
            a.axhline(-STOP[eng], ls="--", color="0.3", lw=0.8, label=f"stopband target -{STOP[eng]} dB")
        if eng in PASS:
            a.axvline(PASS[eng] * low_nyq / 1000, ls=":", color="0.3", lw=0.8,
                      label=f"passband edge {PASS[eng]:.2f}")
        a.set(title=f"{eng}: response and aliases", xlabel="input tone, kHz", ylabel="dB relative to the tone",
              ylim=(-180, 5))
        a = ax[1, col]
        a.plot(khz, r["gains"], color=color, lw=0.9, label="tone gain")
        a.axhline(-0.1, ls="--", color="0.3", lw=0.8, label="-0.1 dB")
        if eng in PASS:
            a.axvline(PASS[eng] * low_nyq / 1000, ls=":", color="0.3", lw=0.8,
                      label=f"passband edge {PASS[eng]:.2f}")
        a.set(title=f"{eng}: passband", xlabel="input tone, kHz", ylabel="dB relative to the tone",
              ylim=(-1.0, 0.2), xlim=(0.6 * low_nyq / 1000, low_nyq / 1000))
        if eng not in PASS:
            # The fixed engines have no passband target and may droop off the chart early.
            window = (khz >= 0.6 * low_nyq / 1000) & (khz <= low_nyq / 1000)
            mark_exit(a, khz[window], np.asarray(r["gains"])[window], -1.0)
        a = ax[2, col]
        h = r["impulse"]
        peak = int(np.argmax(np.abs(h)))
        lo, hi = max(0, peak - 60), min(len(h), peak + 60)
        a.plot(np.arange(lo, hi) - peak, h[lo:hi] * fin / fout, color=color, lw=0.9, marker=".", ms=2)
        a.set(title=f"{eng}: impulse response", xlabel="output frames from the peak",
              ylabel="amplitude x in/out")
        for a in ax[:, col]:
            a.grid(alpha=0.3)
        ax[0, col].legend(fontsize=7, loc="lower left")
        ax[1, col].legend(fontsize=7, loc="center left")
    fig.suptitle(f"{fin} -> {fout} Hz (exact: the fixed engines of the host API, on 16 bits)")
    fig.tight_layout()
    fig.savefig(path, dpi=70)
    plt.close(fig)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--out", default="docs/quality")
    ap.add_argument("--peers", action="store_true", help="also measure soxr, libsamplerate and speexdsp")
    ap.add_argument("--readme", help="rewrite this README's quality table")
    ap.add_argument("--check", metavar="README", help="check this README's table (and --help-figures) afresh")
    ap.add_argument("--help-figures", default=None, help="the help text's figures (default OUT/help.txt)")
    args = ap.parse_args()
    run = Runner(args.build)
    help_path = args.help_figures or os.path.join(args.out, "help.txt")
    if args.check:
        sys.exit(check(run, args.check, help_path))
    os.makedirs(args.out, exist_ok=True)
    rows = []
    for fin, fout in PAIRS:
        results = {}
        for eng in engines_for(fin, fout):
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
                "1 kHz at -6 dBFS (below 8 kHz, the same fraction of the lower rate).  The presets run on the 24-bit path, `exact` (the fixed engines) on "
                "16-bit stereo, so its figures are bounded by 16 bits.\n\n")
        f.write("For the README, passband / stopband dB / SINAD dB:\n\n")
        f.write(summary(rows))
        f.write("\nEvery pair:\n\n")
        f.write(table(rows))
        for fin, fout in PAIRS:
            f.write(f"\n![{fin} -> {fout}](quality_{fin}_{fout}.png)\n")
    with open(help_path, "w") as f:
        f.write(help_figures(rows))
    if args.readme:
        with open(args.readme) as f:
            text = f.read()
        with open(args.readme, "w") as f:
            f.write(with_readme_table(text, summary(rows)))
    if args.peers:
        write_peers(os.path.join(args.out, "peers.md"))


def write_peers(path):
    """The peers measured the same way (float path), stopband counted against each preset's edge."""
    peers = Peers()
    out = ["# The peers, measured like the presets", "",
           "Written by `scripts/quality_report.py --peers` (float in and out, so no 24-bit rounding).  "
           "Passband: the -0.1 dB point.  Stopband: worst image or alias outside the transition band of "
           "the edge 0.80 / 0.90 / 0.95 / 0.97 (the presets' edges), dB.  SINAD: 1 kHz at -6 dBFS.", "",
           "| peer | pair | passband | stopband at 0.80 / 0.90 / 0.95 / 0.97 | SINAD dB |",
           "|---|---|---:|---|---:|"]
    for name in PEERS:
        for fin, fout in PEER_PAIRS:
            r = measure(peers, name, fin, fout, edges=[0.80, 0.90, 0.95, 0.97], impulse=False)
            stops = " / ".join(f"{v:.0f}" for v in r["stops"])
            line = f"| {name} | {fin} → {fout} | {r['pass_edge']:.3f} | {stops} | {r['sinad']:.1f} |"
            print(line, flush=True)
            out.append(line)
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def summary(rows):
    cells = {(fin, fout, eng): f"{p:.3f} / {s:.0f} / {q:.0f}" for fin, fout, eng, p, s, q in rows}
    out = ["| engine | " + " | ".join(f"{a} → {b}" for a, b in README_PAIRS) + " |",
           "|---|" + "---:|" * len(README_PAIRS)]
    for eng in ENGINES:
        out.append(f"| {eng} | " + " | ".join(cells[(a, b, eng)] for a, b in README_PAIRS) + " |")
    return "\n".join(out) + "\n"


def help_figures(rows):
    """The figures zu-resample --help prints: the README's cells, one line per quality."""
    cells = {(fin, fout, eng): f"{p:.3f} / {s:.0f} / {q:.0f}" for fin, fout, eng, p, s, q in rows}
    out = ["Measured by scripts/quality_report.py: passband (-0.1 dB, of the lower Nyquist)",
           "/ stopband dB / SINAD dB (1 kHz at -6 dBFS; exact on 16 bits, the rest on 24):",
           "  " + " " * 11 + "".join(f"{f'{a} -> {b}':<20}" for a, b in README_PAIRS).rstrip()]
    for eng in ENGINES:
        name = eng.replace("_", "-")
        out.append(f"  {name:<11}" + "".join(f"{cells[(a, b, eng)]:<20}" for a, b in README_PAIRS).rstrip())
    return "\n".join(out) + "\n"


def with_readme_table(text, block):
    """The README with its quality table replaced by `block`."""
    begin, end = text.find(README_BEGIN), text.find(README_END)
    if begin < 0 or end < begin:
        sys.exit(f"quality_report: no quality-table markers in the README")
    return text[:begin + len(README_BEGIN)] + "\n" + block + text[end:]


def cells_of(text, names):
    """Figures per (engine, column) from table rows or help lines: 'p / s / q' cells after a name."""
    found = {}
    for line in text.splitlines():
        fields = [f.strip() for f in (line.strip("| ").split("|") if line.startswith("|") else
                                      line.strip().split("  ")) if f.strip()]
        if not fields or fields[0].replace("-", "_") not in names:
            continue
        figures = [tuple(float(v) for v in f.split("/")) for f in fields[1:] if f.count("/") == 2]
        for k, fig in enumerate(figures):
            found[(fields[0].replace("-", "_"), k)] = fig
    return found


def check(run, readme_path, help_path):
    """0 when the README's table and the help figures agree with a fresh measurement."""
    with open(readme_path) as f:
        text = f.read()
    begin, end = text.find(README_BEGIN), text.find(README_END)
    if begin < 0 or end < begin:
        print(f"quality_report: no quality-table markers in {readme_path}")
        return 1
    sources = {readme_path: cells_of(text[begin:end], ENGINES)}
    with open(help_path) as f:
        sources[help_path] = cells_of(f.read(), ENGINES)
    bad = 0
    for k, (fin, fout) in enumerate(README_PAIRS):
        for eng in ENGINES:
            r = measure(run, eng, fin, fout, impulse=False)
            fresh = (r["pass_edge"], r["stops"][0], r["sinad"])
            for path, cells in sources.items():
                said = cells.get((eng, k))
                off = said is None or any(abs(a - b) > t + 0.5 * (i > 0) for i, (a, b, t) in
                                          enumerate(zip(said, fresh, TOLERANCE)))
                print(f"{'FAIL' if off else 'ok  '} {path}: {eng} {fin} -> {fout}: says {said}, measured "
                      f"{fresh[0]:.3f} / {fresh[1]:.1f} / {fresh[2]:.1f}", flush=True)
                bad += off
    return 1 if bad else 0


def table(rows):
    out = ["| pair | engine | passband | stopband dB | SINAD dB |", "|---|---|---:|---:|---:|"]
    for fin, fout, eng, p, s, q in rows:
        out.append(f"| {fin} → {fout} | {eng} | {p:.3f} | {s:.1f} | {q:.1f} |")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    main()
