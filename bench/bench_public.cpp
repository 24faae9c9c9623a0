// Output frames per second of the public calls on typical pairs, and of the
// polyphase engine's 24-bit path, in 2048-frame blocks of a seeded random
// full-scale signal.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "random_stream.h"
#include "zu_limits.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"

namespace {

// Times two entry points on blocks of the largest size the engines accept. public_calls takes its
// rates and channels from the registered arguments and goes through ZU_Resampler_Create, Process
// and Free, while polyphase_24bit drives the polyphase object directly at one fixed pair. In both,
// one converter lives through all iterations, so its state carries over from block to block and
// set-up stays outside the timing.
constexpr int32_t kBlock = ZU_MAX_BLOCK_FRAMES;

void public_calls(benchmark::State &state)
{
    const auto in_rate = static_cast<int32_t>(state.range(0));
    const auto out_rate = static_cast<int32_t>(state.range(1));
    const auto channels = static_cast<int32_t>(state.range(2));
    RES_ResamplerState *rs = ZU_Resampler_Create(in_rate, out_rate, channels);
    if (rs == nullptr) {
        state.SkipWithError("create failed");
        return;
    }
    const auto in = zt::noise<int16_t>(static_cast<size_t>(kBlock) * channels, 16);
    // Room for 8 output frames per input frame. The steepest pair registered below is 16000 ->
    // 48000, which needs about 6144 of the 16384 frames; a pair that rises more than 8 times needs
    // a larger buffer.
    std::vector<int16_t> out(static_cast<size_t>(kBlock) * channels * 8);
    int64_t frames = 0;
    for (auto _ : state) {
        frames += ZU_Resampler_Process(rs, in.data(), kBlock, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    ZU_Resampler_Free(rs);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void polyphase_24bit(benchmark::State &state)
{
    RES_ResamplerState *rs = RES_NEW_ResamplerCreate(44100, 48000, 2, 24, 0);
    const auto in = zt::noise<int32_t>(2 * kBlock, 0);
    std::vector<int32_t> out(2 * kBlock * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        // The rates repeat those given to create, so the call never reconfigures; the final 1
        // marks the stereo input as interleaved.
        frames += RES_NEW_ResamplerProcessFrame(rs, in.data(), out.data(), kBlock, 44100, 48000, 1);
        benchmark::DoNotOptimize(out.data());
    }
    RES_NEW_ResamplerFree(rs);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

BENCHMARK(public_calls)
    ->ArgNames({"in", "out", "ch"})
    ->Args({44100, 48000, 2})
    ->Args({8000, 16000, 1})
    ->Args({48000, 8000, 1})
    ->Args({16000, 48000, 2})
    ->Args({48000, 44100, 2});
BENCHMARK(polyphase_24bit);

}  // namespace
