#!/usr/bin/env python3
"""Writes the seed corpus of the fuzzers: a few typical sequences per family,
encoded the way each fuzzer decodes its input.  Run from anywhere; it
rewrites tests/fuzz/corpus/<fuzzer>/seed-*."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Table positions of the values the fuzzers pick from.
RATE = {r: i for i, r in enumerate([8000, 11025, 12000, 16000, 22050, 24000, 32000,
                                    44100, 48000, 88200, 96000, 176400, 192000])}


def u16(v):
    return struct.pack('<H', v & 0xFFFF)


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def write(fuzzer, seeds):
    d = os.path.join(HERE, 'corpus', fuzzer)
    os.makedirs(d, exist_ok=True)
    for f in os.listdir(d):
        if f.startswith('seed-'):
            os.remove(os.path.join(d, f))
    for name, data in seeds.items():
        with open(os.path.join(d, 'seed-' + name), 'wb') as f:
            f.write(bytes(data))


def resampler2x():
    # index, channels, mode (1: rates of the ratio), base rate, fail, seed, ops.
    def prog(index, channels, base, ops):
        return bytes([index, channels - 1, 1, base, 0]) + u32(index * 7 + channels) + b''.join(ops)

    def process(frames, signal=0):
        return bytes([0, 0]) + u16(frames) + bytes([0, signal])
    flush = bytes([12, 0, 0, 0, 0, 0])
    bounds = bytes([14, 0]) + u16(2048) + bytes([0, 0])
    seeds = {}
    for index in range(7):
        for channels in (1, 2):
            ops = [process(1024), process(7, 1), flush, process(2048, 2), process(0), process(333, 4), bounds,
                   process(1)]
            seeds['k%d-c%d' % (index, channels)] = prog(index, channels, index % 6, ops)
    seeds['empty-slot'] = prog(7, 1, 0, [process(100)])
    return seeds


def polyphase():
    BITS = {16: 0, 18: 1, 20: 2, 24: 3}

    def prog(i, o, channels, bits, wide, ops):
        return bytes([RATE[i], RATE[o], channels - 1, BITS[bits], 200 if wide else 0, 0]) + u32(i ^ o) + b''.join(ops)

    def process(frames, planar=False, signal=0):
        return bytes([0, 0]) + u16(frames // 2) + bytes([0, signal, 200 if planar else 0])

    def rates(i, o, k=20):
        return bytes([k, 0, 0, 0, RATE[i], RATE[o], 0, 0, 0, 0, 0])
    flush = bytes([23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0])
    bound = bytes([29, 0]) + u16(1024) + bytes([0, 0, 0])
    seeds = {
        '44-48-stereo': prog(44100, 48000, 2, 16, False, [process(2048), process(2, True), process(1000), bound]),
        '44-48-planar': prog(44100, 48000, 2, 16, False, [process(2048, True), flush, process(300, True)]),
        '8-12-mono-24': prog(8000, 12000, 1, 24, False, [process(2048, signal=1), process(2048, signal=2)]),
        '8-12-wide16-stereo': prog(8000, 12000, 2, 16, True, [process(500), process(2046, True, 3)]),
        '32-48-reconfig': prog(32000, 48000, 1, 24, False,
                               [process(600), rates(44100, 48000, 27), process(600), rates(32000, 48000, 27),
                                process(400)]),
        '16bit-reconfig': prog(44100, 48000, 2, 16, False,
                               [process(800), rates(8000, 12000), process(800), rates(48000, 8000), process(200),
                                flush, process(64)]),
        '20-bit-stereo': prog(22050, 48000, 2, 20, False, [process(2048, signal=2), process(2, signal=1)]),
        '18-bit-mono': prog(11025, 44100, 1, 18, False, [process(1500, signal=4), bound]),
        'wrapper': prog(48000, 44100, 2, 16, False, [process(2048), process(4001 // 2 * 2), flush, process(1)]),
    }
    return seeds


def linear():
    BITS = {16: 0, 32: 1, 24: 2}
    CH = {1: 0, 2: 1, 3: 2, 6: 3, 8: 4, 10: 5}
    ADJ = {0: 0, 5: 1, -5: 2, 100: 3, -100: 4, 101: 5, 10: 7, -50: 10}

    def prog(i, o, bits, ch, ops):
        return bytes([RATE[i], RATE[o], BITS[bits], CH[ch], 0]) + u32(i + o + ch) + b''.join(ops)

    def process(frames, signal=0):
        return bytes([0, 0]) + u16(frames) + bytes([0, signal])

    def speed(v):
        return bytes([18, ADJ[v], 0, 0, 0, 0])

    def update(i, o, bits, ch):
        return bytes([25, 0, 0, 0, RATE[i], RATE[o], BITS[bits], CH[ch], 0, 0])
    dosrc = bytes([27, 0, 0, 0, 0, 0])
    bound = bytes([29, 0, 0, 0]) + u32(1024) + bytes([0, 0])
    return {
        'handover': prog(48000, 48000, 16, 2, [process(3), speed(10), process(4), speed(0), dosrc, process(2),
                                               process(1)]),
        'slow-10ch': prog(44100, 48000, 32, 10, [speed(-100), bound, process(1024), process(1024, 1), speed(-50),
                                                 process(77)]),
        'up-mono': prog(8000, 16000, 16, 1, [process(4), process(2), process(4000, 2)]),
        'down-6ch': prog(48000, 8000, 24, 6, [process(24), process(5000, 1), speed(5), process(13)]),
        'update': prog(44100, 48000, 16, 2, [process(1000), speed(100), update(48000, 44100, 32, 8), process(999),
                                             update(192000, 8000, 16, 3), process(4444)]),
    }


def public():
    def prog(i, o, ch, ops):
        return bytes([RATE[i], RATE[o], ch - 1, 0]) + u32(i * 3 + o) + b''.join(ops)

    def even(frames):
        return bytes([0]) + u16(frames // 2) + bytes([0, 0])

    def any_count(frames, signal=0):
        return bytes([120]) + u16(frames) + bytes([0, signal])
    block = [even(2048), even(1024), any_count(1), even(2), any_count(2048, 2), any_count(7, 1)]
    pairs = [(44100, 48000, 2), (48000, 8000, 1), (48000, 48000, 2), (192000, 176400, 2), (8000, 44100, 1),
             (22050, 44100, 2), (48000, 24000, 1), (16000, 192000, 2)]
    return {'%d-%d-c%d' % p: prog(*p, block) for p in pairs}


def volume():
    def call(frames, channels, bits, gain_index, signal=0):
        return bytes([frames, channels, bits, gain_index, signal, 0])
    # Count picks: 1 -> 1, 4 -> 10, 11 -> 1000, 0 -> 0, 5 -> -1; bits: 0 -> 16, 1 -> 32, 2 -> 24.
    return {
        'mixed': u32(1) + call(11, 2, 0, 0) + call(11, 1, 1, 1, 1) + call(4, 4, 2, 2) + call(0, 2, 0, 0) +
        call(5, 5, 1, 0),
        'extremes': u32(2) + call(11, 1, 0, 1, 1) + call(11, 1, 1, 1, 1) + call(11, 3, 0, 5, 1),
    }


def stream():
    # in, out (rate picks), channels - 1, format, mode, quality, seed, then
    # calls: kind (0 process, 1 drain, 2 reset, 3 rates, 4 drift), a, b, signal.
    def prog(i, o, ch, fmt, mode, calls):
        return bytes([RATE[i], RATE[o], ch - 1, fmt, mode, 0]) + u32(i + o + ch) + b''.join(calls)

    def call(kind, a=0, b=0, signal=0):
        return bytes([kind]) + u16(a) + u16(b) + bytes([signal])
    live = [call(0, 2048, 5000), call(0, 1, 1), call(0, 333, 7), call(0, 0, 100), call(0, 4999, 2)]
    end = [call(1, 100), call(1, 5000), call(1, 3)]
    return {
        'file-44-48-s16': prog(44100, 48000, 2, 0, 1, live + end),
        'file-8-16-s32-mono': prog(8000, 16000, 1, 1, 1, live + end + [call(2)] + live),
        'live-48-44-f32': prog(48000, 44100, 2, 2, 0, live + [call(4, 250)] + live + [call(4, 0)] + live + end),
        'rates-6ch': prog(16000, 48000, 6, 1, 0, live + [call(3, RATE[44100], RATE[48000])] + live + end),
        'reconfig': prog(44100, 48000, 1, 0, 1, live + [call(3, RATE[16000], RATE[48000], 1)] + live + end),
        'handover': prog(44100, 48000, 2, 2, 1, live + [call(3, RATE[48000], RATE[8000])] + live + end),
    }


if __name__ == '__main__':
    write('fuzz_resampler2x', resampler2x())
    write('fuzz_polyphase', polyphase())
    write('fuzz_linear', linear())
    write('fuzz_public', public())
    write('fuzz_volume', volume())
    write('fuzz_stream', stream())
