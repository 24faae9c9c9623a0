"""Batch conversion of files: formats kept, the outputs equal to in-process conversion, bad files reported while the
others convert, never a partial output; on a local process pool and on a real Dask cluster."""

import dataclasses
import faulthandler
import os

import numpy as np
import pytest

import zuresample
from zuresample import files

sf = pytest.importorskip("soundfile")

RATE = 16000
# name, rate, channels, subtype, dtype the file travels in, amplitude
GOOD = [
    ("speech.wav", 44100, 1, "PCM_16", np.int16, 0.5),
    ("music.flac", 48000, 2, "PCM_24", np.int32, 0.5),
    ("wide.wav", 22050, 6, "FLOAT", np.float32, 0.5),
    ("hot.aiff", 32000, 2, "FLOAT", np.float32, 1.6),  # beyond full scale: saturates
    ("long.wav", 48000, 2, "PCM_32", np.int32, 0.25),  # longer than a read block
]


def _tone(frames, rate, channels, amplitude):
    """Tones faded in and out, so that the filter's ringing at the ends does not raise the peak."""
    t = np.arange(frames)[:, None] / rate
    fade = np.minimum(1.0, np.minimum(np.arange(frames), frames - 1 - np.arange(frames)) / (rate // 50))[:, None]
    return amplitude * fade * np.sin(2 * np.pi * (300.0 + 200.0 * np.arange(channels)) * t)


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    d = tmp_path_factory.mktemp("corpus")
    paths = []
    for name, rate, ch, subtype, _, amp in GOOD:
        frames = 100000 if name == "long.wav" else rate // 3
        sf.write(d / name, _tone(frames, rate, ch, amp), rate, subtype=subtype)
        paths.append(d / name)
    # Not audio at all: refused on opening.
    (d / "garbage.wav").write_bytes(b"RIFF\x00\x00\x00\x00WAVEjunk" * 64)
    # A FLAC file damaged in its middle: fails after output has begun.
    sf.write(d / "broken.flac", _tone(200000, 44100, 2, 0.5), 44100, subtype="PCM_16")
    raw = bytearray((d / "broken.flac").read_bytes())
    raw[len(raw) // 2:len(raw) // 2 + 4000] = np.random.default_rng(0).integers(0, 256, 4000, np.uint8).tobytes()
    (d / "broken.flac").write_bytes(raw)
    return d, paths, [d / "garbage.wav", d / "broken.flac"]


def _expected(path, dtype, quality="high"):
    x, rate = sf.read(path, dtype=dtype, always_2d=True)
    return zuresample.resample(x, rate, RATE, quality)


def _check_batch(reports, out_dir, good, bad):
    assert [r.path for r in reports] == [os.fspath(p) for p in good + bad]
    for r, p, (name, rate, ch, subtype, dtype, amp) in zip(reports, good, GOOD):
        assert r.error is None, r.error
        info = sf.info(r.output)
        assert (info.samplerate, info.channels, info.subtype, info.format) == (RATE, ch, subtype, sf.info(p).format)
        y, _ = sf.read(r.output, dtype=dtype, always_2d=True)
        expected = _expected(p, dtype)
        np.testing.assert_array_equal(y, expected)
        assert (r.frames_in, r.frames_out) == (sf.info(p).frames, len(expected))
        assert r.frames_out == (r.frames_in * RATE + rate // 2) // rate
        if amp < 1:
            assert r.clipped == 0 and r.peak == pytest.approx(amp, abs=0.01)
        else:
            assert r.clipped > 0 and r.peak == 1.0  # the negative limit, -1.0
    for r in reports[len(good):]:
        assert r.error and r.output is None and r.frames_out == 0
    # Nothing but the good outputs: no partial file, no temporary left behind.
    assert sorted(os.listdir(out_dir)) == sorted(p.name for p in good)


def test_local_pool_converts_and_reports(corpus, tmp_path):
    d, good, bad = corpus
    out = tmp_path / "out"
    reports = files.convert(good + bad, out, RATE, workers=2)
    _check_batch(reports, out, good, bad)
    assert "lost sync" in reports[-1].error or "Error" in reports[-1].error


def test_failure_leaves_an_existing_output_untouched(corpus, tmp_path):
    d, good, bad = corpus
    out = tmp_path / "out"
    out.mkdir()
    (out / "broken.flac").write_bytes(b"the user's own file")
    [r] = files.convert([d / "broken.flac"], out, RATE, workers=0)
    assert r.error
    assert (out / "broken.flac").read_bytes() == b"the user's own file"
    assert os.listdir(out) == ["broken.flac"]


def test_outputs_never_overwrite_inputs_and_names_never_clash(corpus, tmp_path):
    d, good, bad = corpus
    before = {p: p.read_bytes() for p in good}
    other = tmp_path / "other"
    other.mkdir()
    (other / "speech.wav").write_bytes((d / "speech.wav").read_bytes())
    # Into the corpus folder itself: every output would land on an input.
    reports = files.convert([d / "speech.wav", other / "speech.wav", d / "music.flac"], d, RATE, workers=0)
    assert all("overwrite an input" in r.error for r in reports)
    assert {p: p.read_bytes() for p in good} == before
    # Two inputs of one name: the first converts, the second is refused.
    out = tmp_path / "out"
    first, second = files.convert([other / "speech.wav", d / "speech.wav"], out, RATE, workers=0)
    assert first.error is None and "same output name" in second.error
    assert os.listdir(out) == ["speech.wav"]


def test_subtype_override_writes_floats_through_libsndfile(corpus, tmp_path):
    d, good, bad = corpus
    [r] = files.convert(d / "speech.wav", tmp_path, RATE, subtype="FLOAT", workers=0)  # one path alone
    assert r.error is None and sf.info(r.output).subtype == "FLOAT"
    y, _ = sf.read(r.output, dtype="float64", always_2d=True)
    np.testing.assert_array_equal(y, _expected(d / "speech.wav", np.int16) / 32768.0)


@pytest.mark.parametrize("kwargs", [dict(rate=0), dict(rate=16000.5), dict(rate=RATE, quality="best")])
def test_bad_batch_arguments_raise_before_any_file(corpus, tmp_path, kwargs):
    d, good, bad = corpus
    with pytest.raises(ValueError):
        files.convert(good, tmp_path / "never", **kwargs)


def test_dask_local_cluster_matches_in_process(corpus, tmp_path):
    distributed = pytest.importorskip("distributed")
    d, good, bad = corpus
    faulthandler.dump_traceback_later(120, exit=True)  # a hung cluster ends the run, not the machine's patience
    try:
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                      dashboard_address=None, silence_logs=50) as cluster, \
                distributed.Client(cluster, timeout=60) as client:
            assert len(client.scheduler_info()["workers"]) == 2
            reports = files.convert(good + bad, tmp_path / "dask", RATE, client=client)
    finally:
        faulthandler.cancel_dump_traceback_later()
    _check_batch(reports, tmp_path / "dask", good, bad)
    # The same files as converting in this process (samples and format; the bytes may differ only where
    # libsndfile stamps the time, as in a float WAV's PEAK chunk).
    local = files.convert(good, tmp_path / "here", RATE, workers=0)
    for r, l, (*_, dtype, _amp) in zip(reports, local, GOOD):
        assert dataclasses.replace(r, output=None) == dataclasses.replace(l, output=None)
        a, b = sf.SoundFile(r.output), sf.SoundFile(l.output)
        assert (a.format, a.subtype, a.samplerate, a.channels) == (b.format, b.subtype, b.samplerate, b.channels)
        np.testing.assert_array_equal(a.read(dtype=dtype), b.read(dtype=dtype))
