"""Shared fixtures: the C library itself, through ctypes, as the reference.

ZU_LIBRARY names the shared library (libzuresample.so) of a build of the
same tree; scripts/test.sh and the CMake test set it.  The reference feeds
a whole signal to zu_stream_process in one call and drains it in one, a path
of its own beside the package's blocks, gathers and conversions.
"""

import ctypes
import os
import pathlib

import numpy as np
import pytest

S16, S32, F32 = 0, 1, 2
LATENCY, ALIGNED = 0, 1


class _Config(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint32 if name == "size" else ctypes.c_int32)
                for name in ("size", "in_rate", "out_rate", "channels", "format", "mode", "quality")]


class CLibrary:
    def __init__(self, path):
        lib = ctypes.CDLL(str(path))
        i32p = ctypes.POINTER(ctypes.c_int32)
        lib.zu_stream_config_init.argtypes = [ctypes.POINTER(_Config)]
        lib.zu_stream_create.argtypes = [ctypes.POINTER(_Config), i32p]
        lib.zu_stream_create.restype = ctypes.c_void_p
        lib.zu_stream_free.argtypes = [ctypes.c_void_p]
        lib.zu_stream_process.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, i32p, ctypes.c_void_p,
                                          ctypes.c_int32, i32p]
        lib.zu_stream_drain.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, i32p]
        lib.zu_stream_max_output.argtypes = [ctypes.c_void_p, ctypes.c_int32]
        lib.zu_stream_strerror.argtypes = [ctypes.c_int32]
        lib.zu_stream_strerror.restype = ctypes.c_char_p
        self.lib = lib

    def strerror(self, code):
        return self.lib.zu_stream_strerror(code).decode()

    def create_error(self, in_rate, out_rate, channels, fmt, quality, mode=ALIGNED):
        """0 when the library takes the configuration, else its error code."""
        s, err = self._create(in_rate, out_rate, channels, fmt, quality, mode)
        self.lib.zu_stream_free(s)
        return err

    def _create(self, in_rate, out_rate, channels, fmt, quality, mode):
        c = _Config()
        self.lib.zu_stream_config_init(ctypes.byref(c))
        c.in_rate, c.out_rate, c.channels, c.format, c.mode, c.quality = (in_rate, out_rate, channels, fmt, mode,
                                                                          quality)
        err = ctypes.c_int32(0)
        return self.lib.zu_stream_create(ctypes.byref(c), ctypes.byref(err)), err.value

    def convert(self, words, in_rate, out_rate, fmt, quality, mode=ALIGNED):
        """words: C-contiguous frames x channels of the library's format; the whole output after the drain."""
        words = np.ascontiguousarray(words)
        frames, channels = words.shape
        s, err = self._create(in_rate, out_rate, channels, fmt, quality, mode)
        assert s, self.strerror(err)
        try:
            cap = self.lib.zu_stream_max_output(s, frames)
            out = np.zeros((cap + frames * out_rate // in_rate + 65536, channels), words.dtype)
            used, written = ctypes.c_int32(), ctypes.c_int32()
            assert self.lib.zu_stream_process(s, words.ctypes.data, frames, ctypes.byref(used), out.ctypes.data,
                                              cap, ctypes.byref(written)) == 0
            assert used.value == frames
            n = written.value
            tail = out[n:]
            assert self.lib.zu_stream_drain(s, tail.ctypes.data, len(tail), ctypes.byref(written)) == 0
            assert written.value < len(tail)
            return out[:n + written.value].copy()
        finally:
            self.lib.zu_stream_free(s)


def _library_path():
    env = os.environ.get("ZU_LIBRARY")
    if env:
        return pathlib.Path(env)
    root = pathlib.Path(__file__).resolve().parents[2]
    for candidate in (root / "build" / "native" / "libzuresample.so", root / "build" / "libzuresample.so"):
        if candidate.exists():
            return candidate
    return None


@pytest.fixture(scope="session")
def clib():
    path = _library_path()
    if path is None:
        pytest.skip("no reference library: set ZU_LIBRARY to a build's libzuresample.so")
    return CLibrary(path)


def words_from_float(x):
    """The library's float rule, written independently: x * 2^23 to nearest (ties to even), saturated, NaN to 0,
    left-justified in 32 bits."""
    x = np.asarray(x, np.float64)
    s = np.rint(np.nan_to_num(x * 2.0**23, nan=0.0, posinf=2.0**23, neginf=-2.0**24))
    return (np.clip(s, -2**23, 2**23 - 1).astype(np.int64) * 256).astype(np.int32)


def make_signal(frames, channels, dtype, seed=1):
    """Noise plus a tone per channel, near full scale, of the given dtype."""
    rng = np.random.default_rng(seed)
    t = np.arange(frames)[:, None] / 44100.0
    x = 0.6 * np.sin(2 * np.pi * (440.0 + 97.0 * np.arange(channels)) * t) + 0.3 * rng.uniform(-1, 1,
                                                                                             (frames, channels))
    dtype = np.dtype(dtype)
    if dtype == np.int16:
        return np.round(x * 32767).astype(np.int16)
    if dtype == np.int32:
        # Random low bits too: the library ignores them, so must the package.
        return (np.round(x * 2**23).astype(np.int64) * 256 + rng.integers(0, 256, x.shape)).astype(np.int32)
    return x.astype(dtype)
