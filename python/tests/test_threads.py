"""Streams on separate threads run side by side; one stream used from two threads at once raises."""

import threading
import time

import numpy as np
import pytest

import zuresample
from conftest import make_signal


def test_separate_streams_on_threads_equal_serial_results():
    signals = [make_signal(40000, 2, np.int16, seed=i) for i in range(6)]
    expected = [zuresample.resample(x, 44100, 48000, "high") for x in signals]
    results = [None] * len(signals)

    def run(i):
        s = zuresample.Stream(44100, 48000, 2, np.int16, "high")
        x = signals[i]
        results[i] = np.concatenate([s.process(x[j:j + 4096]) for j in range(0, len(x), 4096)] + [s.drain()])

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(signals))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for got, want in zip(results, expected):
        np.testing.assert_array_equal(got, want)


def test_one_stream_from_two_threads_raises_and_stays_sound():
    """Two threads hammer one stream with the same chunk: some calls meet the other thread and raise; the calls
    that ran each converted the whole chunk, so the output is that of the chunk repeated as often as they ran."""
    chunk = make_signal(20000, 32, np.float32)
    s = zuresample.Stream(44100, 48000, 32, np.float32, "very_high")
    outputs, collisions, lock = [], [], threading.Lock()
    start = threading.Barrier(2)

    ran = []  # (start, end, thread) of each call that converted

    def hammer():
        start.wait()
        for _ in range(6):
            t0 = time.perf_counter()
            try:
                y = s.process(chunk)
            except RuntimeError as e:
                with lock:
                    collisions.append(str(e))
                continue
            with lock:
                outputs.append(y)
                ran.append((t0, time.perf_counter(), threading.get_ident()))

    threads = [threading.Thread(target=hammer) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    # No two calls from different threads ever converted at the same time.
    for a in ran:
        for b in ran:
            assert a[2] == b[2] or a[1] <= b[0] or b[1] <= a[0], "two threads ran the stream at once"
    if not collisions:
        pytest.skip("the two threads never met")
    assert all("two threads" in c for c in collisions)
    outputs.append(s.drain())
    runs = len(outputs) - 1
    np.testing.assert_array_equal(np.concatenate(outputs),
                                  zuresample.resample(np.tile(chunk, (runs, 1)), 44100, 48000, "very_high"))


def test_conversion_releases_the_gil():
    """Another Python thread keeps running while a conversion is inside the library."""
    x = make_signal(96000, 32, np.float32)
    inside = {}

    def convert():
        inside["start"] = time.perf_counter()
        zuresample.resample(x, 48000, 44100, "very_high")
        inside["end"] = time.perf_counter()

    t = threading.Thread(target=convert)
    ticks = []
    t.start()
    while t.is_alive():
        ticks.append(time.perf_counter())
    t.join()
    start, end = inside["start"], inside["end"]
    margin = (end - start) / 10  # the Python layer before and after the library call
    assert sum(start + margin < tick < end - margin for tick in ticks) > 10
