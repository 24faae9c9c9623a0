// The twelve FIR kernels of the integer-ratio engine, through the process
// call: a direct convolution model of the whole stream, the worked impulse
// and steady-state values, the carried decimation phase, and the tables'
// design rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kaiser.h"
#include "random_stream.h"
#include "res2x_coefs.h"
#include "res2x_kernels.h"
#include "zu_fixed.h"
#include "zu_resampler2x.h"

namespace {

struct Kernel {
    int32_t index;
    int F;
    bool up;
    int taps;  // T for an interpolator (window 2T), N for a decimator
    const int16_t *coef;
    const char *name;
};

// clang-format off
const Kernel kKernels[] = {
    {1, 2, true, 16, RES_coef1x2, "up2"},
    {2, 2, false, 32, RES_coef2x1_mid, "down2"},
    {3, 4, true, 4, RES_coef1x4, "up4"},
    {4, 4, false, 30, RES_coef4x1, "down4"},
    {5, 6, true, 4, RES_coef1x6, "up6"},
    {6, 6, false, 48, RES_coef6x1, "down6"},
};
// clang-format on

// Sample c of stream frame i, silence before the stream.
int16_t at(const std::vector<int16_t> &x, int C, long i, int c)
{
    return i < 0 ? 0 : x[static_cast<size_t>(i) * C + c];
}

// The whole stream's output computed directly from its definition.
std::vector<int16_t> model(const Kernel &k, const std::vector<int16_t> &x, int C)
{
    const long frames = static_cast<long>(x.size()) / C;
    std::vector<int16_t> y;
    if (k.up) {
        const int W = 2 * k.taps;
        for (long n = 0; n < frames; ++n) {
            for (int p = 0; p < k.F; ++p) {
                for (int c = 0; c < C; ++c) {
                    int64_t acc = 0;
                    for (int j = 0; j < W; ++j) {
                        acc += int64_t{k.coef[p * W + j]} * at(x, C, n + j - W, c);
                    }
                    y.push_back(zu::q15_round_sat(acc));
                }
            }
        }
    } else {
        for (long j = 0; k.F * j < frames; ++j) {
            for (int c = 0; c < C; ++c) {
                int64_t acc = 0;
                for (int t = 0; t < k.taps; ++t) {
                    acc += int64_t{k.coef[t]} * at(x, C, k.F * j + t - k.taps, c);
                }
                y.push_back(zu::q15_round_sat(acc));
            }
        }
    }
    return y;
}

struct Object {
    RES_ResamplerState *p;
    Object(const Kernel &k, int32_t channels) : p(RES_Resampler2X_Create(1, 1, k.index, channels)) {}
    ~Object() { RES_Resampler2X_Free(p); }
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;
};

// Feeds x to a fresh object in the given blocks and concatenates the output.
std::vector<int16_t> run(const Kernel &k, int C, const std::vector<int16_t> &x, const std::vector<int32_t> &blocks)
{
    Object o(k, C);
    std::vector<int16_t> y;
    std::vector<int16_t> out(static_cast<size_t>(6 * 2048 * C));
    size_t pos = 0;
    for (int32_t n : blocks) {
        const int32_t got = RES_Resampler2X_Process(o.p, x.data() + pos * C, n, out.data());
        EXPECT_GE(got, 0);
        y.insert(y.end(), out.begin(), out.begin() + static_cast<long>(got) * C);
        pos += static_cast<size_t>(n);
    }
    return y;
}

std::string label(const Kernel &k, int C) { return std::string(k.name) + (C == 1 ? " mono" : " stereo"); }

TEST(Res2xKernels, RandomStreamInAnyBlocksMatchesDirectConvolution)
{
    for (const Kernel &k : kKernels) {
        for (int C : {1, 2}) {
            const auto x = zt::random_s16(static_cast<size_t>(12000) * C, 100 + k.index * 2 + C);
            const auto expect = model(k, x, C);
            // 2048-frame blocks, random blocks with empty and single-frame ones,
            // and odd sizes that cut every decimation grid.
            const std::vector<std::vector<int32_t>> cuttings = {
                zt::random_blocks(12000, 2048, 2048, 1),
                zt::random_blocks(12000, 0, 2048, 2 + k.index),
                zt::random_blocks(12000, 1, 13, 3 + k.index),
            };
            for (const auto &blocks : cuttings) {
                EXPECT_EQ(run(k, C, x, blocks), expect) << label(k, C);
            }
        }
    }
}

TEST(Res2xKernels, OneFramePerCallEqualsOneCall)
{
    for (const Kernel &k : kKernels) {
        for (int C : {1, 2}) {
            const auto x = zt::random_s16(static_cast<size_t>(600) * C, 40 + k.index);
            EXPECT_EQ(run(k, C, x, std::vector<int32_t>(600, 1)), run(k, C, x, {600})) << label(k, C);
        }
    }
}

// Up kernels, impulse of 32767 in input frame 0 after creation: output frame
// F*k + p for k = 1..2T is Q15(32767 * coef[p*2T + 2T - k]); the rest is 0.
TEST(Res2xKernels, UpsamplerImpulseResponseIsEachRowReversed)
{
    for (const Kernel &k : kKernels) {
        if (!k.up) {
            continue;
        }
        const int W = 2 * k.taps;
        std::vector<int16_t> x(64, 0);
        x[0] = 32767;
        const auto y = run(k, 1, x, {64});
        ASSERT_EQ(y.size(), 64u * k.F);
        for (int frame = 0; frame < 64; ++frame) {
            for (int p = 0; p < k.F; ++p) {
                const int16_t expect = frame >= 1 && frame <= W
                                           ? zu::q15_round_sat(int64_t{32767} * k.coef[p * W + W - frame])
                                           : 0;
                EXPECT_EQ(y[frame * k.F + p], expect) << k.name << " frame " << frame << " phase " << p;
            }
        }
    }
    std::vector<int16_t> x(16, 0);
    x[0] = 32767;
    const auto y = run(kKernels[2], 1, x, {16});
    EXPECT_EQ(std::vector<int16_t>(y.begin() + 4, y.begin() + 12),
              (std::vector<int16_t>{-22, -124, -238, -169, 267, 970, 1404, 818}));
    EXPECT_EQ(zu::q15_round_sat(int64_t{32767} * 27810), 27809);
}

TEST(Res2xKernels, ConstantInputSteadyValues)
{
    struct Case {
        int32_t index;
        int16_t value;
        std::vector<int16_t> steady;  // one period of output once the window is full
    };
    // clang-format off
    const Case cases[] = {
        {1, 32767, {32752, 32752}},
        {3, 32767, {32760, 32767, 32767, 32760}},
        {5, 32767, {32757, 32764, 32767, 32767, 32764, 32757}},
        {1, -32768, {-32753, -32753}},
        {3, -32768, {-32761, -32768, -32768, -32761}},
        {5, -32768, {-32758, -32765, -32768, -32768, -32765, -32758}},
        {2, 32767, {32751}},
        {2, -32768, {-32752}},
        {4, 32767, {32767}},
        {4, -32768, {-32768}},
        {6, 32767, {32745}},
        {6, -32768, {-32746}},
        {2, 1000, {1000}},
        {4, 1000, {1000}},
        {6, 1000, {999}},
    };
    // clang-format on
    for (const Case &c : cases) {
        const Kernel &k = kKernels[c.index - 1];
        for (int C : {1, 2}) {
            const std::vector<int16_t> x(static_cast<size_t>(240) * C, c.value);
            const auto y = run(k, C, x, {240});
            // Output 0 sees only the silent history.
            EXPECT_EQ(y[0], 0);
            // Steady from output frame F (up) or ceil(N / F) (down) on.
            const size_t first = k.up ? static_cast<size_t>(k.F) * (2 * k.taps + 1)
                                      : static_cast<size_t>((k.taps + k.F - 1) / k.F);
            const size_t period = c.steady.size();
            for (size_t f = first; f < y.size() / C; ++f) {
                for (int ch = 0; ch < C; ++ch) {
                    ASSERT_EQ(y[f * C + ch], c.steady[f % period])
                        << label(k, C) << " value " << c.value << " frame " << f;
                }
            }
        }
    }
}

// Up kernels: the first F outputs after creation are 0 whatever the input.
TEST(Res2xKernels, FirstOutputsSeeOnlySilentHistory)
{
    for (const Kernel &k : kKernels) {
        for (int C : {1, 2}) {
            const std::vector<int16_t> x(static_cast<size_t>(8) * C, -32768);
            const auto y = run(k, C, x, {8});
            const int zeros = k.up ? k.F : 1;
            for (int i = 0; i < zeros * C; ++i) {
                EXPECT_EQ(y[i], 0) << label(k, C);
            }
        }
    }
}

// Counts that are no multiple of F: every window start is taken once, the
// frames written are returned, and the grid carries into the next call.
TEST(Res2xKernels, DecimatorCarriesItsGridAcrossCalls)
{
    struct Case {
        int32_t index, channels;
        std::vector<int32_t> counts;
        std::vector<int32_t> returns;
        std::vector<int32_t> phases;  // s32Phase after each call
    };
    // clang-format off
    const Case cases[] = {
        {2, 1, {7, 7, 2}, {4, 3, 1}, {1, 0, 0}},  // windows at 0,2,4,6 | 1,3,5 | 0
        {4, 1, {7, 7, 2}, {2, 2, 0}, {1, 2, 0}},  // 0,4 | 1,5 | (2 >= 2) none
        {6, 1, {7, 7, 5}, {2, 1, 1}, {5, 4, 5}},  // 0,6 | 5 | 4
        {2, 2, {7, 1, 2}, {4, 0, 1}, {1, 0, 0}},  // odd stereo counts are accepted
        {4, 2, {6, 2}, {2, 0}, {2, 0}},
        {6, 2, {8, 4}, {2, 0}, {4, 0}},
        {2, 1, {0}, {0}, {0}},
    };
    // clang-format on
    for (const Case &c : cases) {
        const Kernel &k = kKernels[c.index - 1];
        Object o(k, c.channels);
        std::vector<int16_t> in(static_cast<size_t>(64) * c.channels, 500);
        std::vector<int16_t> out(static_cast<size_t>(64) * c.channels);
        for (size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_EQ(RES_Resampler2X_Process(o.p, in.data(), c.counts[i], out.data()), c.returns[i])
                << label(k, c.channels) << " call " << i;
            EXPECT_EQ(o.p->s32Phase, c.phases[i]) << label(k, c.channels) << " call " << i;
        }
    }
}

// Stereo keeps its channels apart and matches the mono kernel channel by channel.
TEST(Res2xKernels, StereoChannelsAreIndependentAndMatchMono)
{
    for (const Kernel &k : kKernels) {
        const auto left = zt::random_s16(3000, 77 + k.index);
        std::vector<int16_t> stereo(2 * left.size(), 0);
        for (size_t i = 0; i < left.size(); ++i) {
            stereo[2 * i] = left[i];
        }
        const auto blocks = zt::random_blocks(left.size(), 0, 2048, 9);
        const auto ys = run(k, 2, stereo, blocks);
        const auto ym = run(k, 1, left, blocks);
        ASSERT_EQ(ys.size(), 2 * ym.size()) << k.name;
        for (size_t i = 0; i < ym.size(); ++i) {
            ASSERT_EQ(ys[2 * i], ym[i]) << k.name << " frame " << i;
            ASSERT_EQ(ys[2 * i + 1], 0) << k.name << " frame " << i;
        }
    }
}

// Every stored coefficient is floor(32768 * h) of its Kaiser-windowed sinc.
TEST(Res2xCoefficients, FollowTheirDesignRule)
{
    struct Up {
        const int16_t *coef;
        int F, T;
        double fc, atten;
    };
    for (const Up &u :
         {Up{RES_coef1x2, 2, 16, 0.93, 80}, Up{RES_coef1x4, 4, 4, 1.0, 60}, Up{RES_coef1x6, 6, 4, 1.0, 60}}) {
        const double beta = zt::kaiser_beta(u.atten);
        for (int p = 0; p < u.F; ++p) {
            for (int j = 0; j < 2 * u.T; ++j) {
                const double t = std::fabs(j - (u.T - 1) - (2.0 * p + 1) / (2.0 * u.F));
                const double h = u.fc * zt::sinc(u.fc * t) *
                                 zt::kaiser(2.0 * u.F * t / (2.0 * u.T * u.F - 1), beta);
                EXPECT_EQ(u.coef[p * 2 * u.T + j], std::floor(32768.0 * h))
                    << "F " << u.F << " p " << p << " j " << j;
            }
        }
    }
    struct Down {
        const int16_t *coef;
        int F, N;
        double fc, atten;
        int sum, magnitude;
    };
    for (const Down &d :
         {Down{RES_coef2x1_mid, 2, 32, 0.985, 70, 32752, 55844}, Down{RES_coef4x1, 4, 30, 1.0, 60, 32778, 45118},
          Down{RES_coef6x1, 6, 48, 1.0, 60, 32746, 45954}}) {
        const double beta = zt::kaiser_beta(d.atten);
        int sum = 0, magnitude = 0;
        for (int n = 0; n < d.N; ++n) {
            const double t = n - (d.N - 1) / 2.0;
            const double h = d.fc / d.F * zt::sinc(d.fc * t / d.F) * zt::kaiser(2.0 * n / (d.N - 1) - 1, beta);
            EXPECT_EQ(d.coef[n], std::floor(32768.0 * h)) << "F " << d.F << " n " << n;
            EXPECT_EQ(d.coef[n], d.coef[d.N - 1 - n]);
            sum += d.coef[n];
            magnitude += std::abs(d.coef[n]);
        }
        EXPECT_EQ(sum, d.sum);
        EXPECT_EQ(magnitude, d.magnitude);
    }
}

}  // namespace
