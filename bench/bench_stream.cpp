// The stream layer's cost beside the engine's own call, cases A-F: output
// frames per second in 2048-frame blocks of a seeded random full-scale
// signal, the stream given room for all it may write (its direct path).
// The stream also runs each case at the high preset (the band-limited
// engine through the same block path).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "zu_resample_v2.h"
#include "zu_resampler.h"
#include "zu_stream.h"

namespace {

// Two benchmarks share the table kCases and take an index into it: engine_own calls the converter
// directly, stream sends the same block through zu_stream_process. Rates, channels, noise and
// block size are the same for an index, so the difference between the two figures is what the
// layer adds. Both keep one converter for the whole run and count output frames.
constexpr int32_t kBlock = 2048;

struct Case {
    int32_t in, out, channels, format;
};

// A 44100 -> 48000 stereo, B 8000 -> 16000 mono, C 48000 -> 8000 mono,
// D 16000 -> 48000 stereo, E 48000 -> 44100 stereo (linear), F 44100 -> 48000
// stereo, 24 bits in 32.
constexpr Case kCases[] = {
    {44100, 48000, 2, ZU_STREAM_S16}, {8000, 16000, 1, ZU_STREAM_S16},  {48000, 8000, 1, ZU_STREAM_S16},
    {16000, 48000, 2, ZU_STREAM_S16}, {48000, 44100, 2, ZU_STREAM_S16}, {44100, 48000, 2, ZU_STREAM_S32},
};

std::vector<int32_t> noise(size_t n)
{
    std::mt19937 g(1);
    std::vector<int32_t> v(n);
    for (auto &s : v) {
        // Clearing the low 8 bits leaves a 24-bit sample in the top of the word, the form the wide
        // path takes: 0x12345678 becomes 0x12345600.
        s = static_cast<int32_t>(g() & 0xFFFFFF00u);
    }
    return v;
}

std::vector<int16_t> noise16(size_t n)
{
    std::vector<int16_t> v(n);
    const std::vector<int32_t> w = noise(n);
    for (size_t i = 0; i < n; ++i) {
        // Takes the top half of the same words, so 16-bit cases get the same signal at lower
        // resolution: 0x12345600 becomes 0x1234.
        v[i] = static_cast<int16_t>(w[i] >> 16);
    }
    return v;
}

void engine_own(benchmark::State &state)
{
    const Case &c = kCases[state.range(0)];
    const size_t ch = static_cast<size_t>(c.channels);
    const bool wide = c.format != ZU_STREAM_S16;
    RES_ResamplerState *rs = wide ? RES_NEW_ResamplerCreate(c.in, c.out, c.channels, 24, 0)
                                  : ZU_Resampler_Create(c.in, c.out, c.channels);
    const auto in16 = noise16(kBlock * ch);
    const auto in32 = noise(kBlock * ch);
    // Room for 8 output frames per input frame even with 32-bit samples; the steepest case, D,
    // needs about 3. The 16-bit cases write into the same storage through a cast.
    std::vector<int32_t> out(kBlock * ch * 8);
    int64_t frames = 0;
    for (auto _ : state) {
        if (wide) {
            frames += RES_NEW_ResamplerProcessFrame(rs, in32.data(), out.data(), kBlock, c.in, c.out, 1);
        } else {
            frames += ZU_Resampler_Process(rs, in16.data(), kBlock, reinterpret_cast<int16_t *>(out.data()));
        }
        benchmark::DoNotOptimize(out.data());
    }
    ZU_Resampler_Free(rs);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void stream(benchmark::State &state)
{
    const Case &c = kCases[state.range(0)];
    const size_t ch = static_cast<size_t>(c.channels);
    zu_stream_config cfg;
    zu_stream_config_init(&cfg);
    cfg.in_rate = c.in;
    cfg.out_rate = c.out;
    cfg.channels = c.channels;
    cfg.format = c.format;
    cfg.quality = static_cast<int32_t>(state.range(1));
    zu_stream *st = zu_stream_create(&cfg, nullptr);
    const auto in16 = noise16(kBlock * ch);
    const auto in32 = noise(kBlock * ch);
    const void *in = c.format == ZU_STREAM_S16 ? static_cast<const void *>(in16.data()) : in32.data();
    const int32_t cap = zu_stream_max_output(st, kBlock);
    std::vector<int32_t> out(static_cast<size_t>(cap) * ch);
    int64_t frames = 0;
    for (auto _ : state) {
        int32_t used = 0;
        int32_t written = 0;
        zu_stream_process(st, in, kBlock, &used, out.data(), cap, &written);
        frames += written;
        benchmark::DoNotOptimize(out.data());
    }
    zu_stream_free(st);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// Interleaved, so that the machine's drift touches both alike.
void cases(benchmark::internal::Benchmark *b)
{
    b->ArgName("case");
    // The count must equal the number of entries in kCases, which both benchmarks index without a
    // check; 0 is case A and 5 is case F.
    for (int64_t i = 0; i < 6; ++i) {
        b->Arg(i);
    }
}

void qualities(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"case", "quality"});
    for (int64_t q : {ZU_STREAM_QUALITY_EXACT, ZU_STREAM_QUALITY_HIGH}) {
        for (int64_t i = 0; i < 6; ++i) {
            b->Args({i, q});
        }
    }
}

BENCHMARK(engine_own)->Apply(cases);
BENCHMARK(stream)->Apply(qualities);

}  // namespace
