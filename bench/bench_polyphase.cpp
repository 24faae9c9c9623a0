// Output frames per second of the polyphase loops, each set the machine
// offers, through the whole processing path (staging, loop, history move),
// in 2048-frame blocks of a seeded random full-scale signal.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "poly_loops.h"
#include "poly_process.h"
#include "random_stream.h"
#include "zu_handle_kind.h"
#include "zu_limits.h"
#include "zu_resample_v2.h"

namespace {

constexpr int32_t kBlock = ZU_MAX_BLOCK_FRAMES;

// Arguments: input rate, output rate, channels, bit width, kernel set (zu::Isa).
void poly_loops(benchmark::State &state)
{
    const auto in_rate = static_cast<int32_t>(state.range(0));
    const auto out_rate = static_cast<int32_t>(state.range(1));
    const auto channels = static_cast<int32_t>(state.range(2));
    const auto bits = static_cast<int32_t>(state.range(3));
    const auto isa = static_cast<zu::Isa>(state.range(4));
    if (zu::kPolyLoopSets[state.range(4)] == nullptr || !zu::isa_offered(isa)) {
        state.SkipWithError("set not offered");
        return;
    }
    const zu::PolyLoops &loops = *zu::kPolyLoopSets[state.range(4)];
    state.SetLabel(zu::isa_name(isa));
    RES_ResamplerState *rs = RES_NEW_ResamplerCreate(in_rate, out_rate, channels, bits, 0);
    if (rs == nullptr || !zu::is_polyphase(*rs)) {
        state.SkipWithError("no polyphase object");
        RES_NEW_ResamplerFree(rs);
        return;
    }
    const size_t samples = static_cast<size_t>(kBlock) * channels;
    const auto in16 = zt::noise<int16_t>(samples, 16);
    const auto in32 = zt::noise<int32_t>(samples, 0);
    const void *in = bits == 16 ? static_cast<const void *>(in16.data()) : in32.data();
    std::vector<int32_t> out(static_cast<size_t>(RES_NEW_ResamplerGetMaxOutputNum(rs, kBlock)) * channels);
    int64_t frames = 0;
    for (auto _ : state) {
        frames += zu::poly_process(loops, rs, in, out.data(), kBlock, in_rate, out_rate, 1);
        benchmark::DoNotOptimize(out.data());
    }
    RES_NEW_ResamplerFree(rs);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void pairs(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"in", "out", "ch", "bits", "isa"});
    for (int64_t bits : {16, 24}) {
        for (int64_t ch : {1, 2}) {
            for (int64_t isa = 0; isa < zu::kIsaCount; ++isa) {
                b->Args({44100, 48000, ch, bits, isa});  // 8 taps (16 at 24 bits), 160 phases
                b->Args({16000, 48000, ch, bits, isa});  // 16 taps, 3 phases
                b->Args({11025, 32000, ch, bits, isa});  // 8 taps, 1280 phases
            }
        }
    }
}

BENCHMARK(poly_loops)->Apply(pairs);

}  // namespace
