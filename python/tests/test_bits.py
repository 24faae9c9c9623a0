"""The package gives the C library's own bits, for every dtype, layout, channel count and quality."""

import itertools
import re

import numpy as np
import pytest

import zuresample
from conftest import F32, S16, S32, make_signal, words_from_float

# The library's word format for each dtype and how its words come back.
FORMATS = {
    np.int16: (S16, lambda x: x, lambda w: w),
    np.int32: (S32, lambda x: x, lambda w: w),
    np.float32: (F32, lambda x: x, lambda w: w),
    np.float64: (S32, words_from_float, lambda w: w.astype(np.float64) / 2.0**31),
}
LAYOUTS = ("frames_c", "frames_f", "channels_c")
FRAMES = 9000
PAIRS = ((44100, 48000), (48000, 16000), (22050, 44100))


def _laid_out(x, layout):
    """x (frames x channels) in the layout, and the axis to pass."""
    if layout == "frames_c":
        return np.ascontiguousarray(x), 0
    if layout == "frames_f":
        return np.asfortranarray(x), 0
    return np.ascontiguousarray(x.T), 1


def _same_layout(y, x):
    return y.flags.c_contiguous == x.flags.c_contiguous and y.flags.f_contiguous == x.flags.f_contiguous


# Every rate pair meets every quality and dtype; the channel counts and
# layouts run over them all.
CASES = [(dt, layout, ch, q, PAIRS[i % len(PAIRS)])
         for i, (dt, layout, ch, q) in enumerate(
             itertools.product(FORMATS, LAYOUTS, (1, 2, 6, 32), zuresample.QUALITIES))]


@pytest.mark.parametrize("dtype,layout,channels,quality,pair", CASES,
                         ids=[f"{np.dtype(c[0])}-{c[1]}-{c[2]}ch-{c[3]}-{c[4][0]}to{c[4][1]}" for c in CASES])
def test_matches_library(clib, dtype, layout, channels, quality, pair):
    fmt, to_words, from_words = FORMATS[dtype]
    in_rate, out_rate = pair
    q = zuresample.QUALITIES[quality]
    # Longer than the package's blocks, so that their seams are crossed.
    signal = make_signal(FRAMES, channels, dtype)
    x, axis = _laid_out(signal, layout)

    if clib.create_error(in_rate, out_rate, channels, fmt, q):
        # The library refuses (the exact engines stop at 10 channels): so does
        # the package, with the library's message.
        message = clib.strerror(clib.create_error(in_rate, out_rate, channels, fmt, q))
        with pytest.raises(ValueError, match=re.escape(message)):
            zuresample.resample(x, in_rate, out_rate, quality, axis=axis)
        return

    expected = from_words(clib.convert(to_words(signal), in_rate, out_rate, fmt, q))
    y = zuresample.resample(x, in_rate, out_rate, quality, axis=axis)
    assert y.dtype == np.dtype(dtype)
    assert _same_layout(y, x)
    frames = (FRAMES * out_rate + in_rate // 2) // in_rate
    assert expected.shape == (frames, channels)
    np.testing.assert_array_equal(y if axis == 0 else y.T, expected)


@pytest.mark.parametrize("dtype", [np.int16, np.int32, np.float32, np.float64])
def test_mono_1d_is_the_single_channel(dtype):
    x = make_signal(2000, 1, dtype)
    y = zuresample.resample(x[:, 0], 44100, 48000, "medium")
    assert y.ndim == 1
    np.testing.assert_array_equal(y, zuresample.resample(x, 44100, 48000, "medium")[:, 0])


@pytest.mark.parametrize("view", ["every_other_frame", "channel_subset", "reversed"])
def test_strided_views_equal_their_copies(view):
    x = make_signal(3000, 6, np.float32)
    v = {"every_other_frame": x[::2], "channel_subset": x[:, 1:5:2], "reversed": x[::-1]}[view]
    assert not v.flags.c_contiguous and not v.flags.f_contiguous
    y = zuresample.resample(v, 48000, 44100)
    np.testing.assert_array_equal(y, zuresample.resample(v.copy(), 48000, 44100))
    assert y.flags.c_contiguous


def test_float64_takes_the_float32_path_bits(clib):
    """float64 input exactly on float32 values, specials included, gives the library's own float32 output."""
    x = make_signal(3000, 2, np.float32)
    x[100:110] = [[1.0, -1.0], [1.5, -1.5], [np.nan, np.inf], [-np.inf, 2.0**-24], [3 * 2.0**-24, -(2.0**-24)],
                  [1 - 2.0**-24, -1 + 2.0**-24], [8.0, -8.0], [np.nan, np.nan], [0.5, -0.5], [1e-30, -1e30]]
    for quality in ("exact", "high"):
        f32 = clib.convert(x, 44100, 48000, F32, zuresample.QUALITIES[quality])
        y = zuresample.resample(x.astype(np.float64), 44100, 48000, quality)
        np.testing.assert_array_equal(y, f32.astype(np.float64))


def test_float_precision_and_headroom():
    """At equal rates the exact quality passes samples through: what comes back is the 24-bit form of the input."""
    x = np.array([0.0, 0.25, 1.0, 1.5, 1e9, -1.0, -1.5, np.nan, np.inf, -np.inf,
                  2.0**-24, 3 * 2.0**-24, 5 * 2.0**-24, -(2.0**-24), 2.0**-23 + 1e-12, 0.1])
    expected = np.array([0.0, 0.25, 1 - 2.0**-23, 1 - 2.0**-23, 1 - 2.0**-23, -1.0, -1.0, 0.0, 1 - 2.0**-23, -1.0,
                         0.0, 2 * 2.0**-23, 2 * 2.0**-23, 0.0, 2.0**-23, np.rint(0.1 * 2**23) / 2**23])
    for dtype in (np.float64, np.float32):
        y = zuresample.resample(x.astype(dtype), 48000, 48000, "exact")
        np.testing.assert_array_equal(y, expected.astype(dtype))


def test_float64_is_rounded_once():
    """float64 just past a half step goes to the nearer 24-bit value; narrowed to float32 first it would land on
    the half step and go to even."""
    x = np.array([2.0**-24 + 2.0**-60, 3 * 2.0**-24 - 2.0**-60, -(2.0**-24 + 2.0**-60), 0.5 + 2.0**-24 + 2.0**-50])
    once = np.array([2.0**-23, 2.0**-23, -(2.0**-23), 0.5 + 2.0**-23])
    np.testing.assert_array_equal(zuresample.resample(x, 48000, 48000, "exact"), once)
    twice = zuresample.resample(x.astype(np.float32), 48000, 48000, "exact")
    np.testing.assert_array_equal(twice, np.array([0.0, 2 * 2.0**-23, 0.0, 0.5], np.float32))
