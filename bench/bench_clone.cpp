// zu_stream_clone on each engine kind: the time of one clone and free of a
// stream that has taken input, and the bytes and blocks one clone asks the
// host for, beside those of its create (with the drift trim's bank, where
// one is set); this program supplies the memory services and counts them.
//
//   bench_clone [google benchmark flags]
//
// Run it pinned to one core (taskset); on a shared machine the times move by
// some per cent.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "counting_host.h"
#include "zu_stream.h"

namespace {

struct Case {
    const char *name;
    int32_t in, out, channels, format, quality, ppm;
};

constexpr Case kCases[] = {
    {"int_ratio_8k_16k_s16x2", 8000, 16000, 2, ZU_STREAM_S16, ZU_STREAM_QUALITY_EXACT, 0},
    {"polyphase_44k1_48k_s16x2", 44100, 48000, 2, ZU_STREAM_S16, ZU_STREAM_QUALITY_EXACT, 0},
    {"polyphase_44k1_48k_f32x2", 44100, 48000, 2, ZU_STREAM_F32, ZU_STREAM_QUALITY_EXACT, 0},
    {"linear_44k1_30011_s16x6", 44100, 30011, 6, ZU_STREAM_S16, ZU_STREAM_QUALITY_EXACT, 0},
    {"low_44k1_48k_f32x2", 44100, 48000, 2, ZU_STREAM_F32, ZU_STREAM_QUALITY_LOW, 0},
    {"high_48k_44k1_f32x2_drift", 48000, 44100, 2, ZU_STREAM_F32, ZU_STREAM_QUALITY_HIGH, 37},
    {"very_high_44k1_48k_f32x2", 44100, 48000, 2, ZU_STREAM_F32, ZU_STREAM_QUALITY_VERY_HIGH, 0},
};

void clone_case(benchmark::State &state, const Case &k)
{
    zu_stream_config c;
    zu_stream_config_init(&c);
    c.in_rate = k.in;
    c.out_rate = k.out;
    c.channels = k.channels;
    c.format = k.format;
    c.quality = k.quality;
    const size_t made0 = g_bytes;
    zu_stream *st = zu_stream_create(&c, nullptr);
    if (st == nullptr || (k.ppm != 0 && zu_stream_set_drift(st, k.ppm) != ZU_STREAM_OK)) {
        state.SkipWithError("create");
        zu_stream_free(st);
        return;
    }
    state.counters["create_bytes"] = static_cast<double>(g_bytes - made0);
    const int32_t frames = 3000;
    std::vector<unsigned char> in(static_cast<size_t>(frames) * k.channels * 4, 0x11);
    std::vector<unsigned char> out(static_cast<size_t>(zu_stream_max_output(st, frames)) * k.channels * 4);
    zu_stream_process(st, in.data(), frames, nullptr, out.data(), zu_stream_max_output(st, frames), nullptr);
    const size_t bytes0 = g_bytes;
    const size_t blocks0 = g_blocks;
    zu_stream *once = zu_stream_clone(st, nullptr);
    state.counters["bytes"] = static_cast<double>(g_bytes - bytes0);
    state.counters["blocks"] = static_cast<double>(g_blocks - blocks0);
    zu_stream_free(once);
    for (auto _ : state) {
        zu_stream *copy = zu_stream_clone(st, nullptr);
        benchmark::DoNotOptimize(copy);
        zu_stream_free(copy);
    }
    zu_stream_free(st);
}

const bool kRegistered = [] {
    for (const Case &k : kCases) {
        benchmark::RegisterBenchmark(k.name, [&k](benchmark::State &s) { clone_case(s, k); });
    }
    return true;
}();

}  // namespace
