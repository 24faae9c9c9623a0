"""Batch conversion of audio files, on this machine or a Dask cluster.

>>> from zuresample import files
>>> reports = files.convert(["a.wav", "b.flac"], "out", 16000)   # doctest: +SKIP
>>> [r.error for r in reports]                                   # doctest: +SKIP
[None, None]
"""

from __future__ import annotations

import concurrent.futures
import dataclasses
import os
import pathlib
import uuid
from typing import Iterable, List, Optional

import numpy as np

from . import QUALITIES, Stream, _whole

__all__ = ["FileReport", "convert", "convert_file"]

# Frames read, converted and written at a time: memory stays flat however long the file.
_BLOCK = 1 << 16

# How each subtype travels through the library: 16-bit words for what holds
# no more than 16 bits, 24-bit words (int32) for 24- and 32-bit PCM, floats
# for float files and lossy codecs.
_INT16_SUBTYPES = {"PCM_S8", "PCM_U8", "PCM_16", "ULAW", "ALAW", "IMA_ADPCM", "MS_ADPCM", "GSM610", "VOX_ADPCM",
                   "G721_32", "G723_24", "G723_40", "DWVW_12", "DWVW_16", "DPCM_8", "DPCM_16", "NMS_ADPCM_16",
                   "NMS_ADPCM_24", "NMS_ADPCM_32", "ALAC_16"}
_INT32_SUBTYPES = {"PCM_24", "PCM_32", "DWVW_24", "ALAC_20", "ALAC_24", "ALAC_32"}

# Full scale and the saturated limits of each path's words.
_SCALE = {np.dtype(np.int16): 32768.0, np.dtype(np.int32): 2.0**31}
_LIMITS = {np.dtype(np.int16): (-32768, 32767), np.dtype(np.int32): (-2**31, 2**31 - 256),
           np.dtype(np.float32): (-1.0, 1 - 2.0**-23), np.dtype(np.float64): (-1.0, 1 - 2.0**-23)}


@dataclasses.dataclass
class FileReport:
    """What happened to one file.

    ``peak`` is the output's largest magnitude (1.0 = full scale),
    ``clipped`` the output samples at the saturated limits, ``error`` None on
    success, else why the file was not converted (no output was written).

    >>> r = FileReport("a.wav", "out/a.wav", 44100, 16000, 2, 44100, 16000, "WAV", "PCM_16", 0.5, 0, None)
    >>> r.ok
    True
    """

    path: str
    output: Optional[str]
    in_rate: int = 0
    out_rate: int = 0
    channels: int = 0
    frames_in: int = 0
    frames_out: int = 0
    format: str = ""
    subtype: str = ""
    peak: float = 0.0
    clipped: int = 0
    error: Optional[str] = None

    @property
    def ok(self) -> bool:
        """True when the file was converted.

        >>> FileReport("bad.wav", None, error="LibsndfileError: ...").ok
        False
        """
        return self.error is None


def _path_dtype(subtype: str) -> np.dtype:
    if subtype in _INT16_SUBTYPES:
        return np.dtype(np.int16)
    if subtype in _INT32_SUBTYPES:
        return np.dtype(np.int32)
    if subtype == "DOUBLE":
        return np.dtype(np.float64)
    return np.dtype(np.float32)


def convert_file(path, output, rate: int, quality: str = "high", subtype: Optional[str] = None) -> FileReport:
    """Converts one file to ``rate`` Hz into ``output``; never raises for a bad file, the report says why.

    The output keeps the input's format and (unless ``subtype`` is given) its
    subtype.  Samples travel at the input's precision: 16-bit words for 8- and
    16-bit files, 24-bit words for 24- and 32-bit PCM (32-bit files keep 24
    bits), floats as the library takes them (24-bit precision, saturated at
    +-1.0).  With the subtype kept, the library's words are written as they
    are; another subtype gets them as floats (full scale 1.0) through
    libsndfile's conversion.  The file is written under a temporary name in the output's folder
    and renamed when complete, so a failure never leaves a partial file under
    ``output`` (nor touches a file already there).

    >>> from zuresample import files
    >>> files.convert_file("in.wav", "out/in.wav", 16000).frames_out   # doctest: +SKIP
    16000
    """
    import soundfile

    path, output = os.fspath(path), os.fspath(output)
    report = FileReport(path=path, output=None, out_rate=rate)
    out = pathlib.Path(output)
    temp = out.with_name(f".{out.name}.{uuid.uuid4().hex[:12]}.part")
    try:
        with soundfile.SoundFile(path) as src:
            report.in_rate, report.channels, report.format = src.samplerate, src.channels, src.format
            report.subtype = subtype or src.subtype
            dtype = _path_dtype(src.subtype)
            lo, hi = _LIMITS[dtype]
            scale = _SCALE.get(dtype, 1.0)
            same_subtype = report.subtype == src.subtype
            stream = Stream(src.samplerate, rate, src.channels, dtype, quality)
            with soundfile.SoundFile(temp, "w", samplerate=rate, channels=src.channels, format=src.format,
                                     subtype=report.subtype, endian=src.endian) as dst:

                def put(y):
                    if len(y):
                        # Another subtype takes floats (full scale 1.0) through libsndfile's own conversion.
                        dst.write(y if same_subtype else y.astype(np.float64) / scale)
                        report.frames_out += len(y)
                        report.peak = max(report.peak, float(np.max(np.abs(y.astype(np.float64)))) / scale)
                        report.clipped += int(np.count_nonzero((y <= lo) | (y >= hi)))

                while True:
                    block = src.read(_BLOCK, dtype=dtype, always_2d=True)
                    if len(block) == 0:
                        break
                    report.frames_in += len(block)
                    put(stream.process(block))
                put(stream.drain())
        os.replace(temp, out)
        report.output = output
    except Exception as e:  # a bad file is reported, never raised: the batch goes on
        report.error = f"{type(e).__name__}: {e}"
        report.frames_out = 0
    finally:
        if temp.exists():
            temp.unlink()
    return report


def _convert_job(job):
    path, output, rate, quality, subtype = job
    return convert_file(path, output, rate, quality, subtype)


def convert(paths: Iterable, out_dir, rate: int, quality: str = "high", subtype: Optional[str] = None, client=None,
            workers: Optional[int] = None) -> List[FileReport]:
    """Converts files to ``rate`` Hz into ``out_dir`` (same names), one report per file in the order given.

    Each file keeps its format and subtype unless ``subtype`` is given (see
    :func:`convert_file` for precision).  With ``client=None`` the files are
    spread over a local process pool of ``workers`` processes (default: one
    per CPU; 0 converts in this process); given a
    ``dask.distributed.Client``, they are mapped over that cluster's workers,
    which need zuresample and soundfile installed and ``out_dir`` reachable.
    A file that fails is reported (``error``), never stops the others, and
    never leaves a partial output under its final name.

    Raises ValueError for a bad rate or quality (before any file is touched).

    >>> from dask.distributed import Client, LocalCluster          # doctest: +SKIP
    >>> from zuresample import files                                # doctest: +SKIP
    >>> with LocalCluster(n_workers=2) as cluster, Client(cluster) as client:   # doctest: +SKIP
    ...     reports = files.convert(["a.wav", "b.flac"], "out", 16000, client=client)
    """
    rate = _whole(rate, "rate")
    if rate <= 0:
        raise ValueError(f"rate must be positive, not {rate}")
    if quality not in QUALITIES:
        raise ValueError(f"quality must be one of {', '.join(QUALITIES)}, not {quality!r}")
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]  # one path, not its characters
    paths = [os.fspath(p) for p in paths]
    out_dir = pathlib.Path(out_dir)
    out_dir.mkdir(parents=True, exist_ok=True)

    reports: List[Optional[FileReport]] = [None] * len(paths)
    jobs, where, taken = [], [], {}
    inputs = {os.path.realpath(p) for p in paths}
    for i, p in enumerate(paths):
        output = out_dir / pathlib.Path(p).name
        key = os.path.realpath(output)
        if key in inputs:
            reports[i] = FileReport(p, None, error="ValueError: the output would overwrite an input")
        elif key in taken:
            reports[i] = FileReport(p, None, error=f"ValueError: same output name as {paths[taken[key]]}")
        else:
            taken[key] = i
            jobs.append((p, str(output), rate, quality, subtype))
            where.append(i)

    def lost(job, e):
        return FileReport(job[0], None, out_rate=rate, error=f"{type(e).__name__}: {e}")

    if client is not None:
        futures = client.map(_convert_job, jobs, pure=False)
        results = []
        for job, f in zip(jobs, futures):
            try:
                results.append(f.result())
            except Exception as e:  # a worker lost mid-file: that file's report says so
                results.append(lost(job, e))
    elif workers == 0 or len(jobs) <= 1:
        results = [_convert_job(job) for job in jobs]
    else:
        n = min(workers or os.cpu_count() or 1, len(jobs))
        with concurrent.futures.ProcessPoolExecutor(max_workers=n) as pool:
            futures = [pool.submit(_convert_job, job) for job in jobs]
            results = []
            for job, f in zip(jobs, futures):
                try:
                    results.append(f.result())
                except Exception as e:  # a worker process died: that file's report says so
                    results.append(lost(job, e))
    for i, r in zip(where, results):
        reports[i] = r
    return reports
