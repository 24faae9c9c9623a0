// Float audio through the stream two ways: as ZU_STREAM_F32 (the library
// converts) and as ZU_STREAM_S32 words with the conversion done by the caller
// the way the drop-in layers and the Python extension used to (floats to
// words by lrint after clamping, or by the 1.5 * 2^52 rounding of a double).
// Prints ns per sample (frames x channels) for each, median of the rounds.
//   bench_float_paths [rounds]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "zu_stream.h"

namespace {

// Frames offered per process call. The output capacity in run is worked out from this full size,
// so the shorter last block uses the same buffers.
constexpr int32_t kBlock = 4096;
constexpr int32_t kSeconds = 4;

// Scales to 24-bit range and puts the result in the top three bytes of the word: 0.5 gives
// 4194304, then 1073741824.
int32_t word_from_float_lrint(float x)
{
    float v = x * 8388608.0f;
    // NaN fails every comparison, so it would pass through both clamps and reach lrint; it becomes
    // silence first.
    v = v == v ? v : 0.0f;
    // 1.0 scales to 8388608, one past the top. Clamped to 8388607, the final product is
    // 2147483392, which still fits 32 bits.
    v = v > 8388607.0f ? 8388607.0f : v;
    v = v < -8388608.0f ? -8388608.0f : v;
    return static_cast<int32_t>(std::lrint(v)) * 256;
}

int32_t word_from_double_shift(double x)
{
    constexpr double round_shift = 6755399441055744.0;
    // Near 1.5 * 2^52 doubles are spaced exactly 1 apart, so the addition itself rounds to a whole
    // number and the subtraction recovers it: 2.5 gives 2 under the default ties-to-even mode.
    // Compiler options that let floating-point sums be reordered would cancel the pair and lose
    // the rounding.
    const double r = (x * 8388608.0 + round_shift) - round_shift;
    double c = r < -8388608.0 ? -8388608.0 : r;
    c = c > 8388607.0 ? 8388607.0 : c;
    c = r == r ? c : 0.0;
    // The shift is done unsigned because the value may be negative: -1 becomes 0xFFFFFF00, which
    // is -256.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(c)) << 8);
}

float float_from_word(int32_t w) { return static_cast<float>(w) * (1.0f / 2147483648.0f); }

// main casts its loop index 0 to 2 to this type and uses the same index for outputs and times, so
// the order here fixes the table's columns.
enum class Path { library_f32, caller_lrint, caller_double };

// The caller owns the returned stream and frees it; a failed create ends the program, so run needs
// no null check.
zu_stream *open(int32_t quality, int32_t channels, int32_t format)
{
    zu_stream_config c;
    zu_stream_config_init(&c);
    c.in_rate = 44100;
    c.out_rate = 48000;
    c.channels = channels;
    c.format = format;
    c.quality = quality;
    zu_stream *s = zu_stream_create(&c, nullptr);
    if (s == nullptr) {
        std::fprintf(stderr, "create failed\n");
        std::exit(1);
    }
    return s;
}

// One pass over the whole signal, seconds.
double run(Path p, int32_t quality, int32_t channels, const std::vector<float> &in, std::vector<float> &out)
{
    const int32_t format = p == Path::library_f32 ? ZU_STREAM_F32 : ZU_STREAM_S32;
    zu_stream *s = open(quality, channels, format);
    const size_t ch = static_cast<size_t>(channels);
    const int32_t frames = static_cast<int32_t>(in.size() / ch);
    const int32_t cap = zu_stream_max_output(s, kBlock);
    std::vector<int32_t> words_in(kBlock * ch), words_out(static_cast<size_t>(cap) * ch);
    std::vector<float> fout(static_cast<size_t>(cap) * ch);
    size_t put = 0;
    // Creation and buffer allocation stay outside the timed span, while the caller's conversions
    // both ways fall inside it.
    const auto t0 = std::chrono::steady_clock::now();
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(kBlock, frames - done);
        const float *src = in.data() + static_cast<size_t>(done) * ch;
        const size_t m = static_cast<size_t>(n) * ch;
        int32_t used = 0, w = 0;
        if (p == Path::library_f32) {
            zu_stream_process(s, src, n, &used, fout.data(), cap, &w);
        } else {
            if (p == Path::caller_lrint) {
                for (size_t i = 0; i < m; ++i) {
                    words_in[i] = word_from_float_lrint(src[i]);
                }
            } else {
                for (size_t i = 0; i < m; ++i) {
                    words_in[i] = word_from_double_shift(src[i]);
                }
            }
            zu_stream_process(s, words_in.data(), n, &used, words_out.data(), cap, &w);
            for (size_t i = 0; i < static_cast<size_t>(w) * ch; ++i) {
                fout[i] = float_from_word(words_out[i]);
            }
        }
        const size_t got = static_cast<size_t>(w) * ch;
        // put counts samples, not frames. A block that would overrun out is dropped whole, yet put
        // still advances.
        if (put + got <= out.size()) {
            std::copy(fout.begin(), fout.begin() + static_cast<std::ptrdiff_t>(got),
                      out.begin() + static_cast<std::ptrdiff_t>(put));
        }
        put += got;
        // Advances by the frames the stream took, so any left over are offered again in the next
        // block.
        done += used;
    }
    const auto t1 = std::chrono::steady_clock::now();
    zu_stream_free(s);
    return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int32_t qualities[] = {ZU_STREAM_QUALITY_HIGH, ZU_STREAM_QUALITY_MEDIUM, ZU_STREAM_QUALITY_LOW,
                                 ZU_STREAM_QUALITY_EXACT};
    const char *qnames[] = {"high", "medium", "low", "exact"};
    const int32_t channel_counts[] = {1, 2, 6};
    std::printf("| quality | ch | F32 ns/sample | caller lrint + S32 | caller double + S32 | F32 / lrint | F32 / "
                "double | bits equal |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---|\n");
    for (int q = 0; q < 4; ++q) {
        for (int32_t ch : channel_counts) {
            const size_t n = static_cast<size_t>(44100 * kSeconds) * static_cast<size_t>(ch);
            std::vector<float> in(n);
            // Reseeded for every case, so qualities with the same channel count get identical
            // noise.
            std::mt19937 g(7);
            std::uniform_real_distribution<float> d(-1.0f, 1.0f);
            for (auto &x : in) {
                x = d(g);
            }
            std::vector<float> out[3];
            for (auto &o : out) {
                // Four seconds give 192000 output frames; 1000 more are slack. Samples never
                // written stay zero in all three buffers and compare equal.
                o.assign(static_cast<size_t>(48000 * kSeconds + 1000) * static_cast<size_t>(ch), 0.0f);
            }
            std::vector<double> t[3];
            // The paths alternate within each round, so a slow spell of the machine is spread
            // across them.
            for (int r = 0; r < rounds; ++r) {
                for (int p = 0; p < 3; ++p) {
                    t[p].push_back(run(static_cast<Path>(p), qualities[q], ch, in, out[p]));
                }
            }
            double ns[3];
            for (int p = 0; p < 3; ++p) {
                std::sort(t[p].begin(), t[p].end());
                // Median seconds over input samples: 0.01 s for stereo, 352800 samples, is about
                // 28.3 ns.
                ns[p] = t[p][t[p].size() / 2] * 1e9 / static_cast<double>(n);
            }
            // Compares the last round's outputs by float value, so zeros of opposite sign count as
            // equal.
            const bool same = out[0] == out[1] && out[0] == out[2];
            std::printf("| %s | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %s |\n", qnames[q], ch, ns[0], ns[1],
                        ns[2], ns[0] / ns[1], ns[0] / ns[2], same ? "yes" : "NO");
        }
    }
    return 0;
}
