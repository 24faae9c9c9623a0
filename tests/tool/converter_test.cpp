// Whole streams through the tool's converter: n input frames give
// round(n * out / step) output frames, a sine comes out where it went in, the
// cut of the input into pushes changes nothing, the output is the engine's
// own, bit for bit, with its delay dropped, and the choice of engine, width
// and quality is the one the summary reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "converter.h"
#include "random_stream.h"
#include "sine_fit.h"
#include "zu_limits.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"
#include "zu_stream.h"

namespace {

#define ZT_RATE(r) r,
constexpr int32_t kRates[] = {ZU_STANDARD_RATES(ZT_RATE)};
#undef ZT_RATE

zr::ConverterRequest request(int32_t in, int32_t out, int32_t channels, bool wide = false,
                             std::optional<int32_t> speed = std::nullopt)
{
    zr::ConverterRequest r;
    r.in_rate = in;
    r.out_rate = out;
    r.channels = channels;
    r.input_bits = wide ? 24 : 16;
    r.quality = zr::Quality::exact;
    r.speed = speed;
    return r;
}

zr::ConverterRequest quality(zr::ConverterRequest r, zr::Quality q)
{
    r.quality = q;
    return r;
}

std::unique_ptr<zr::Converter> make(const zr::ConverterRequest &r)
{
    zr::MadeConverter made = zr::make_converter(r);
    EXPECT_TRUE(made.converter) << made.error;
    return std::move(made.converter);
}

int32_t step_rate(const zr::ConverterRequest &r)
{
    return r.speed ? r.in_rate * (1000 + *r.speed) / 1000 : r.in_rate;
}

int64_t expected_frames(int64_t n, int32_t out, int32_t step)
{
    return (2 * n * out + step) / (2 * int64_t{step});
}

// The whole stream, pushed in pieces of the given sizes (frames), cycled.
std::vector<int32_t> convert(zr::Converter &c, int channels, const std::vector<int32_t> &in,
                             const std::vector<size_t> &pieces = {})
{
    std::vector<int32_t> out;
    const size_t ch = static_cast<size_t>(channels);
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
void check_sine(const zr::ConverterRequest &r)
{
    constexpr double kTolerance = 0.51;
    SCOPED_TRACE(testing::Message() << r.in_rate << " -> " << r.out_rate << ", " << r.channels << " ch"
                                    << (r.input_bits > 16 ? ", wide" : "") << (r.speed ? ", speed " : "")
                                    << (r.speed ? *r.speed : 0));
    auto e = make(r);
    ASSERT_TRUE(e);
    const int64_t n = r.in_rate / 4 + 7;
    const double f = std::min(r.in_rate, r.out_rate) / 50.0;
    const auto x = zt::sine_words(n, r.channels, f, r.in_rate, 0.5);
    const auto y = convert(*e, r.channels, x);
    const int32_t step = step_rate(r);
    ASSERT_EQ(static_cast<int64_t>(y.size()) / r.channels, expected_frames(n, r.out_rate, step));
    // Output frame j stands for input frame j * step / out.
    const double nu = f / r.in_rate * step / r.out_rate;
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
                const zr::ConverterRequest r = request(in, out, channels, true);
                check_sine(r);
                wide += make(r)->precision_bits() == 24 ? 1 : 0;
            }
        }
    }
    // Every upward pair the polyphase create serves, mono and stereo, and
    // the equal rates, passed through.
    EXPECT_EQ(wide, 2 * (60 + 13));
}

TEST(Conversion, OtherRatesAndChannelCounts)
{
    const zr::ConverterRequest cases[] = {
        request(7000, 9000, 1),    // no table: linear through the polyphase create
        request(64000, 96000, 2),  // a table by quartering: polyphase
        request(64000, 96000, 1, true),
        request(96000, 64000, 1),  // downward: linear
        request(44100, 48000, 3),  // 3 to 10 channels: linear
        request(48000, 44100, 6, true),
        request(22050, 22050, 10),  // pass-through
        request(8000, 192000, 10),
        request(1000, ZU_LINEAR_MAX_RATE, 1),  // the widest rates the linear engine takes
        request(ZU_LINEAR_MAX_RATE, 8000, 2),
    };
    for (const zr::ConverterRequest &r : cases) {
        check_sine(r);
    }
}

TEST(Conversion, SpeedAdjustmentConsumesTheInputFasterOrSlower)
{
    for (int32_t speed : {-100, -37, 0, 1, 50, 100}) {
        // 48000 -> 50400 at +50: a step equal to the output rate.
        for (auto [in, out] :
             {std::pair{44100, 44100}, std::pair{44100, 48000}, std::pair{48000, 8000}, std::pair{48000, 50400}}) {
            const zr::ConverterRequest r = request(in, out, 2, false, speed);
            check_sine(r);
            // 0 is no adjustment: the pair's own engine.
            const std::string engine = make(r)->engine();
            if (speed != 0) {
                EXPECT_EQ(engine.rfind("linear, ", 0), 0u) << engine;
            } else {
                EXPECT_EQ(engine, make(request(in, out, 2))->engine());
            }
        }
    }
}

// --speed at a band-limited quality stays at that quality and its 24 bits:
// n input frames give round(n * out * 1000 / (in * (1000 + speed))), exactly
// aligned, and a sine of 100 steps of 24 bits (less than half a 16-bit step)
// comes out at its level.
TEST(Conversion, SpeedAtABandLimitedQualityKeepsTheQualityAndItsBits)
{
    for (zr::Quality q : {zr::Quality::low, zr::Quality::medium, zr::Quality::high, zr::Quality::very_high}) {
        for (int32_t speed : {-100, -37, 10, 100}) {
            for (auto [in, out] : {std::pair{44100, 48000}, std::pair{48000, 44100}, std::pair{96000, 96000}}) {
                SCOPED_TRACE(testing::Message()
                             << zr::quality_name(q) << ", " << in << " -> " << out << ", speed " << speed);
                zr::ConverterRequest r = request(in, out, 2, true, speed);
                r.quality = q;
                auto e = make(r);
                ASSERT_TRUE(e);
                if (e->quality() == zr::Quality::exact) {
                    GTEST_SKIP() << "no band-limited engine in this build";
                }
                EXPECT_EQ(e->quality(), q);
                EXPECT_EQ(e->precision_bits(), 24);
                EXPECT_EQ(e->engine().find("linear"), std::string::npos) << e->engine();
                const int64_t n = in / 4 + 7;
                const double f = 441.0;
                const double amplitude = 100.0 / 8388608.0;
                const auto y = convert(*e, 2, zt::sine_words(n, 2, f, in, amplitude, 24));
                const int64_t num = 2 * n * out * 1000, den = int64_t{in} * (1000 + speed);
                ASSERT_EQ(static_cast<int64_t>(y.size()) / 2, (num + den) / (2 * den));
                // Output frame j stands for input frame j * in * (1000 + speed) / (1000 * out).
                const double nu = f * (1000.0 + speed) / (1000.0 * out);
                for (int c = 0; c < 2; ++c) {
                    const zt::SineFit fit = zt::fit_sine(y, 2, c, nu);
                    EXPECT_NEAR(fit.amplitude / amplitude, 1.0, 0.03) << "channel " << c;
                    EXPECT_LT(std::abs(fit.delay), 0.05) << "channel " << c;
                }
            }
        }
    }
}

// Equal rates keep every bit of any input, 32-bit words included, at every
// quality.
TEST(Conversion, EqualRatesKeepEveryBit)
{
    for (zr::Quality q : {zr::Quality::exact, zr::Quality::low, zr::Quality::very_high}) {
        for (int32_t channels : {1, 2, 11, 32}) {
            zr::ConverterRequest r = request(48000, 48000, channels, true);
            r.input_bits = 32;
            r.quality = q;
            auto e = make(r);
            ASSERT_TRUE(e);
            EXPECT_TRUE(e->pass_through());
            EXPECT_EQ(e->precision_bits(), 32);
            const auto x = zt::random_s32(static_cast<size_t>(1001 * channels), 5);
            EXPECT_EQ(convert(*e, channels, x, {7, 300}), x) << zr::quality_name(q) << ", " << channels << " ch";
        }
    }
}

// One request of each engine and path.
const zr::ConverterRequest kPaths[] = {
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
    for (const zr::ConverterRequest &r : kPaths) {
        for (int64_t n : {0, 1, 2, 3, 5, 11, 12, 13, 2039, 2040, 2041, 4081}) {
            auto e = make(r);
            const auto x = zt::random_s32(static_cast<size_t>(n * r.channels), static_cast<uint32_t>(n));
            const auto y = convert(*e, r.channels, x);
            EXPECT_EQ(static_cast<int64_t>(y.size()) / r.channels, expected_frames(n, r.out_rate, r.in_rate))
                << r.in_rate << " -> " << r.out_rate << ", n = " << n;
        }
    }
}

TEST(Conversion, HowTheInputIsPushedChangesNothing)
{
    std::mt19937 g(5);
    for (const zr::ConverterRequest &r : kPaths) {
        const auto x = zt::random_s32(static_cast<size_t>(9001 * r.channels), 11);
        auto whole = make(r);
        const auto expected = convert(*whole, r.channels, x);
        std::vector<size_t> pieces;
        for (int i = 0; i < 16; ++i) {
            pieces.push_back(g() % 3000);
        }
        pieces.push_back(1);
        auto cut = make(r);
        EXPECT_EQ(convert(*cut, r.channels, x, pieces), expected) << r.in_rate << " -> " << r.out_rate;
    }
}

// The conversion's output is the engine's output itself, its delay (as the
// stream layer reports it) rounded to whole frames and dropped: references
// that drive the C calls directly, in other block sizes.
int64_t delay_frames(const zr::ConverterRequest &r, int32_t format)
{
    zu_stream_config c;
    zu_stream_config_init(&c);
    c.in_rate = r.in_rate;
    c.out_rate = r.out_rate;
    c.channels = r.channels;
    c.format = format;
    zu_stream *s = zu_stream_create(&c, nullptr);
    int64_t num = 0, den = 1;
    zu_stream_delay(s, &num, &den, nullptr);
    zu_stream_free(s);
    return (2 * num + den) / (2 * den);
}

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
        auto e = make(request(in, out, ch));
        const auto y = convert(*e, ch, x);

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
        const int64_t drop = delay_frames(request(in, out, ch), ZU_STREAM_S16);
        EXPECT_EQ(y, keep(raw, drop, expected_frames(n, out, in), ch)) << in << " -> " << out;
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
    for (auto [in, out, ch] : {std::tuple{44100, 48000, 1}, std::tuple{8000, 12000, 1},
                               std::tuple{44100, 48000, 2}, std::tuple{16000, 48000, 2}}) {
        const int64_t n = 7001;
        // Full-scale 24-bit samples: the wide path saturates on them.
        auto x = zt::random_s32(static_cast<size_t>(n * ch), 8);
        for (int32_t &w : x) {
            w = static_cast<int32_t>(static_cast<uint32_t>(w) & 0xFFFFFF00u);
        }
        auto e = make(request(in, out, ch, true));
        ASSERT_EQ(e->precision_bits(), 24);
        const auto y = convert(*e, ch, x);

        RES_ResamplerState *st = RES_NEW_ResamplerCreate(in, out, ch, 24, 0);
        ASSERT_EQ(st->bLinear, 0);
        std::vector<int32_t> padded(x);
        padded.resize(padded.size() + static_cast<size_t>(4096 * ch), 0);
        std::vector<int32_t> raw, block_out(static_cast<size_t>(2048 * 4 * ch));
        for (size_t at = 0; at + 512u * ch <= padded.size(); at += 512u * ch) {
            const int32_t got = RES_NEW_ResamplerProcessFrame(st, padded.data() + at, block_out.data(), 512, in,
                                                              out, 1);
            ASSERT_GE(got, 0);
            for (int32_t i = 0; i < got * ch; ++i) {
                const int32_t w = block_out[static_cast<size_t>(i)];
                raw.push_back(ch == 1 ? mono24_back(w) : w);
            }
        }
        RES_NEW_ResamplerFree(st);
        const int64_t drop = delay_frames(request(in, out, ch), ZU_STREAM_S32);
        EXPECT_EQ(y, keep(raw, drop, expected_frames(n, out, in), ch)) << in << " -> " << out;
        // Saturated at both limits, in both forms.
        EXPECT_EQ(*std::min_element(y.begin(), y.end()), INT32_MIN);
        EXPECT_EQ(*std::max_element(y.begin(), y.end()), 0x7FFFFF00);
    }
}

TEST(Conversion, GainIsTheVolumeRoutineOnTheOutput)
{
    for (const zr::ConverterRequest &base : kPaths) {
        const auto x = zt::random_s32(static_cast<size_t>(3001 * base.channels), 21);
        zr::ConverterRequest r = base;
        r.gain = -12345;  // negative: inverts too, so that saturation shows
        auto plain = make(base);
        auto scaled = make(r);
        auto expected = convert(*plain, base.channels, x);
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
        EXPECT_EQ(convert(*scaled, base.channels, x), expected) << base.in_rate << " -> " << base.out_rate;
    }
}

TEST(ConverterChoice, RefusalsNameTheProblem)
{
    struct Case {
        zr::ConverterRequest r;
        const char *message;
    };
    zr::ConverterRequest eleven_high = request(48000, 44100, 11);
    eleven_high.quality = zr::Quality::high;
    zr::ConverterRequest many_high = request(48000, 44100, 33);
    many_high.quality = zr::Quality::high;
    const Case cases[] = {
        {request(48000, 44100, 11), "11 channels; at most 10"},
        {request(48000, 44100, 64), "64 channels; at most 10"},
        {request(48000, 44100, 0), "no channels"},
        {request(48000, 0, 2), "output rate 0 Hz"},
        {request(48000, -44100, 2), "output rate -44100 Hz"},
        {request(0, 48000, 2), "input rate 0 Hz"},
        {request(48000, ZU_LINEAR_MAX_RATE + 1, 2), "above 1952257 Hz"},
        {request(2000000, 48000, 2), "input rate 2000000 Hz"},
        {request(48000, 44100, 2, false, 101), "from -100 to 100"},
        {request(48000, 44100, 2, false, -101), "from -100 to 100"},
        {many_high, "33 channels; at most 32"},
        {quality(request(44100, 43, 2), zr::Quality::high),
         "44100 -> 43 Hz: quality high serves rates at most 1024 times apart; -Q exact serves 1 to 1952257 Hz"},
        {quality(request(10000001, 48000, 2), zr::Quality::low), "quality low serves 1 to 10000000 Hz"},
        {quality(request(96001, 96000, 2, false, 1), zr::Quality::high),
         "--speed 1 at 96001 -> 96000 Hz makes a ratio the high quality cannot serve; -Q exact serves it"},
    };
    for (const Case &c : cases) {
        const zr::MadeConverter m = zr::make_converter(c.r);
        EXPECT_FALSE(m.converter);
        EXPECT_NE(m.error.find(c.message), std::string::npos) << m.error;
    }
    // Until the band-limited engine is built in, 11 channels at high fall back to exact and its limit.
    const zr::MadeConverter eleven = zr::make_converter(eleven_high);
    if (!eleven.converter) {
        EXPECT_NE(
            eleven.error.find("at most 10 are supported with the exact quality (high needs the band-limited"),
            std::string::npos)
            << eleven.error;
    }
}

// What each request runs, as the summary reports it.
TEST(ConverterChoice, EngineWidthAndQuality)
{
    struct Case {
        zr::ConverterRequest r;
        const char *engine;
        int bits;
        const char *note;
    };
    const Case cases[] = {
        {request(8000, 48000, 1), "integer-ratio, up by 6, RES_coef1x6", 16, ""},
        {request(48000, 48000, 2), "pass-through, every input bit kept", 16, ""},
        {request(44100, 48000, 2), "polyphase, 8 taps per wing, RES_res_11_12_mid_filttab", 16, ""},
        {request(48000, 44100, 2), "linear, interpolation, 16-bit", 16, ""},
        // 8000 -> 48000 is an integer-ratio pair for 16-bit samples; the wide path has a table for it.
        {request(8000, 48000, 2, true), "polyphase, 16 taps per wing, RES_res_8_48_good_filttab, 24-bit", 24, ""},
        {request(64000, 96000, 1, true), "polyphase, 16 taps per wing", 24, ""},
        {request(48000, 44100, 1, true), "linear, interpolation, 16-bit", 16,
         "the polyphase wide path does not serve 48000 -> 44100 Hz"},
        {request(48000, 48000, 1, true), "pass-through, every input bit kept", 24, ""},
        {request(96000, 96000, 12, true), "pass-through, every input bit kept", 24, ""},
        {request(44100, 48000, 3, true), "linear, interpolation, 16-bit", 16, "the linear engine carries 16 bits"},
        {request(44100, 48000, 2, true, 10), "linear, interpolation, 16-bit", 16,
         "the linear engine carries 16 bits"},
        {request(48000, 48000, 1, false, -100), "linear, interpolation, 16-bit", 16, ""},
        {request(48000, 44100, 10), "linear, interpolation, 16-bit", 16, ""},
    };
    for (const Case &c : cases) {
        auto m = make(c.r);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->engine().rfind(c.engine, 0), 0u) << m->engine();
        EXPECT_EQ(m->precision_bits(), c.bits) << c.engine;
        EXPECT_EQ(m->precision_note(), c.note) << c.engine;
        EXPECT_EQ(m->quality(), zr::Quality::exact);
        EXPECT_EQ(m->quality_note(), "");
    }
    // The default quality: the band-limited engine where this build has it,
    // else exact, saying why.
    zr::ConverterRequest high = request(44100, 48000, 2);
    high.quality = zr::Quality::high;
    auto m = make(high);
    ASSERT_TRUE(m);
    if (m->quality() == zr::Quality::exact) {
        EXPECT_EQ(m->quality_note(), "high needs the band-limited engine, not in this build");
        EXPECT_EQ(m->engine(), "polyphase, 8 taps per wing, RES_res_11_12_mid_filttab");
    } else {
        EXPECT_EQ(m->quality(), zr::Quality::high);
        EXPECT_EQ(m->precision_bits(), 24);
    }
}

}  // namespace
