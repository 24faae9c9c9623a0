// Reference and fast kernel lists of the integer-ratio engine, each kernel
// index 1..6, mono and stereo, on 2048-frame blocks of full-scale noise.
// Reports output frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "random_stream.h"
#include "res2x_kernels.h"

namespace {

// Benchmarks are registered at run time, one for each combination of conversion, channel count and
// kernel set that the machine offers. run_kernel creates a converter for the conversion, takes the
// kernel function out of the given list and calls it directly on that state, bypassing the
// engine's process call. The state is reused by every iteration and freed after the loop.
constexpr int32_t kBlock = 2048;

struct Kernel {
    int32_t index;
    int32_t in_rate;
    int32_t out_rate;
    const char *name;
};

// The index goes to create together with the rates and also selects the kernel, so it must agree
// with the rate pair beside it.
constexpr Kernel kKernels[] = {
    {1, 8000, 16000, "1X2"}, {2, 16000, 8000, "2X1"}, {3, 8000, 32000, "1X4"},
    {4, 32000, 8000, "4X1"}, {5, 8000, 48000, "1X6"}, {6, 48000, 8000, "6X1"},
};

void run_kernel(benchmark::State &state, const Kernel &k, int32_t channels, const RES_KernelFn *list)
{
    RES_ResamplerState *st = RES_Resampler2X_Create(k.in_rate, k.out_rate, k.index, channels);
    if (st == nullptr) {
        state.SkipWithError("create failed");
        return;
    }
    const auto in = zt::random_s16(static_cast<size_t>(kBlock * channels), 7);
    // Sized for the steepest conversion, 1X6: 2048 input frames give 12288 output frames; the
    // other kernels need less.
    std::vector<int16_t> out(static_cast<size_t>(6 * kBlock * channels));
    const RES_KernelFn fn = list[k.index];
    int64_t frames = 0;
    for (auto _ : state) {
        frames += fn(st, in.data(), kBlock, out.data());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat memory as read and changed here, so the kernel's stores must be
        // done in each iteration.
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    RES_Resampler2X_Free(st);
}

// The lambda runs while this variable is initialised, before main, so the benchmarks exist when
// the library starts; the value itself carries nothing.
const bool kRegistered = [] {
    for (const Kernel &k : kKernels) {
        for (int32_t channels : {1, 2}) {
            const std::string base = std::string(channels == 1 ? "Mono" : "Stereo") + k.name;
            for (int i = 0; i < zu::kIsaCount; ++i) {
                const zu::Res2xKernelSet *set = zu::kRes2xKernelSets[i];
                if (set == nullptr || !zu::isa_offered(static_cast<zu::Isa>(i))) {
                    continue;
                }
                const std::string name = base + "/" + zu::isa_name(static_cast<zu::Isa>(i));
                benchmark::RegisterBenchmark(name.c_str(), run_kernel, k, channels, channels == 1 ? set->mono : set->stereo);
            }
        }
    }
    return true;
}();

}  // namespace
