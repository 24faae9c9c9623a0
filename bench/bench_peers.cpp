// zuresample's public calls against the resamplers an audio team would
// otherwise pick, on the same machine, the same 16-bit interleaved signal and
// the same 2048-frame blocks.  Each reports output frames per second.
//   speexdsp  quality 1 (16 taps, about zuresample's 8 taps per wing) and 3
//   soxr      quick and low quality, 16-bit in and out
//   libsamplerate  SINC_FASTEST and LINEAR (float only: conversion counted)
#include <benchmark/benchmark.h>

#include <samplerate.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <cstdint>
#include <vector>

#include "random_stream.h"
#include "zu_limits.h"
#include "zu_resampler.h"

namespace {

constexpr int32_t kBlock = ZU_MAX_BLOCK_FRAMES;

struct Pair {
    int32_t in, out, channels;
};

Pair pair_of(const benchmark::State &state)
{
    return {static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
            static_cast<int32_t>(state.range(2))};
}

void report(benchmark::State &state, int64_t frames)
{
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void zuresample(benchmark::State &state)
{
    const Pair p = pair_of(state);
    RES_ResamplerState *rs = ZU_Resampler_Create(p.in, p.out, p.channels);
    const auto in = zt::noise<int16_t>(static_cast<size_t>(kBlock) * p.channels, 17);
    std::vector<int16_t> out(static_cast<size_t>(kBlock) * p.channels * 8);
    int64_t frames = 0;
    for (auto _ : state) {
        frames += ZU_Resampler_Process(rs, in.data(), kBlock, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    ZU_Resampler_Free(rs);
    report(state, frames);
}

void speex(benchmark::State &state, int quality)
{
    const Pair p = pair_of(state);
    int err = 0;
    SpeexResamplerState *st = speex_resampler_init(static_cast<spx_uint32_t>(p.channels),
                                                   static_cast<spx_uint32_t>(p.in),
                                                   static_cast<spx_uint32_t>(p.out), quality, &err);
    const auto in = zt::noise<int16_t>(static_cast<size_t>(kBlock) * p.channels, 17);
    std::vector<int16_t> out(static_cast<size_t>(kBlock) * p.channels * 8);
    int64_t frames = 0;
    for (auto _ : state) {
        spx_uint32_t in_len = kBlock;
        spx_uint32_t out_len = kBlock * 8;
        speex_resampler_process_interleaved_int(st, in.data(), &in_len, out.data(), &out_len);
        frames += out_len;
        benchmark::DoNotOptimize(out.data());
    }
    speex_resampler_destroy(st);
    report(state, frames);
}

void soxr(benchmark::State &state, unsigned long recipe)
{
    const Pair p = pair_of(state);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
    const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
    soxr_error_t err = nullptr;
    soxr_t s = soxr_create(p.in, p.out, static_cast<unsigned>(p.channels), &err, &io, &q, &rt);
    const auto in = zt::noise<int16_t>(static_cast<size_t>(kBlock) * p.channels, 17);
    std::vector<int16_t> out(static_cast<size_t>(kBlock) * p.channels * 8);
    int64_t frames = 0;
    for (auto _ : state) {
        size_t done_in = 0, done_out = 0;
        soxr_process(s, in.data(), kBlock, &done_in, out.data(), kBlock * 8, &done_out);
        frames += static_cast<int64_t>(done_out);
        benchmark::DoNotOptimize(out.data());
    }
    soxr_delete(s);
    report(state, frames);
}

void libsamplerate(benchmark::State &state, int converter)
{
    const Pair p = pair_of(state);
    int err = 0;
    SRC_STATE *src = src_new(converter, p.channels, &err);
    const auto in = zt::noise<int16_t>(static_cast<size_t>(kBlock) * p.channels, 17);
    std::vector<float> fin(in.size()), fout(static_cast<size_t>(kBlock) * p.channels * 8);
    std::vector<int16_t> out(fout.size());
    int64_t frames = 0;
    for (auto _ : state) {
        src_short_to_float_array(in.data(), fin.data(), static_cast<int>(in.size()));
        SRC_DATA d{};
        d.data_in = fin.data();
        d.data_out = fout.data();
        d.input_frames = kBlock;
        d.output_frames = kBlock * 8;
        d.src_ratio = static_cast<double>(p.out) / p.in;
        src_process(src, &d);
        src_float_to_short_array(fout.data(), out.data(), static_cast<int>(d.output_frames_gen * p.channels));
        frames += d.output_frames_gen;
        benchmark::DoNotOptimize(out.data());
    }
    src_delete(src);
    report(state, frames);
}

void pairs(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"in", "out", "ch"})
        ->Args({44100, 48000, 2})
        ->Args({8000, 16000, 1})
        ->Args({48000, 8000, 1})
        ->Args({16000, 48000, 2})
        ->Args({48000, 44100, 2});
}

BENCHMARK(zuresample)->Apply(pairs);
BENCHMARK_CAPTURE(speex, q1, 1)->Apply(pairs);
BENCHMARK_CAPTURE(speex, q3, 3)->Apply(pairs);
BENCHMARK_CAPTURE(soxr, quick, SOXR_QQ)->Apply(pairs);
BENCHMARK_CAPTURE(soxr, low, SOXR_LQ)->Apply(pairs);
BENCHMARK_CAPTURE(libsamplerate, sinc_fastest, SRC_SINC_FASTEST)->Apply(pairs);
BENCHMARK_CAPTURE(libsamplerate, linear, SRC_LINEAR)->Apply(pairs);

}  // namespace
