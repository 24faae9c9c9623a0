"""zuresample: bit-exact audio sample-rate conversion for NumPy arrays.

One-shot conversion with :func:`resample`, streaming with :class:`Stream`
(chunked output equal bit for bit to the one-shot result), batch conversion
of files with :func:`zuresample.files.convert`.

>>> import numpy as np, zuresample
>>> x = np.zeros((44100, 2), dtype=np.float32)
>>> zuresample.resample(x, 44100, 48000).shape
(48000, 2)
"""

from __future__ import annotations

import numbers
from fractions import Fraction

import numpy as np

from ._zuresample import MAX_DRIFT_PPM, Core as _Core

__all__ = ["resample", "Stream", "QUALITIES", "DTYPES", "MAX_DRIFT_PPM"]

#: Quality names, in rising order, with the library's preset numbers.
QUALITIES = {"exact": 0, "low": 1, "medium": 2, "high": 3, "very_high": 4}

#: The sample types taken, each converted through the library's own words:
#: int16 as 16-bit samples, int32 as 24-bit samples left-justified in 32 bits
#: (the low 8 bits are ignored on input and zero on output), float32 through
#: the library's float path and float64 through its 24-bit path.
DTYPES = (np.dtype(np.int16), np.dtype(np.int32), np.dtype(np.float32), np.dtype(np.float64))


def _quality(quality: str) -> int:
    try:
        return QUALITIES[quality]
    except (KeyError, TypeError):
        raise ValueError(f"quality must be one of {', '.join(QUALITIES)}, not {quality!r}") from None


def _whole(value, what: str) -> int:
    """An integer argument: ints and integral floats, nothing else, within 64 bits (the library checks the rest)."""
    n = None
    if isinstance(value, (bool, np.bool_)):
        pass
    elif isinstance(value, numbers.Integral):
        n = int(value)
    elif isinstance(value, numbers.Real) and float(value).is_integer():
        n = int(value)
    if n is None:
        raise ValueError(f"{what} must be a whole number, not {value!r}")
    if not -2**63 <= n < 2**63:
        raise ValueError(f"{what} {n} is out of range")
    return n


def _dtype(dtype) -> np.dtype:
    try:
        dt = np.dtype(dtype)
    except TypeError:
        raise ValueError(f"dtype must be one of int16, int32, float32, float64, not {dtype!r}") from None
    if dt not in DTYPES or not dt.isnative:
        raise ValueError(f"dtype must be one of int16, int32, float32, float64 (native byte order), not {dt}")
    return dt


def _frames_view(x: np.ndarray, axis: int) -> np.ndarray:
    """x as a frames x channels view (no copy)."""
    if x.ndim == 1:
        if axis not in (0, -1):
            raise ValueError(f"axis {axis} is out of range for a 1-D array")
        return x[:, np.newaxis]
    if x.ndim != 2:
        raise ValueError(f"x must be 1-D (mono) or 2-D (frames x channels), not {x.ndim}-D")
    if axis in (0, -2):
        return x
    if axis in (1, -1):
        return x.T
    raise ValueError(f"axis {axis} is out of range for a 2-D array")


def _fortran(v: np.ndarray) -> bool:
    return bool(v.flags.f_contiguous and not v.flags.c_contiguous)


def _shaped(out: np.ndarray, ndim: int, axis: int) -> np.ndarray:
    if ndim == 1:
        return out[:, 0]
    return out if axis in (0, -2) else out.T


def resample(x, in_rate: int, out_rate: int, quality: str = "high", axis: int = 0) -> np.ndarray:
    """Converts a whole signal from in_rate to out_rate.

    ``x`` is 1-D (mono) or 2-D: frames x channels, or channels x frames with
    ``axis=1``; C- or Fortran-ordered (other strides are read as they are);
    int16, int32 (24-bit samples in 32-bit words), float32 or float64.  The
    result has the input's dtype and layout and exactly
    ``round(n * out_rate / in_rate)`` frames (halves up), time-aligned with
    the input: frame k stands for input time ``k * in_rate / out_rate``.

    ``quality`` is one of ``"exact"`` (the library's fixed engines: 1 to 10
    channels; the standard rates use the tabled engines, other pairs the
    linear one), ``"low"``, ``"medium"``, ``"high"`` or ``"very_high"``
    (the band-limited engine: 1 to 10000000 Hz, the rates at most 1024
    times apart, 1 to 32 channels).

    Floats travel as the library's 24-bit samples: ``x * 2**23`` rounded to
    nearest (ties to even) and saturated.  So the precision is 2**-23 (24
    bits; float64 is rounded once, straight from the double), the headroom
    ends at full scale: values from 1.0 up give ``1 - 2**-23``, values from
    -1.0 down give -1.0, NaN gives 0, +inf and -inf the two limits; and the
    output lies on that 24-bit grid (the filter's own overshoot saturates
    the same way).

    The result is bit-identical to feeding the same signal through a
    :class:`Stream` in any chunks and draining it.

    Raises ValueError for a bad dtype, shape, axis, rate, channel count or
    quality, MemoryError when the library's memory is refused.

    >>> import numpy as np, zuresample
    >>> t = np.arange(48000) / 48000
    >>> x = (0.5 * np.sin(2 * np.pi * 1000 * t)).astype(np.float32)
    >>> y = zuresample.resample(x, 48000, 16000, quality="high")
    >>> y.shape, y.dtype
    ((16000,), dtype('float32'))
    """
    x = np.asarray(x)
    _dtype(x.dtype)
    in_rate = _whole(in_rate, "in_rate")
    out_rate = _whole(out_rate, "out_rate")
    axis = _whole(axis, "axis")
    v = _frames_view(x, axis)
    core = _Core(in_rate, out_rate, v.shape[1], x.dtype, _quality(quality), False)
    return _shaped(core.run(v, True, _fortran(v)), x.ndim, axis)


class Stream:
    """A converter fed chunk by chunk, for live input or long files.

    ``channels`` 1 to 32 (1 to 10 with ``"exact"``), ``dtype`` one of int16,
    int32, float32, float64 (see :func:`resample` for how each travels),
    ``quality`` as in :func:`resample`.  With ``latency=False`` (aligned,
    for files) the output is time-aligned with the input and, once drained,
    has exactly ``round(n * out_rate / in_rate)`` frames; with
    ``latency=True`` (live) output starts at once with the filter's silent
    history and lags by :attr:`delay`.

    Guarantee: concatenating the outputs of :meth:`process` over any
    chunking of a signal, then :meth:`drain`, gives exactly the bits of
    :func:`resample` on the whole signal (aligned mode, same quality).

    Processing releases the GIL, so streams on separate threads run in
    parallel.  A stream used from two threads at once raises RuntimeError
    in the second thread instead of running twice.

    >>> import numpy as np, zuresample
    >>> s = zuresample.Stream(48000, 16000, channels=2, dtype=np.int16)
    >>> out = [s.process(np.zeros((480, 2), np.int16)) for _ in range(100)]
    >>> out.append(s.drain())
    >>> sum(len(o) for o in out)
    16000
    """

    def __init__(self, in_rate: int, out_rate: int, channels: int, dtype=np.float32, quality: str = "high",
                 latency: bool = False):
        self._dtype = _dtype(dtype)
        self._channels = _whole(channels, "channels")
        self._in_rate = _whole(in_rate, "in_rate")
        self._out_rate = _whole(out_rate, "out_rate")
        self._quality = quality
        self._latency = bool(latency)
        self._core = _Core(self._in_rate, self._out_rate, self._channels, self._dtype, _quality(quality),
                           self._latency)
        self._form = (1 if self._channels == 1 else 2, False)

    @property
    def in_rate(self) -> int:
        """The input rate now in force (Hz).

        >>> import zuresample
        >>> zuresample.Stream(44100, 48000, 2).in_rate
        44100
        """
        return self._in_rate

    @property
    def out_rate(self) -> int:
        """The output rate now in force (Hz).

        >>> import zuresample
        >>> zuresample.Stream(44100, 48000, 2).out_rate
        48000
        """
        return self._out_rate

    @property
    def channels(self) -> int:
        """Channels per frame.

        >>> import zuresample
        >>> zuresample.Stream(44100, 48000, 6).channels
        6
        """
        return self._channels

    @property
    def dtype(self) -> np.dtype:
        """The sample type of every chunk and result.

        >>> import numpy as np, zuresample
        >>> zuresample.Stream(44100, 48000, 2, np.int16).dtype
        dtype('int16')
        """
        return self._dtype

    @property
    def quality(self) -> str:
        """The quality name the stream was made with.

        >>> import zuresample
        >>> zuresample.Stream(44100, 48000, 2, quality="low").quality
        'low'
        """
        return self._quality

    def process(self, chunk) -> np.ndarray:
        """Converts one chunk and returns the output ready so far.

        ``chunk`` is frames x channels (1-D allowed for mono) of the stream's
        dtype, any length (0 included), C- or Fortran-ordered; the result has
        the chunk's form and layout.  Output the filter is not ready to give
        stays inside for the next call or the drain.

        >>> import numpy as np, zuresample
        >>> s = zuresample.Stream(44100, 48000, 1, np.float32)
        >>> s.process(np.zeros(441, np.float32)).ndim
        1
        """
        chunk = np.asarray(chunk)
        if chunk.dtype != self._dtype:
            raise ValueError(f"chunk dtype {chunk.dtype} does not match the stream's {self._dtype}")
        if chunk.ndim == 1 and self._channels != 1:
            raise ValueError(f"a 1-D chunk needs a mono stream; this one has {self._channels} channels")
        v = _frames_view(chunk, 0)
        if v.shape[1] != self._channels:
            raise ValueError(f"chunk has {v.shape[1]} channels, the stream {self._channels}")
        fortran = _fortran(v)
        out = self._core.run(v, False, fortran)
        self._form = (chunk.ndim, fortran)
        return _shaped(out, chunk.ndim, 0)

    def drain(self) -> np.ndarray:
        """Returns the rest of the output after the last chunk (the filter tail).

        The result has the form of the last chunk given to :meth:`process`
        (before any: 1-D for mono, frames x channels otherwise).  After the
        drain, :meth:`process` raises RuntimeError until :meth:`reset`.

        >>> import numpy as np, zuresample
        >>> s = zuresample.Stream(16000, 48000, 1, np.int16)
        >>> len(s.process(np.ones(160, np.int16))) + len(s.drain())
        480
        """
        ndim, fortran = self._form
        empty = np.zeros((0, self._channels), self._dtype)
        return _shaped(self._core.run(empty, True, fortran), ndim, 0)

    def reset(self) -> None:
        """Back to the state just after creation (or the last rate change), as if no input had been given.

        >>> import numpy as np, zuresample
        >>> s = zuresample.Stream(44100, 48000, 2, np.float32)
        >>> s.reset()
        """
        self._core.reset()

    @property
    def delay(self) -> Fraction:
        """The running engine's delay in output frames, exactly.

        In latency mode output frame k stands for input time
        ``k * in_rate / out_rate - delay``; aligned mode removes it.

        >>> import zuresample
        >>> zuresample.Stream(44100, 48000, 2).delay > 0
        True
        """
        num, den, _ = self._core.delay()
        return Fraction(num, den)

    @property
    def held_frames(self) -> int:
        """Input frames held back before the engine (an odd frame for the polyphase engine).

        >>> import numpy as np, zuresample
        >>> s = zuresample.Stream(44100, 48000, 2, np.int16, "exact")
        >>> _ = s.process(np.zeros((3, 2), np.int16))
        >>> s.held_frames
        1
        """
        return self._core.delay()[2]

    def set_rates(self, in_rate: int, out_rate: int) -> None:
        """Changes the rates on the fly; the signal goes on without a restart.

        Input already given is converted at the old ratio, the next chunk at
        the new one.

        >>> import numpy as np, zuresample
        >>> s = zuresample.Stream(44100, 48000, 1, np.float32)
        >>> _ = s.process(np.zeros(4410, np.float32))
        >>> s.set_rates(48000, 48000)
        """
        in_rate = _whole(in_rate, "in_rate")
        out_rate = _whole(out_rate, "out_rate")
        self._core.set_rates(in_rate, out_rate)
        self._in_rate, self._out_rate = in_rate, out_rate

    def set_drift(self, ppm: int) -> None:
        """Trims the ratio for clock drift: output frames per input frame times ``1 + ppm / 10**6``.

        ``ppm`` within +-MAX_DRIFT_PPM; 0 ends the trim.  With ``"exact"`` a
        trim runs the linear engine (see the library's notes on resolution);
        the band-limited presets trim their own exact ratio.

        >>> import zuresample
        >>> s = zuresample.Stream(48000, 48000, 2)
        >>> s.set_drift(-20)
        """
        self._core.set_drift(_whole(ppm, "ppm"))

    def set_ratio(self, in_units: int, out_units: int, ramp_frames: int = 0) -> None:
        """Varies the ratio: output frames per input frame become ``out_units / in_units`` (exact), at once or
        moving over about ``ramp_frames`` output frames, without a click and without allocating.

        The band-limited presets serve 0.899 to 1.101 times the ratio of the
        stream's rates (any higher one when upsampling); other ratios, and
        every ratio with ``"exact"``, raise ValueError and change nothing.
        The rates the stream reports stay as they were; the next
        :meth:`set_rates` or :meth:`set_drift` replaces the ratio.

        >>> import numpy as np, zuresample
        >>> s = zuresample.Stream(48000, 48000, 1, np.float32, "high")
        >>> s.set_ratio(100, 105, ramp_frames=4800)      # 5 % slower playback, over 0.1 s
        """
        self._core.set_ratio(_whole(in_units, "in_units"), _whole(out_units, "out_units"),
                             _whole(ramp_frames, "ramp_frames"))

    @property
    def engine(self) -> str:
        """The name of the engine now running, e.g. ``"band-limited, ..."``.

        >>> import zuresample
        >>> isinstance(zuresample.Stream(44100, 48000, 2).engine, str)
        True
        """
        return self._core.engine()

    def __repr__(self) -> str:
        return (f"Stream({self._in_rate}, {self._out_rate}, channels={self._channels}, dtype={self._dtype}, "
                f"quality={self._quality!r}, latency={self._latency})")
