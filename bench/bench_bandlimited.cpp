// The band-limited engine's presets against the peers at their quality
// settings, stereo, 16- and 24-bit, on the same noise and 2048-frame blocks.
// The presets also run trimmed by 100 ppm (rows made per output).  Each
// reports output frames per second.  Peers without an integer path of
// the width get float, the conversion counted:
//   soxr           quick, low, medium, high, very high (int16 / int32 I/O)
//   libsamplerate  SINC_FASTEST, SINC_MEDIUM_QUALITY, SINC_BEST_QUALITY (float)
//   speexdsp       quality 3 to 10 (int16, or float for 24-bit)
#include <benchmark/benchmark.h>

#include <samplerate.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bl_engine.h"

namespace {

// Measures how many output frames per second four sample rate converters make from stereo noise.
// The table at the end registers runner, setting and rate pair; setup_of turns the numeric
// arguments back into rates and sample width. A runner creates its converter and buffers before
// the timed loop, feeds the same noise block on each iteration while the converter keeps its
// filter history, and adds up the frames it reports as written. After the loop it destroys the
// converter and hands the total to report. Sample format conversions sit inside the loop, so they
// count as part of a converter's cost.
constexpr int32_t kBlock = 2048;
constexpr int32_t kChannels = 2;
// Output space in samples: 2048 * 2 * 8 = 32768, which is 16384 stereo frames. The runners pass
// kBlock * 8 as the capacity in frames, so the two factors of 8 have to change together. The
// largest upsampling in pairs, 44100 to 48000, makes only about 2230 frames from a block.
constexpr size_t kRoom = static_cast<size_t>(kBlock) * kChannels * 8;

struct Setup {
    int32_t in, out;
    bool wide;
};

Setup setup_of(const benchmark::State &state)
{
    // The indices follow the argument order set in pairs: input rate, output rate, bits. Only the
    // value 24 selects 32-bit words; other widths run as int16.
    return {static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), state.range(2) == 24};
}

template <typename Sample>
std::vector<Sample> noise()
{
    // The fixed seed makes each call return the same sequence, so the converters are compared on
    // identical input.
    std::mt19937 g(1);
    std::vector<Sample> v(static_cast<size_t>(kBlock) * kChannels);
    for (auto &s : v) {
        const auto r = static_cast<int32_t>(g()) >> 2;  // -12 dBFS peaks
        // The shift by two leaves r within about +-2^29, a quarter of full scale. The 16-bit form
        // keeps the top half, within +-8192; the 32-bit form clears the low 8 bits, leaving 24-bit
        // samples at the top of the word.
        s = sizeof(Sample) == 2 ? static_cast<Sample>(r >> 16) : static_cast<Sample>(r & ~0xff);
    }
    return v;
}

void report(benchmark::State &state, int64_t frames)
{
    // kIsRate makes the library divide the value by the measured time, so this must be the total
    // over all iterations, not a per-iteration figure.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// trim_ppm moves the ratio off the exact polyphase set, as a drift trim
// does: every row is then made per output on the fine grid.
template <typename Sample>
void run_bl(benchmark::State &state, const Setup &s, zu::bl::Preset preset, int32_t trim_ppm)
{
    // s.wide tells the engine the word size, so it has to agree with Sample; zuresample_trimmed
    // keeps the two in step by choosing int32_t exactly when wide is set.
    zu::bl::Engine *e = zu::bl::create(s.in, s.out, kChannels, preset, s.wide, false);
    if (trim_ppm != 0) {
        // Scaling both sides by a million expresses the trim in integers: 44100 to 48000 at 100
        // ppm becomes 44100000000 : 48004800000. Both exceed 32 bits, hence the int64_t operands.
        zu::bl::set_ratio(e, int64_t{s.in} * 1000000, int64_t{s.out} * (1000000 + trim_ppm));
    }
    const auto in = noise<Sample>();
    std::vector<Sample> out(kRoom);
    int64_t frames = 0;
    for (auto _ : state) {
        int32_t used = 0;
        int32_t wrote = 0;
        zu::bl::process(e, in.data(), kBlock, out.data(), kBlock * 8, &used, &wrote);
        frames += wrote;
        benchmark::DoNotOptimize(out.data());
    }
    zu::bl::destroy(e);
    report(state, frames);
}

void zuresample_trimmed(benchmark::State &state, zu::bl::Preset preset, int32_t trim_ppm)
{
    const Setup s = setup_of(state);
    if (s.wide) {
        run_bl<int32_t>(state, s, preset, trim_ppm);
    } else {
        run_bl<int16_t>(state, s, preset, trim_ppm);
    }
}

void zuresample(benchmark::State &state, zu::bl::Preset preset) { zuresample_trimmed(state, preset, 0); }

void soxr(benchmark::State &state, unsigned long recipe)
{
    const Setup s = setup_of(state);
    const soxr_datatype_t type = s.wide ? SOXR_INT32_I : SOXR_INT16_I;
    const soxr_io_spec_t io = soxr_io_spec(type, type);
    const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
    // One thread, so that the rate describes a single core as it does for the other runners.
    const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
    soxr_error_t err = nullptr;
    soxr_t x = soxr_create(s.in, s.out, kChannels, &err, &io, &q, &rt);
    const auto in16 = noise<int16_t>();
    const auto in32 = noise<int32_t>();
    // One int32_t buffer serves both widths; in the 16-bit case soxr fills it with packed int16
    // samples and uses at most half of it.
    std::vector<int32_t> out(kRoom);
    int64_t frames = 0;
    for (auto _ : state) {
        size_t done_in = 0, done_out = 0;
        const void *in = s.wide ? static_cast<const void *>(in32.data()) : static_cast<const void *>(in16.data());
        soxr_process(x, in, kBlock, &done_in, out.data(), kBlock * 8, &done_out);
        // Counts what was really delivered. The number can differ from block to block, because the
        // converter holds back input for its filter and the ratio is rarely a whole number of
        // frames per block.
        frames += static_cast<int64_t>(done_out);
        benchmark::DoNotOptimize(out.data());
    }
    soxr_delete(x);
    report(state, frames);
}

void libsamplerate(benchmark::State &state, int converter)
{
    const Setup s = setup_of(state);
    int err = 0;
    SRC_STATE *src = src_new(converter, kChannels, &err);
    const auto in16 = noise<int16_t>();
    const auto in32 = noise<int32_t>();
    std::vector<float> fin(in16.size()), fout(kRoom);
    std::vector<int32_t> out(kRoom);
    int64_t frames = 0;
    for (auto _ : state) {
        if (s.wide) {
            src_int_to_float_array(in32.data(), fin.data(), static_cast<int>(fin.size()));
        } else {
            src_short_to_float_array(in16.data(), fin.data(), static_cast<int>(fin.size()));
        }
        // Zeroing the struct leaves end_of_input at 0, so the library treats each block as part of
        // a continuing stream and keeps its state between iterations.
        SRC_DATA d{};
        d.data_in = fin.data();
        d.data_out = fout.data();
        d.input_frames = kBlock;
        d.output_frames = kBlock * 8;
        // libsamplerate wants output over input: 48000 / 44100 is about 1.088. The other
        // converters here take the two rates themselves.
        d.src_ratio = static_cast<double>(s.out) / s.in;
        src_process(src, &d);
        // output_frames_gen counts frames, while the array converters below count samples, so it
        // is multiplied by the channels.
        const int n = static_cast<int>(d.output_frames_gen * kChannels);
        if (s.wide) {
            src_float_to_int_array(fout.data(), out.data(), n);
        } else {
            src_float_to_short_array(fout.data(), reinterpret_cast<short *>(out.data()), n);
        }
        frames += d.output_frames_gen;
        benchmark::DoNotOptimize(out.data());
    }
    src_delete(src);
    report(state, frames);
}

void speex(benchmark::State &state, int quality)
{
    const Setup s = setup_of(state);
    int err = 0;
    SpeexResamplerState *st = speex_resampler_init(kChannels, static_cast<spx_uint32_t>(s.in),
                                                   static_cast<spx_uint32_t>(s.out), quality, &err);
    const auto in16 = noise<int16_t>();
    const auto in32 = noise<int32_t>();
    std::vector<float> fin(in32.size()), fout(kRoom);
    std::vector<int16_t> out16(kRoom);
    std::vector<int32_t> out32(kRoom);
    int64_t frames = 0;
    for (auto _ : state) {
        // Both lengths are frames per channel and are overwritten by the call with the amounts
        // consumed and produced, so they are set afresh on each iteration.
        spx_uint32_t in_len = kBlock;
        spx_uint32_t out_len = kBlock * 8;
        if (s.wide) {
            for (size_t i = 0; i < fin.size(); ++i) {
                fin[i] = static_cast<float>(in32[i]) * (1.0f / 2147483648.0f);
            }
            speex_resampler_process_interleaved_float(st, fin.data(), &in_len, fout.data(), &out_len);
            for (size_t i = 0; i < size_t{out_len} * kChannels; ++i) {
                // 2147483520 is the largest float below 2^31, so a sample of exactly 1.0 still
                // fits int32_t; 2^31 itself would not.
                out32[i] = static_cast<int32_t>(fout[i] * 2147483520.0f);
            }
        } else {
            speex_resampler_process_interleaved_int(st, in16.data(), &in_len, out16.data(), &out_len);
        }
        frames += out_len;
        benchmark::DoNotOptimize(out16.data());
        benchmark::DoNotOptimize(out32.data());
    }
    speex_resampler_destroy(st);
    report(state, frames);
}

void pairs(benchmark::internal::Benchmark *b)
{
    // The names label the three values in the order setup_of reads them. Four rate pairs at two
    // widths give eight runs per registered setting; 44100 to 48000 reduces to 147:160, while
    // 96000 to 48000 is simply 2:1.
    b->ArgNames({"in", "out", "bits"});
    for (const int bits : {16, 24}) {
        b->Args({44100, 48000, bits})
            ->Args({48000, 44100, bits})
            ->Args({96000, 48000, bits})
            ->Args({48000, 8000, bits});
    }
}

// The second macro argument is only the label; what follows it is passed to the runner after the
// state.
BENCHMARK_CAPTURE(zuresample, low, zu::bl::Preset::low)->Apply(pairs);
BENCHMARK_CAPTURE(zuresample, medium, zu::bl::Preset::medium)->Apply(pairs);
BENCHMARK_CAPTURE(zuresample, high, zu::bl::Preset::high)->Apply(pairs);
BENCHMARK_CAPTURE(zuresample, very_high, zu::bl::Preset::very_high)->Apply(pairs);
// These two give the trim in ppm as an extra argument, so comparing them with the untrimmed low
// and high rows shows the cost of leaving the exact ratio.
BENCHMARK_CAPTURE(zuresample_trimmed, low_100ppm, zu::bl::Preset::low, 100)->Apply(pairs);
BENCHMARK_CAPTURE(zuresample_trimmed, high_100ppm, zu::bl::Preset::high, 100)->Apply(pairs);
BENCHMARK_CAPTURE(soxr, quick, SOXR_QQ)->Apply(pairs);
BENCHMARK_CAPTURE(soxr, low, SOXR_LQ)->Apply(pairs);
BENCHMARK_CAPTURE(soxr, medium, SOXR_MQ)->Apply(pairs);
BENCHMARK_CAPTURE(soxr, high, SOXR_HQ)->Apply(pairs);
BENCHMARK_CAPTURE(soxr, very_high, SOXR_VHQ)->Apply(pairs);
BENCHMARK_CAPTURE(libsamplerate, sinc_fastest, SRC_SINC_FASTEST)->Apply(pairs);
BENCHMARK_CAPTURE(libsamplerate, sinc_medium, SRC_SINC_MEDIUM_QUALITY)->Apply(pairs);
BENCHMARK_CAPTURE(libsamplerate, sinc_best, SRC_SINC_BEST_QUALITY)->Apply(pairs);
BENCHMARK_CAPTURE(speex, q3, 3)->Apply(pairs);
BENCHMARK_CAPTURE(speex, q5, 5)->Apply(pairs);
BENCHMARK_CAPTURE(speex, q8, 8)->Apply(pairs);
BENCHMARK_CAPTURE(speex, q10, 10)->Apply(pairs);

}  // namespace
