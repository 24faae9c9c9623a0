// Whole streams through the tool's engines: n input frames give
// round(n * out / step) output frames, a sine comes out where it went in, the
// cut of the input into pushes changes nothing, and the output is the
// engine's own, bit for bit, with its delay dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "conversion.h"
#include "engine.h"
#include "random_stream.h"
#include "sine_fit.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"

namespace {

constexpr int32_t kRates[] = {8000,  11025, 12000, 16000, 22050,  24000, 32000,
                              44100, 48000, 88200, 96000, 176400, 192000};

std::unique_ptr<zr::Engine> engine_for(const zr::Request &r)
{
    zr::MadeEngine made = zr::make_engine(r);
    EXPECT_TRUE(made.engine) << made.error;
    return std::move(made.engine);
}

zr::Request request(int32_t in, int32_t out, int32_t channels, bool wide = false)
{
    zr::Request r;
    r.in_rate = in;
    r.out_rate = out;
    r.channels = channels;
    r.wide_input = wide;
    return r;
}

// The whole stream, pushed in pieces of the given sizes (frames), cycled.
std::vector<int32_t> convert(zr::Engine &e, const std::vector<int32_t> &in, const std::vector<size_t> &pieces = {})
{
    zr::Conversion c(e);
    std::vector<int32_t> out;
    const size_t ch = static_cast<size_t>(e.channels());
    size_t at = 0;
    for (size_t k = 0; at < in.size(); ++k) {
        const size_t frames = pieces.empty() ? in.size() / ch : pieces[k % pieces.size()];
        const size_t take = std::min(frames * ch, in.size() - at);
        EXPECT_TRUE(c.push(std::span<const int32_t>(in.data() + at, take), out));
        at += take;
    }
    EXPECT_TRUE(c.finish(out));
    EXPECT_EQ(static_cast<int64_t>(out.size() / ch), c.frames_out());
    return out;
}

// A quarter second and a few frames of a sine at a fiftieth of the lower
// rate: the length rule holds and every channel is in phase with its input,
// to within the half output frame of rounding the delay to whole frames.
void check_sine(const zr::Request &r)
{
    constexpr double kTolerance = 0.51;
    SCOPED_TRACE(testing::Message() << r.in_rate << " -> " << r.out_rate << ", " << r.channels << " ch"
                                    << (r.wide_input ? ", wide" : "") << (r.speed ? ", speed " : "")
                                    << (r.speed ? *r.speed : 0));
    auto e = engine_for(r);
    ASSERT_TRUE(e);
    const int64_t n = r.in_rate / 4 + 7;
    const double f = std::min(r.in_rate, r.out_rate) / 50.0;
    const auto x = zt::sine_words(n, r.channels, f, r.in_rate, 0.5);
    const auto y = convert(*e, x);
    ASSERT_EQ(static_cast<int64_t>(y.size()) / r.channels, zr::expected_frames(n, r.out_rate, e->step_rate()));
    // Output frame j stands for input frame j * step / out.
    const double nu = f / r.in_rate * e->step_rate() / r.out_rate;
    for (int c = 0; c < r.channels; ++c) {
        const zt::SineFit fit = zt::fit_sine(y, r.channels, c, nu);
        EXPECT_LT(std::abs(fit.delay), kTolerance) << "channel " << c;
        EXPECT_NEAR(fit.amplitude, 0.5, 0.02) << "channel " << c;
    }
}

TEST(Conversion, EveryPublicPairIsCompleteAndInPhase)
{
    for (int32_t channels : {1, 2}) {
        for (int32_t in : kRates) {
            for (int32_t out : kRates) {
                check_sine(request(in, out, channels));
            }
        }
    }
}

TEST(Conversion, WidePathPairsAreCompleteAndInPhase)
{
    int wide = 0;
    for (int32_t channels : {1, 2}) {
        for (int32_t in : kRates) {
            for (int32_t out : kRates) {
                const zr::Request r = request(in, out, channels, true);
                check_sine(r);
                wide += engine_for(r)->precision_bits() == 24 ? 1 : 0;
            }
        }
    }
    // Every upward pair the polyphase create serves, mono and stereo.
    EXPECT_EQ(wide, 2 * 60);
}

TEST(Conversion, OtherRatesAndChannelCounts)
{
    const zr::Request cases[] = {
        request(7000, 9000, 1),     // no table: linear through the polyphase create
        request(64000, 96000, 2),   // a table by quartering: polyphase
        request(64000, 96000, 1, true),
        request(96000, 64000, 1),   // downward: linear
        request(44100, 48000, 3),   // 3 to 10 channels: linear
        request(48000, 44100, 6, true),
        request(22050, 22050, 10),  // pass-through
        request(8000, 192000, 10),
        request(1000, 1952257, 1),  // the widest rates the linear engine takes
        request(1952257, 8000, 2),
    };
    for (const zr::Request &r : cases) {
        check_sine(r);
    }
}

TEST(Conversion, SpeedAdjustmentConsumesTheInputFasterOrSlower)
{
    for (int32_t speed : {-100, -37, 0, 1, 50, 100}) {
        for (auto [in, out] : {std::pair{44100, 44100}, std::pair{44100, 48000}, std::pair{48000, 8000}}) {
            zr::Request r = request(in, out, 2);
            r.speed = speed;
            check_sine(r);
            EXPECT_EQ(engine_for(r)->step_rate(), in * (1000 + speed) / 1000);
            EXPECT_EQ(engine_for(r)->info().kind, zr::EngineKind::linear);
        }
    }
}

// One request of each engine and path.
const zr::Request kPaths[] = {
    request(48000, 48000, 2),        // integer-ratio pass-through
    request(8000, 48000, 1),         // integer-ratio up by 6
    request(48000, 8000, 1),         // integer-ratio down by 6, mono
    request(32000, 8000, 2),         // integer-ratio down by 4, stereo
    request(44100, 48000, 2),        // polyphase 16-bit
    request(44100, 48000, 1, true),  // polyphase wide mono
    request(8000, 12000, 2, true),   // polyphase wide stereo
    request(48000, 44100, 1),        // linear through the public calls
    request(7000, 9000, 2),          // linear through the polyphase create
    request(44100, 48000, 5),        // linear, 5 channels
};

TEST(Conversion, ShortInputsFollowTheLengthRule)
{
    for (const zr::Request &r : kPaths) {
        for (int64_t n : {0, 1, 2, 3, 5, 11, 12, 13, 2039, 2040, 2041, 4081}) {
            auto e = engine_for(r);
            const auto x = zt::random_s32(static_cast<size_t>(n * r.channels), static_cast<uint32_t>(n));
            const auto y = convert(*e, x);
            EXPECT_EQ(static_cast<int64_t>(y.size()) / r.channels, zr::expected_frames(n, r.out_rate, r.in_rate))
                << r.in_rate << " -> " << r.out_rate << ", n = " << n;
        }
    }
}

TEST(Conversion, HowTheInputIsPushedChangesNothing)
{
    std::mt19937 g(5);
    for (const zr::Request &r : kPaths) {
        const auto x = zt::random_s32(static_cast<size_t>(9001 * r.channels), 11);
        auto whole = engine_for(r);
        const auto expected = convert(*whole, x);
        std::vector<size_t> pieces;
        for (int i = 0; i < 16; ++i) {
            pieces.push_back(g() % 3000);
        }
        pieces.push_back(1);
        auto cut = engine_for(r);
        EXPECT_EQ(convert(*cut, x, pieces), expected) << r.in_rate << " -> " << r.out_rate;
    }
}

TEST(ExpectedFrames, RoundsHalvesUp)
{
    EXPECT_EQ(zr::expected_frames(0, 48000, 44100), 0);
    EXPECT_EQ(zr::expected_frames(1, 48000, 44100), 1);      // 1.088
    EXPECT_EQ(zr::expected_frames(1, 8000, 48000), 0);       // 0.167
    EXPECT_EQ(zr::expected_frames(3, 8000, 48000), 1);       // 0.5
    EXPECT_EQ(zr::expected_frames(44100, 48000, 44100), 48000);
    EXPECT_EQ(zr::expected_frames(int64_t{1} << 40, 192000, 8000), int64_t{24} << 40);
}

// The conversion's output is the engine's output itself, its delay dropped:
// references that drive the C calls directly, in other block sizes.
std::vector<int32_t> keep(std::vector<int32_t> raw, int64_t drop, int64_t frames, int channels)
{
    EXPECT_GE(static_cast<int64_t>(raw.size()), (drop + frames) * channels);
    raw.erase(raw.begin(), raw.begin() + drop * channels);
    raw.resize(static_cast<size_t>(frames * channels));
    return raw;
}

TEST(Conversion, SixteenBitOutputIsThePublicCallsOwn)
{
    for (auto [in, out, ch] : {std::tuple{48000, 8000, 1}, std::tuple{8000, 32000, 2}, std::tuple{44100, 48000, 2},
                               std::tuple{48000, 44100, 1}}) {
        const int64_t n = 5000;
        const auto x16 = zt::random_s16(static_cast<size_t>(n * ch), 3);
        std::vector<int32_t> x;
        for (int16_t s : x16) {
            x.push_back(s * 65536);
        }
        auto e = engine_for(request(in, out, ch));
        const auto y = convert(*e, x);

        // Blocks of 1020 frames keep the integer-ratio grid too.
        RES_ResamplerState *st = ZU_Resampler_Create(in, out, ch);
        std::vector<int16_t> padded(x16);
        padded.resize(static_cast<size_t>(3 * 1020 * 12 * ch) + padded.size(), 0);
        std::vector<int32_t> raw;
        std::vector<int16_t> block_out(static_cast<size_t>(1020 * 7 * ch));
        for (size_t at = 0; at + 1020u * ch <= padded.size(); at += 1020u * ch) {
            const int32_t got = ZU_Resampler_Process(st, padded.data() + at, 1020, block_out.data());
            ASSERT_GE(got, 0);
            for (int32_t i = 0; i < got * ch; ++i) {
                raw.push_back(block_out[static_cast<size_t>(i)] * 65536);
            }
        }
        ZU_Resampler_Free(st);
        const int64_t drop = std::llround(e->info().delay_in * out / in);
        EXPECT_EQ(y, keep(raw, drop, zr::expected_frames(n, out, in), ch)) << in << " -> " << out;
    }
}

// Wide output forms read back independently: mono, the 24-bit result in the
// low 24 bits (or the whole word at negative saturation); stereo, the result
// in the top 24 bits.
int32_t mono24_back(int32_t w)
{
    int32_t v = w & 0xFFFFFF;
    if (v & 0x800000) {
        v -= 0x1000000;
    }
    return v * 256;
}

TEST(Conversion, WideOutputIsThePolyphaseEnginesOwn)
{
    for (auto [in, out, ch] : {std::tuple{44100, 48000, 1}, std::tuple{8000, 12000, 1}, std::tuple{44100, 48000, 2},
                               std::tuple{16000, 48000, 2}}) {
        const int64_t n = 7001;
        // Full-scale 24-bit samples: the wide path saturates on them.
        auto x = zt::random_s32(static_cast<size_t>(n * ch), 8);
        for (int32_t &w : x) {
            w = static_cast<int32_t>(static_cast<uint32_t>(w) & 0xFFFFFF00u);
        }
        auto e = engine_for(request(in, out, ch, true));
        ASSERT_EQ(e->precision_bits(), 24);
        const auto y = convert(*e, x);

        RES_ResamplerState *st = RES_NEW_ResamplerCreate(in, out, ch, 24, 0);
        ASSERT_EQ(st->bLinear, 0);
        std::vector<int32_t> padded(x);
        padded.resize(padded.size() + static_cast<size_t>(4096 * ch), 0);
        std::vector<int32_t> raw, block_out(static_cast<size_t>(2048 * 4 * ch));
        for (size_t at = 0; at + 512u * ch <= padded.size(); at += 512u * ch) {
            const int32_t got =
                RES_NEW_ResamplerProcessFrame(st, padded.data() + at, block_out.data(), 512, in, out, 1);
            ASSERT_GE(got, 0);
            for (int32_t i = 0; i < got * ch; ++i) {
                const int32_t w = block_out[static_cast<size_t>(i)];
                raw.push_back(ch == 1 ? mono24_back(w) : w);
            }
        }
        RES_NEW_ResamplerFree(st);
        const int64_t drop = std::llround(e->info().delay_in * out / in);
        EXPECT_EQ(y, keep(raw, drop, zr::expected_frames(n, out, in), ch)) << in << " -> " << out;
        // Saturated at both limits, in both forms.
        EXPECT_EQ(*std::min_element(y.begin(), y.end()), INT32_MIN);
        EXPECT_EQ(*std::max_element(y.begin(), y.end()), 0x7FFFFF00);
    }
}

TEST(Conversion, GainIsTheVolumeRoutineOnTheOutput)
{
    for (const zr::Request &base : kPaths) {
        const auto x = zt::random_s32(static_cast<size_t>(3001 * base.channels), 21);
        zr::Request r = base;
        r.gain = -12345;  // negative: inverts too, so that saturation shows
        auto plain = engine_for(base);
        auto scaled = engine_for(r);
        auto expected = convert(*plain, x);
        const int32_t frames = static_cast<int32_t>(expected.size()) / base.channels;
        if (plain->precision_bits() == 16) {
            std::vector<int16_t> s16;
            for (int32_t w : expected) {
                s16.push_back(static_cast<int16_t>(w >> 16));
            }
            RES_Volume_ProcessFrame(s16.data(), frames, 16, base.channels, *r.gain);
            for (size_t i = 0; i < s16.size(); ++i) {
                expected[i] = s16[i] * 65536;
            }
        } else {
            RES_Volume_ProcessFrame(expected.data(), frames, 32, base.channels, *r.gain);
        }
        EXPECT_EQ(convert(*scaled, x), expected) << base.in_rate << " -> " << base.out_rate;
    }
}

}  // namespace
