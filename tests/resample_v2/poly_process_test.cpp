// Polyphase frame processing: the checks and their order, the stream against
// an independent model in blocks of any even size, the worked counts and
// phases, the wide output forms, planar input, the exact sums, linear
// wrappers and reconfiguration through the processing call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "poly_fir.h"
#include "poly_model.h"
#include "random_stream.h"
#include "zu_fixed.h"
#include "zu_handle_kind.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"

namespace {

struct Poly {
    RES_ResamplerState *p;
    explicit Poly(RES_ResamplerState *s) : p(s) {}
    Poly(int32_t in, int32_t out, int32_t ch, int32_t bits = 16, int32_t wide = 0)
        : p(RES_NEW_ResamplerCreate(in, out, ch, bits, wide))
    {
    }
    ~Poly() { RES_NEW_ResamplerFree(p); }
    Poly(const Poly &) = delete;
    Poly &operator=(const Poly &) = delete;
};

zt::PolyShape shape(const RES_ResamplerState *s)
{
    return {s->s32UpFactor, s->s32DownFactor, s->s32Taps, s->s32Channels, s->ps16CoefTab};
}

// Even block sizes from 0 to 2048, with zeros and the smallest sizes mixed in.
std::vector<int32_t> even_blocks(size_t frames, uint32_t seed)
{
    auto b = zt::random_blocks(frames / 2, 0, 1024, seed);
    for (auto &n : b) {
        n *= 2;
    }
    return b;
}

// Runs a whole stream through ProcessFrame in blocks and concatenates the output.
template <class In, class Out>
std::vector<Out> run(RES_ResamplerState *s, const std::vector<In> &x, const std::vector<int32_t> &blocks,
                     int32_t interleaved = 1)
{
    const int C = s->s32Channels;
    std::vector<Out> y, out(static_cast<size_t>(2 * 6 * 2048 + 16));
    std::vector<In> planar;
    size_t pos = 0;
    for (int32_t n : blocks) {
        const In *in = x.data() + pos * C;
        if (interleaved == 0 && C == 2) {
            planar.assign(2 * static_cast<size_t>(n), 0);
            for (int32_t i = 0; i < n; ++i) {
                planar[i] = in[2 * i];
                planar[n + i] = in[2 * i + 1];
            }
            in = planar.data();
        }
        const int32_t bound = RES_NEW_ResamplerGetMaxOutputNum(s, n);
        const int32_t got = RES_NEW_ResamplerProcessFrame(s, in, out.data(), n, s->s32InRate, s->s32OutRate,
                                                          interleaved);
        EXPECT_GE(got, 0);
        EXPECT_LE(got, bound);
        y.insert(y.end(), out.begin(), out.begin() + static_cast<long>(got) * C);
        pos += static_cast<size_t>(n);
    }
    return y;
}

// Rate pairs over both families, both tap counts and the largest table.
const struct Pair {
    int32_t in, out;
} kPairs[] = {
    {44100, 48000},  // 8 taps, 160 phases by quartering
    {8000, 12000},   // 16 taps, 3:2
    {11025, 32000},  // 8 taps, 1280 phases
    {16000, 48000},  // 16 taps, 3:1
    {8000, 11025},   // 8 taps, 441:320
    {12000, 44100}, {24000, 32000},
};

TEST(PolyProcess, SixteenBitStreamMatchesTheModelInAnyEvenBlocks)
{
    for (const Pair &pr : kPairs) {
        for (int32_t C : {1, 2}) {
            const auto x = zt::random_s16(static_cast<size_t>(9000) * C, pr.in + C);
            Poly ref(pr.in, pr.out, C);
            ASSERT_TRUE(zu::is_polyphase(*ref.p));
            std::vector<int16_t> expect;
            for (int64_t s : zt::poly_model16(shape(ref.p), x)) {
                expect.push_back(zu::q15_round_sat(s));
            }
            const std::vector<std::vector<int32_t>> cuttings = {
                {2048, 2048, 2048, 2048, 808}, even_blocks(9000, 2), even_blocks(9000, 3)};
            for (const auto &blocks : cuttings) {
                Poly h(pr.in, pr.out, C);
                EXPECT_EQ((run<int16_t, int16_t>(h.p, x, blocks)), expect) << pr.in << "->" << pr.out << " C" << C;
            }
        }
    }
}

TEST(PolyProcess, WideStreamsMatchTheModelInEveryOutputForm)
{
    for (const Pair &pr : {kPairs[0], kPairs[1]}) {
        for (int32_t C : {1, 2}) {
            for (int32_t bits : {16, 18, 20, 24}) {
                Poly h(pr.in, pr.out, C, bits, 1);
                std::vector<int32_t> staged;  // what the loops see
                std::vector<int16_t> x16;
                std::vector<int32_t> x32;
                if (bits == 16) {
                    x16 = zt::random_s16(static_cast<size_t>(6000) * C, 5 + bits);
                    for (int16_t v : x16) {
                        staged.push_back(int32_t{v} * 65536);
                    }
                } else {
                    x32 = zt::random_s32(static_cast<size_t>(6000) * C, 5 + bits);
                    staged = x32;
                }
                std::vector<int32_t> expect;
                for (int64_t s : zt::poly_model_wide(shape(h.p), staged)) {
                    if (C == 2) {
                        expect.push_back(zu::round_shift_sat(s, 7, 24) * 256);
                        continue;
                    }
                    const int shift = 31 - bits;
                    const int64_t v = (s + (int64_t{1} << (shift - 1))) >> shift;
                    const int64_t hi = (int64_t{1} << (bits - 1)) - 1, lo = -(int64_t{1} << (bits - 1));
                    const uint32_t mask = bits == 16 ? 0xFFFFFFFFu : (1u << bits) - 1;
                    expect.push_back(v > hi   ? static_cast<int32_t>(hi)
                                     : v < lo ? static_cast<int32_t>(lo)
                                              : static_cast<int32_t>(static_cast<uint32_t>(v) & mask));
                }
                const auto blocks = even_blocks(6000, 7);
                const auto got = bits == 16 ? run<int16_t, int32_t>(h.p, x16, blocks)
                                            : run<int32_t, int32_t>(h.p, x32, blocks);
                EXPECT_EQ(got, expect) << pr.in << "->" << pr.out << " C" << C << " bits " << bits;
            }
        }
    }
}

TEST(PolyProcess, CountsAndPhasesOverSuccessiveCalls)
{
    Poly a(8000, 12000, 1);
    std::vector<int16_t> in(2 * 2048, 100), out(2 * 3100);
    for (int call = 0; call < 4; ++call) {
        EXPECT_EQ(RES_NEW_ResamplerProcessFrame(a.p, in.data(), out.data(), 2048, 8000, 12000, 1), 3072);
        EXPECT_EQ(a.p->s32Phase, 0);
    }
    Poly b(44100, 48000, 1);
    const int32_t counts[] = {2230, 2229, 2229, 2229};
    const int32_t phases[] = {130, 113, 96, 79};
    for (int call = 0; call < 4; ++call) {
        EXPECT_EQ(RES_NEW_ResamplerProcessFrame(b.p, in.data(), out.data(), 2048, 44100, 48000, 1), counts[call]);
        EXPECT_EQ(b.p->s32Phase, phases[call]);
        EXPECT_EQ(b.p->s32InOffset, 0);
    }
    Poly c(44100, 48000, 2);
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(c.p, in.data(), out.data(), 2048, 44100, 48000, 1), 2230);
}

TEST(PolyProcess, ZeroFramesChangesNothing)
{
    Poly h(44100, 48000, 2);
    std::vector<int16_t> in(4096, 7), out(4096, 3);
    ASSERT_GT(RES_NEW_ResamplerProcessFrame(h.p, in.data(), out.data(), 100, 44100, 48000, 1), 0);
    const RES_ResamplerState before = *h.p;
    const std::vector<int16_t> hist(h.p->ps16Buf, h.p->ps16Buf + h.p->s32HistLen);
    std::fill(out.begin(), out.end(), int16_t{3});
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(h.p, in.data(), out.data(), 0, 44100, 48000, 1), 0);
    EXPECT_EQ(std::memcmp(&before, h.p, sizeof before), 0);
    EXPECT_TRUE(std::equal(hist.begin(), hist.end(), h.p->ps16Buf));
    EXPECT_EQ(out[0], 3);
}

TEST(PolyProcess, ErrorCodesInTheirOrder)
{
    Poly h(8000, 12000, 2);
    std::vector<int16_t> in(8192), out(8192, 5);
    const auto call = [&](RES_ResamplerState *s, const void *i, void *o, int32_t n) {
        return RES_NEW_ResamplerProcessFrame(s, i, o, n, 8000, 12000, 1);
    };
    EXPECT_EQ(call(nullptr, nullptr, nullptr, 4097), RES_NEW_ERR_NULL_OBJECT);
    EXPECT_EQ(call(h.p, nullptr, out.data(), 4097), RES_NEW_ERR_NULL_BUFFER);  // input before frames
    EXPECT_EQ(call(h.p, in.data(), nullptr, 4097), RES_NEW_ERR_FRAMES);        // frames before output
    EXPECT_EQ(call(h.p, in.data(), nullptr, 2), RES_NEW_ERR_NULL_BUFFER);
    for (int32_t bad : {1, 2049, 2050, -2, INT32_MIN}) {
        EXPECT_EQ(call(h.p, in.data(), out.data(), bad), RES_NEW_ERR_FRAMES) << bad;
    }
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(call(h.p, in.data(), out.data(), 2048), 3072);
    // A record whose channel count or bit width was overwritten.
    h.p->s32Channels = 3;
    EXPECT_EQ(call(h.p, in.data(), out.data(), 2), RES_NEW_ERR_CHANNELS);
    h.p->s32Channels = 2;
    h.p->s32BitWidth = 32;
    EXPECT_EQ(call(h.p, in.data(), out.data(), 2), RES_NEW_ERR_BIT_WIDTH);
    h.p->s32BitWidth = 16;
}

TEST(PolyProcess, LinearWrappersGoStraightToTheLinearEngine)
{
    Poly h(48000, 44100, 2);
    ASSERT_TRUE(zu::is_linear_wrapper(*h.p));
    const auto x = zt::random_s16(2 * 4097, 3);
    std::vector<int16_t> out(2 * 4200);
    // No frame limit, odd counts, rates ignored.
    const int32_t got = RES_NEW_ResamplerProcessFrame(h.p, x.data(), out.data(), 4097, 1, 2, 0);
    RES_LinearSRC_State *ref = nullptr;
    RES_LinearSRC_Create(&ref, 48000, 44100, 16, 2);
    std::vector<int16_t> expect(2 * 4200);
    EXPECT_EQ(got, RES_LinearSRC_ProcessFrame(ref, x.data(), expect.data(), 4097));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * got, expect.begin()));
    RES_LinearSRC_Destroy(ref);
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(h.p, nullptr, out.data(), 2, 0, 0, 1), RES_NEW_ERR_NULL_BUFFER);
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(h.p, x.data(), nullptr, 2, 0, 0, 1), RES_NEW_ERR_NULL_BUFFER);
}

TEST(PolyProcess, PlanarStereoEqualsInterleaved)
{
    for (int32_t bits : {16, 24}) {
        const auto x16 = zt::random_s16(2 * 5000, 21);
        const auto x32 = zt::random_s32(2 * 5000, 22);
        const auto blocks = even_blocks(5000, 23);
        Poly a(44100, 48000, 2, bits), b(44100, 48000, 2, bits);
        if (bits == 16) {
            EXPECT_EQ((run<int16_t, int16_t>(a.p, x16, blocks, 1)), (run<int16_t, int16_t>(b.p, x16, blocks, 0)));
        } else {
            EXPECT_EQ((run<int32_t, int32_t>(a.p, x32, blocks, 1)), (run<int32_t, int32_t>(b.p, x32, blocks, 0)));
        }
    }
}

// A sine well below both Nyquist frequencies keeps its amplitude and comes
// out delayed by T - 1/(2U) input frames.
TEST(PolyProcess, SineKeepsAmplitudeAndKnownDelay)
{
    for (const Pair &pr : {kPairs[0], kPairs[1], kPairs[3]}) {
        Poly h(pr.in, pr.out, 1);
        const double f = 500.0, amp = 16000.0;
        std::vector<int16_t> x(16384);
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] = static_cast<int16_t>(
                std::lround(amp * std::sin(2 * M_PI * f * static_cast<double>(i) / pr.in)));
        }
        const auto y = run<int16_t, int16_t>(h.p, x, std::vector<int32_t>(8, 2048));
        const double U = h.p->s32UpFactor, D = h.p->s32DownFactor, T = h.p->s32Taps;
        double worst = 0;
        for (size_t j = 200; j < y.size(); ++j) {
            const double t = static_cast<double>(j) * D / U - T + 1.0 / (2 * U);
            const double expect = amp * std::sin(2 * M_PI * f * t / pr.in);
            worst = std::max(worst, std::fabs(y[j] - expect));
        }
        EXPECT_LT(worst, amp * 0.001 + 2) << pr.in << "->" << pr.out;
    }
}

TEST(PolyProcess, WideWorkedValues)
{
    // Mono 24-bit, 8000 -> 12000: constant words settle at these fields.
    const struct {
        int32_t word;
        uint32_t settles;
    } mono24[] = {
        {0x2AAAAA00, 0x002AA5FFu},
        {-0x2AAAAB00, 0x00D55A00u},
    };
    for (const auto &c : mono24) {
        Poly h(8000, 12000, 1, 24);
        const std::vector<int32_t> x(2048, c.word);
        const auto y = run<int32_t, int32_t>(h.p, x, {2048});
        EXPECT_EQ(static_cast<uint32_t>(y.back()), c.settles);
    }
    // Stereo with bWide16: a 16-bit 1000 comes out near 1000 * 65536.
    Poly s(8000, 12000, 2, 16, 1);
    const std::vector<int16_t> ones(2 * 2048, 1000);
    const auto ys = run<int16_t, int32_t>(s.p, ones, {2048});
    EXPECT_EQ(static_cast<uint32_t>(ys.back()), 0x03E79300u);
    EXPECT_EQ(static_cast<uint32_t>(ys[ys.size() - 2]), 0x03E79300u);
    // Mono with bWide16 gives the 16-bit loop's values, sign-extended.
    const auto x = zt::random_s16(6000, 31);
    Poly narrow(8000, 12000, 1), wide(8000, 12000, 1, 16, 1);
    const auto yn = run<int16_t, int16_t>(narrow.p, x, even_blocks(6000, 32));
    const auto yw = run<int16_t, int32_t>(wide.p, x, even_blocks(6000, 33));
    ASSERT_EQ(yn.size(), yw.size());
    for (size_t i = 0; i < yn.size(); ++i) {
        ASSERT_EQ(int32_t{yn[i]}, yw[i]) << i;
    }
}

TEST(PolyProcess, WideSaturationForms)
{
    // Full-scale constants drive every form to its limits once filtered.
    const struct {
        int32_t bits, channels, word;
        uint32_t limit;
    } cases[] = {
        {18, 1, INT32_MIN, 0xFFFE0000u}, {18, 1, INT32_MAX, 0x0001FFFFu}, {20, 1, INT32_MIN, 0xFFF80000u},
        {20, 1, INT32_MAX, 0x0007FFFFu}, {24, 1, INT32_MIN, 0xFF800000u}, {24, 1, INT32_MAX, 0x007FFFFFu},
        {18, 2, INT32_MIN, 0x80000000u}, {24, 2, INT32_MAX, 0x7FFFFF00u},
    };
    for (const auto &c : cases) {
        // A square wave overshoots after the filter, at both ends.
        std::vector<int32_t> x(static_cast<size_t>(2048) * c.channels);
        for (size_t i = 0; i < x.size() / c.channels; ++i) {
            for (int ch = 0; ch < c.channels; ++ch) {
                x[i * c.channels + ch] = (i / 256) % 2 == 0 ? c.word : 0;
            }
        }
        Poly h(8000, 12000, c.channels, c.bits);
        const auto y = run<int32_t, int32_t>(h.p, x, {2048});
        bool hit = false;
        for (int32_t v : y) {
            hit = hit || static_cast<uint32_t>(v) == c.limit;
            if (c.channels == 2) {
                ASSERT_EQ(v & 0xFF, 0);
            }
        }
        EXPECT_TRUE(hit) << "bits " << c.bits << " C" << c.channels << " word " << c.word;
    }
}

// Full-scale input whose signs follow the coefficients: a 32-bit sum would
// wrap past 2^31 and turn loud positive into loud negative; the exact sum
// saturates at the positive limit.  Phase 1 of the 3:2 table has the largest
// magnitude sum of its two rows (68194 * 32768 > 2^31).
TEST(PolyProcess, FullScaleSumsSaturateInsteadOfWrapping)
{
    Poly probe(8000, 12000, 1);
    const RES_ResamplerState *s = probe.p;
    const int T = s->s32Taps, U = s->s32UpFactor, D = s->s32DownFactor;
    const int phase = 1;
    // The first output at that phase whose whole window is new input.
    int j = 0;
    while ((j * D) % U != phase || (j * D) / U - (T - 1) - T < 0) {
        ++j;
    }
    const int r = (j * D) / U - (T - 1);
    const int16_t *left = s->ps16CoefTab + phase * T;
    const int16_t *right = s->ps16CoefTab + (U - 1 - phase) * T;
    std::vector<int16_t> x(2048, 0);
    int64_t sum = 0;
    for (int k = 0; k < T; ++k) {
        x[r - 1 - k] = left[k] >= 0 ? 32767 : -32768;
        x[r + k] = right[k] >= 0 ? 32767 : -32768;
        sum += int64_t{left[k]} * x[r - 1 - k] + int64_t{right[k]} * x[r + k];
    }
    ASSERT_GT(sum + 0x4000, int64_t{INT32_MAX}) << "the 32-bit sum would wrap";
    Poly h(8000, 12000, 1);
    const auto y = run<int16_t, int16_t>(h.p, x, {2048});
    EXPECT_EQ(y[static_cast<size_t>(j)], 32767);
    // The wide loops saturate the same sum too.
    std::vector<int32_t> w(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        w[i] = int32_t{x[i]} * 65536;
    }
    Poly hw(8000, 12000, 1, 24);
    EXPECT_EQ((run<int32_t, int32_t>(hw.p, w, {2048})[static_cast<size_t>(j)]), 0x007FFFFF);
    Poly hs(8000, 12000, 2, 16, 1);
    std::vector<int16_t> x2(2 * x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        x2[2 * i] = x[i];
        x2[2 * i + 1] = static_cast<int16_t>(x[i] == 32767 ? -32768 : (x[i] == -32768 ? 32767 : 0));
    }
    const auto ys = run<int16_t, int32_t>(hs.p, x2, {2048});
    EXPECT_EQ(static_cast<uint32_t>(ys[2 * static_cast<size_t>(j)]), 0x7FFFFF00u);
    EXPECT_EQ(static_cast<uint32_t>(ys[2 * static_cast<size_t>(j) + 1]), 0x80000000u);
}

TEST(PolyProcess, RateChangeReconfiguresAndUnservedPairsKeepTheOldOne)
{
    Poly h(44100, 48000, 1);
    std::vector<int16_t> in(2048, 1000), out(4200);
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(h.p, in.data(), out.data(), 2048, 48000, 8000, 1), 2230);
    EXPECT_EQ(h.p->s32InRate, 44100);
    EXPECT_EQ(h.p->s32Phase, 130);
    // A served pair: reconfigured, phase reset, and the stream goes on.
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(h.p, in.data(), out.data(), 2048, 8000, 12000, 1), 3072);
    EXPECT_EQ(h.p->s32InRate, 8000);
    EXPECT_EQ(h.p->s32Taps, 16);
    // The 16-bit buffer took the longer history: input position follows it.
    EXPECT_EQ(h.p->ps16In, h.p->ps16Buf + 32);
    EXPECT_NEAR(out[3071], 1000, 2);
    // Back to 8 taps.
    EXPECT_GT(RES_NEW_ResamplerProcessFrame(h.p, in.data(), out.data(), 2048, 44100, 48000, 1), 2200);
    EXPECT_EQ(h.p->s32Taps, 8);
    EXPECT_EQ(h.p->ps16In, h.p->ps16Buf + 16);
}

}  // namespace

namespace {

// The wide output forms on chosen sums: rounding constant, field, and the
// asymmetric saturation words.
TEST(PolyOutputForms, WideWordsForChosenSums)
{
    const struct {
        int bits;
        int64_t acc;
        uint32_t word;
    } mono[] = {
        {18, -(int64_t{1} << 13), 0x0003FFFFu},         // result -1: an 18-bit field, upper bits clear
        {18, (int64_t{1} << 30), 0x0001FFFFu},          // above 131071
        {18, -(int64_t{1} << 30) - 8192, 0xFFFE0000u},  // below -131072: the full 32-bit word
        {18, (int64_t{1} << 12) - 1, 0x00000000u},      // rounds down to 0
        {18, int64_t{1} << 12, 0x00000001u},            // half an LSB rounds up
        {20, -(int64_t{1} << 11), 0x000FFFFFu},
        {20, int64_t{INT32_MAX} * 4, 0x0007FFFFu},
        {20, int64_t{INT32_MIN} * 4, 0xFFF80000u},
        {24, -(int64_t{1} << 7), 0x00FFFFFFu},
        {24, int64_t{INT32_MIN} - 1, 0xFF800000u},
        {16, -(int64_t{1} << 15), 0xFFFFFFFFu},  // 16 bits: sign-extended
        {16, int64_t{1} << 31, 0x00007FFFu},
        {16, -(int64_t{1} << 31) - 1, 0xFFFF8000u},
    };
    for (const auto &c : mono) {
        uint32_t got = 0;
        switch (c.bits) {
        case 16: got = static_cast<uint32_t>(zu::EmitMonoWide<16>::emit(c.acc)); break;
        case 18: got = static_cast<uint32_t>(zu::EmitMonoWide<18>::emit(c.acc)); break;
        case 20: got = static_cast<uint32_t>(zu::EmitMonoWide<20>::emit(c.acc)); break;
        default: got = static_cast<uint32_t>(zu::EmitMonoWide<24>::emit(c.acc)); break;
        }
        EXPECT_EQ(got, c.word) << "bits " << c.bits << " acc " << c.acc;
    }
    const struct {
        int64_t acc;
        uint32_t word;
    } stereo[] = {
        {0x40, 0x00000100u},
        {-0x41, 0xFFFFFF00u},
        {int64_t{1} << 30, 0x7FFFFF00u},
        {-(int64_t{1} << 30) - 0x41, 0x80000000u},
    };
    for (const auto &c : stereo) {
        EXPECT_EQ(static_cast<uint32_t>(zu::EmitStereoWide::emit(c.acc)), c.word) << c.acc;
    }
}

}  // namespace

// The host's recipe for a rate change: configure first, then ask the bound.
// The bound asked before the change is far too small for a call that carries
// the new rates; the one asked after the change covers the call, and a
// refused change keeps the old configuration and its bound.
TEST(PolyProcess, BoundAskedAfterConfiguringCoversTheRateChangingCall)
{
    Poly h(44100, 48000, 2);
    const auto in = zt::random_s16(2 * 2048, 3);
    EXPECT_EQ(RES_NEW_ResamplerGetMaxOutputNum(h.p, 2048), 2231);
    ASSERT_EQ(RES_ResampleConfig(h.p, 8000, 48000), 0);
    const int32_t bound = RES_NEW_ResamplerGetMaxOutputNum(h.p, 2048);
    EXPECT_EQ(bound, 12295);
    std::vector<int16_t> out(2 * static_cast<size_t>(bound) + 16, 0x5A5A);
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(h.p, in.data(), out.data(), 2048, 8000, 48000, 1), 12288);
    EXPECT_TRUE(std::all_of(out.begin() + 2 * bound, out.end(), [](int16_t s) { return s == 0x5A5A; }));

    EXPECT_EQ(RES_ResampleConfig(h.p, 48000, 8000), -1);  // refused: 8000 -> 48000 stays
    EXPECT_EQ(RES_NEW_ResamplerGetMaxOutputNum(h.p, 2048), bound);
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(h.p, in.data(), out.data(), 2048, 48000, 8000, 1), 12288);
}
