// The engine end to end through zu_stream: each preset, format and mode
// gives the engine's own bits, aligned mode removes the delay exactly and
// drains to round(n * out / in), and drift trims move the ratio smoothly.
#include <gtest/gtest.h>

#include <cstring>

#include "bl_measure.h"
#include "sample_formats.h"
#include "zu_stream.h"

namespace {

struct Case {
    int32_t in, out, quality;
};

constexpr Case kCases[] = {
    {44100, 48000, ZU_STREAM_QUALITY_LOW},  {48000, 44100, ZU_STREAM_QUALITY_MEDIUM},
    {96000, 48000, ZU_STREAM_QUALITY_HIGH}, {44100, 30011, ZU_STREAM_QUALITY_VERY_HIGH},
    {8000, 192000, ZU_STREAM_QUALITY_HIGH}, {192000, 8000, ZU_STREAM_QUALITY_LOW},
};

zu_stream *open(const Case &c, int32_t format, int32_t mode)
{
    zu_stream_config cfg;
    zu_stream_config_init(&cfg);
    cfg.in_rate = c.in;
    cfg.out_rate = c.out;
    cfg.channels = 1;
    cfg.format = format;
    cfg.mode = mode;
    cfg.quality = c.quality;
    int32_t err = 0;
    zu_stream *s = zu_stream_create(&cfg, &err);
    EXPECT_EQ(err, ZU_STREAM_OK);
    return s;
}

// Whole input in calls of 1000 frames, then drained in rooms of 777.
std::vector<int32_t> through(zu_stream *s, const std::vector<int32_t> &x)
{
    std::vector<int32_t> y;
    std::vector<int32_t> buf(1 << 16);
    size_t pos = 0;
    while (pos < x.size()) {
        const auto n = static_cast<int32_t>(std::min<size_t>(1000, x.size() - pos));
        int32_t used = 0;
        int32_t wrote = 0;
        EXPECT_EQ(
            zu_stream_process(s, x.data() + pos, n, &used, buf.data(), static_cast<int32_t>(buf.size()), &wrote),
            ZU_STREAM_OK);
        pos += static_cast<size_t>(used);
        y.insert(y.end(), buf.begin(), buf.begin() + wrote);
    }
    int32_t wrote = 777;
    while (wrote == 777) {
        EXPECT_EQ(zu_stream_drain(s, buf.data(), 777, &wrote), ZU_STREAM_OK);
        y.insert(y.end(), buf.begin(), buf.begin() + wrote);
    }
    return y;
}

TEST(BandlimitedThroughStream, AlignedToneLengthPhaseAndBits)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " quality " << c.quality);
        const double hz = 0.1 * std::min(c.in, c.out) / 2;
        const int64_t n = 20011;
        const auto x = zt::tone_s32(n, hz, c.in, 0.5);
        zu_stream *s = open(c, ZU_STREAM_S32, ZU_STREAM_ALIGNED);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(zu_stream_engine(s), ZU_STREAM_ENGINE_BANDLIMITED);
        const auto y = through(s, x);
        zu_stream_free(s);
        ASSERT_EQ(static_cast<int64_t>(y.size()), zt::round_length(n, c.in, c.out));

        // The engine's own bits.
        zu::bl::Engine *e = zu::bl::create(c.in, c.out, 1, static_cast<zu::bl::Preset>(c.quality), true, true);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(zt::convert(e, x, 1, static_cast<int64_t>(y.size())), y);
        zu::bl::destroy(e);

        // No lag, over the middle of the output.
        const int64_t from = static_cast<int64_t>(y.size()) / 4;
        const zt::ToneFit f = zt::fit_tone(zt::as_double(y, from, static_cast<int64_t>(y.size()) / 2), hz / c.out);
        const double lag = std::remainder(2 * M_PI * hz * static_cast<double>(from) / c.out - f.phase, 2 * M_PI) *
                           c.out / (2 * M_PI * hz);
        EXPECT_NEAR(lag, 0.0, 0.005);
    }
}

// 16-bit and float streams carry the engine's 16-bit and 24-bit paths.
TEST(BandlimitedThroughStream, SixteenBitAndFloatFormats)
{
    const Case c{48000, 44100, ZU_STREAM_QUALITY_HIGH};
    const auto x16 = zt::tone_s16(9001, 1000, c.in, 0.5);
    zu::bl::Engine *e = zu::bl::create(c.in, c.out, 1, zu::bl::Preset::high, false, true);
    const auto want = zt::convert(e, x16, 1, zt::round_length(9001, c.in, c.out));
    zu::bl::destroy(e);
    zu_stream *s = open(c, ZU_STREAM_S16, ZU_STREAM_ALIGNED);
    ASSERT_NE(s, nullptr);
    std::vector<int16_t> y(want.size() + 4096);
    int32_t used = 0;
    int32_t wrote = 0;
    ASSERT_EQ(zu_stream_process(s, x16.data(), 9001, &used, y.data(), static_cast<int32_t>(y.size()), &wrote),
              ZU_STREAM_OK);
    int32_t tail = 0;
    ASSERT_EQ(zu_stream_drain(s, y.data() + wrote, static_cast<int32_t>(y.size()) - wrote, &tail), ZU_STREAM_OK);
    zu_stream_free(s);
    y.resize(static_cast<size_t>(wrote + tail));
    EXPECT_EQ(y, want);
}

// A float stream is the 24-bit stream of its inputs rounded as documented
// (ties to even, saturated, NaN as 0), and gives that stream's samples as
// floats, bit for bit.
TEST(BandlimitedThroughStream, FloatStreamIsTheWordStream)
{
    const float specials[] = {NAN,
                              -NAN,
                              INFINITY,
                              -INFINITY,
                              1.0f,
                              -1.0f,
                              1.5f,
                              -3.0f,
                              2.5f / 8388608.0f,
                              -3.5f / 8388608.0f,
                              0.5f / 8388608.0f,
                              1e-40f,
                              -0.0f,
                              8388606.5f / 8388608.0f};
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " quality " << c.quality);
        const int64_t n = 12007;
        std::vector<int32_t> fx(static_cast<size_t>(n));  // the floats' bits
        std::vector<int32_t> wx(fx.size());
        for (size_t i = 0; i < fx.size(); ++i) {
            float f = static_cast<float>(0.7 * std::sin(0.01 * static_cast<double>(i)) +
                                         1e-9 * static_cast<double>(i));
            if (i % 97 == 0) {
                f = specials[(i / 97) % std::size(specials)];
            }
            std::memcpy(&fx[i], &f, 4);
            wx[i] = zu::stream::s24_to_word(zu::stream::float_to_s24(f));
        }
        zu_stream *sf = open(c, ZU_STREAM_F32, ZU_STREAM_ALIGNED);
        zu_stream *sw = open(c, ZU_STREAM_S32, ZU_STREAM_ALIGNED);
        ASSERT_NE(sf, nullptr);
        ASSERT_NE(sw, nullptr);
        const auto yf = through(sf, fx);
        const auto yw = through(sw, wx);
        zu_stream_free(sf);
        zu_stream_free(sw);
        ASSERT_EQ(yf.size(), yw.size());
        for (size_t i = 0; i < yw.size(); ++i) {
            const float want = zu::stream::word_to_float(yw[i]);
            int32_t bits = 0;
            std::memcpy(&bits, &want, 4);
            ASSERT_EQ(yf[i], bits) << i;
        }
    }
}

// Drift trims between blocks: every output matches the tone at its exact
// instant, so the ratio moved without a step.  A trim holds from the input
// taken so far on (the outputs still owed for it keep the old ratio), which
// keeps the stream's output independent of how it is cut.
TEST(BandlimitedThroughStream, DriftTrimWithoutAClick)
{
    const Case c{44100, 48000, ZU_STREAM_QUALITY_HIGH};
    zu_stream *s = open(c, ZU_STREAM_S32, ZU_STREAM_ALIGNED);
    ASSERT_NE(s, nullptr);
    const double hz = 1000;
    const auto x = zt::tone_s32(100000, hz, c.in, 0.5);
    std::vector<int32_t> y;
    std::vector<int32_t> block(400);
    std::vector<std::pair<double, double>> switches;  // input time, output step from there on
    size_t pos = 0;
    const int32_t ppms[] = {0, 100000, -100000, 250, 0, -3000};
    for (int seg = 0; seg < 12; ++seg) {
        const int32_t ppm = ppms[seg % 6];
        ASSERT_EQ(zu_stream_set_drift(s, ppm), ZU_STREAM_OK);
        EXPECT_EQ(zu_stream_engine(s), ZU_STREAM_ENGINE_BANDLIMITED);
        switches.emplace_back(static_cast<double>(pos), c.in / (c.out * (1.0 + ppm / 1e6)));
        int32_t made = 0;
        while (made < 400) {
            int32_t used = 0;
            int32_t wrote = 0;
            ASSERT_EQ(zu_stream_process(s, x.data() + pos, 128, &used, block.data(), 400 - made, &wrote),
                      ZU_STREAM_OK);
            pos += static_cast<size_t>(used);
            made += wrote;
            y.insert(y.end(), block.begin(), block.begin() + wrote);
        }
    }
    double t = 0;
    double worst = 0;
    size_t sw = 0;
    for (size_t k = 0; k < y.size(); ++k) {
        // Past a switch the output keeps its distance in output frames from
        // the switch's input frame.
        while (sw + 1 < switches.size() && switches[sw + 1].first <= t) {
            ++sw;
            t = switches[sw].first + (t - switches[sw].first) * switches[sw].second / switches[sw - 1].second;
        }
        if (k >= 400) {
            worst = std::max(worst, std::abs(y[k] / (8388607.0 * 256) - 0.5 * std::sin(2 * M_PI * hz * t / c.in)));
        }
        t += switches[sw].second;
    }
    zu_stream_free(s);
    EXPECT_LT(zt::db(worst / 0.5), -110.0);
}

}  // namespace

namespace {

// An ALSA-style period ratio through the stream: rates whose ratio is 5512 :
// 6000, one period in, exactly one period out, call after call.
TEST(BandlimitedThroughStream, PeriodInPeriodOut)
{
    zu_stream *s = open(Case{44100, 48000, ZU_STREAM_QUALITY_LOW}, ZU_STREAM_S16, ZU_STREAM_LATENCY);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(zu_stream_set_rates(s, 55120, 60000), ZU_STREAM_OK);
    EXPECT_EQ(zu_stream_engine(s), ZU_STREAM_ENGINE_BANDLIMITED);
    std::vector<int16_t> x(5512, 1000);
    std::vector<int16_t> y(8000);
    for (int period = 0; period < 100; ++period) {
        int32_t used = 0;
        int32_t wrote = 0;
        ASSERT_EQ(zu_stream_process(s, x.data(), 5512, &used, y.data(), 8000, &wrote), ZU_STREAM_OK);
        ASSERT_EQ(used, 5512);
        ASSERT_EQ(wrote, 6000) << "period " << period;
    }
    zu_stream_free(s);
}

}  // namespace
