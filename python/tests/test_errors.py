"""Wrong calls raise Python exceptions with the library's message; none crashes the interpreter."""

import re
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import zuresample

X = np.zeros((100, 2), np.float32)

# (call, exception, message pattern)
BAD_CALLS = [
    ("int64", lambda: zuresample.resample(X.astype(np.int64), 44100, 48000), ValueError, "dtype"),
    ("uint8", lambda: zuresample.resample(X.astype(np.uint8), 44100, 48000), ValueError, "dtype"),
    ("complex", lambda: zuresample.resample(X.astype(np.complex64), 44100, 48000), ValueError, "dtype"),
    ("big-endian", lambda: zuresample.resample(X.astype(">f4"), 44100, 48000), ValueError, "byte order"),
    ("3-D", lambda: zuresample.resample(np.zeros((10, 2, 2), np.float32), 44100, 48000), ValueError, "3-D"),
    ("0-D", lambda: zuresample.resample(np.float32(0), 44100, 48000), ValueError, "0-D"),
    ("axis 2", lambda: zuresample.resample(X, 44100, 48000, axis=2), ValueError, "axis"),
    ("axis 1 mono", lambda: zuresample.resample(X[:, 0], 44100, 48000, axis=1), ValueError, "axis"),
    ("rate 0", lambda: zuresample.resample(X, 0, 48000), ValueError, "rate"),
    ("rate -1", lambda: zuresample.resample(X, 44100, -1), ValueError, "rate"),
    ("rate 2^40", lambda: zuresample.resample(X, 2**40, 48000), ValueError, "rate"),
    ("rate 2^70", lambda: zuresample.resample(X, 2**70, 48000), ValueError, "range"),
    ("channels 2^40", lambda: zuresample.Stream(44100, 48000, 2**40), ValueError, "channels"),
    ("ratio 2^70", lambda: zuresample.Stream(44100, 48000, 2).set_ratio(2**70, 1), ValueError, "range"),
    ("ramp 2^40", lambda: zuresample.Stream(44100, 48000, 2).set_ratio(1, 1, 2**40), ValueError, "rate"),
    ("rate 44100.5", lambda: zuresample.resample(X, 44100.5, 48000), ValueError, "whole"),
    ("rate str", lambda: zuresample.resample(X, "44100", 48000), ValueError, "whole"),
    ("rate True", lambda: zuresample.Stream(True, 48000, 2), ValueError, "whole"),
    ("band-limited beyond 10 MHz", lambda: zuresample.resample(X, 44100, 20_000_000, "high"), ValueError, "rate"),
    ("band-limited past 1024 times", lambda: zuresample.resample(X, 8000, 9_000_000, "low"), ValueError,
     "unsupported"),
    ("quality", lambda: zuresample.resample(X, 44100, 48000, "best"), ValueError, "quality"),
    ("no channels", lambda: zuresample.resample(np.zeros((10, 0), np.int16), 44100, 48000), ValueError,
     "channels"),
    ("33 channels", lambda: zuresample.resample(np.zeros((10, 33), np.int16), 44100, 48000), ValueError,
     "channels"),
    ("11 channels exact", lambda: zuresample.resample(np.zeros((10, 11), np.int16), 44100, 48000, "exact"),
     ValueError, "channels"),
    ("stream dtype", lambda: zuresample.Stream(44100, 48000, 2, np.int8), ValueError, "dtype"),
    ("stream channels", lambda: zuresample.Stream(44100, 48000, 0), ValueError, "channels"),
    ("chunk dtype", lambda: zuresample.Stream(44100, 48000, 2).process(X.astype(np.float64)), ValueError, "dtype"),
    ("chunk channels", lambda: zuresample.Stream(44100, 48000, 3).process(X), ValueError, "channels"),
    ("1-D chunk to stereo", lambda: zuresample.Stream(44100, 48000, 2).process(X[:, 0]), ValueError, "mono"),
    ("3-D chunk", lambda: zuresample.Stream(44100, 48000, 2).process(X[None]), ValueError, "3-D"),
    ("drift too wide", lambda: zuresample.Stream(44100, 48000, 2).set_drift(200000), ValueError, "drift"),
    ("drift 2^40", lambda: zuresample.Stream(44100, 48000, 2).set_drift(2**40), ValueError, "drift"),
    ("set_rates 0", lambda: zuresample.Stream(44100, 48000, 2).set_rates(0, 48000), ValueError, "rate"),
]


@pytest.mark.parametrize("call,exc,pattern", [c[1:] for c in BAD_CALLS], ids=[c[0] for c in BAD_CALLS])
def test_bad_calls_raise(call, exc, pattern):
    with pytest.raises(exc, match=re.compile(pattern, re.I)):
        call()


def test_library_messages_come_through(clib):
    with pytest.raises(ValueError) as e:
        zuresample.resample(X, 0, 48000)
    assert str(e.value) == clib.strerror(-3)
    s = zuresample.Stream(44100, 48000, 2)
    s.drain()
    with pytest.raises(RuntimeError) as e:
        s.process(X)
    assert str(e.value) == clib.strerror(-9)


def test_failed_set_rates_leaves_the_stream_as_it_was():
    x = np.random.default_rng(3).uniform(-0.5, 0.5, (6000, 2)).astype(np.float32)
    s = zuresample.Stream(44100, 48000, 2)
    y = [s.process(x[:3000])]
    with pytest.raises(ValueError):
        s.set_rates(44100, 0)
    assert (s.in_rate, s.out_rate) == (44100, 48000)
    y += [s.process(x[3000:]), s.drain()]
    np.testing.assert_array_equal(np.concatenate(y), zuresample.resample(x, 44100, 48000))


@pytest.mark.parametrize("shape,axis", [((0,), 0), ((0, 2), 0), ((2, 0), 1), ((0, 32), 0)])
@pytest.mark.parametrize("dtype", [np.int16, np.float64])
def test_zero_length_input_gives_empty_output(shape, axis, dtype):
    x = np.zeros(shape, dtype)
    y = zuresample.resample(x, 44100, 48000, axis=axis)
    assert y.shape == shape and y.dtype == np.dtype(dtype)


@pytest.mark.parametrize("quality", ["exact", "very_high"])
def test_refused_memory_raises_memory_error(clib, quality):
    """With the address space capped (in a child process), creating streams ends in MemoryError with the
    library's message, not a crash."""
    child = textwrap.dedent(f"""
        import resource, numpy as np, zuresample
        streams = [None] * 100000
        size = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (size + (4 << 20), resource.RLIM_INFINITY))
        try:
            for i in range(len(streams)):
                streams[i] = zuresample.Stream(44100, 48000, 2, np.int32, {quality!r})
        except MemoryError as e:
            print("MemoryError:", e)
        except Exception as e:
            print(type(e).__name__ + ":", e)
    """)
    r = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "MemoryError: " + clib.strerror(-10)
