// Exact time: the latency-mode count after n input frames, the aligned
// mode's phase, and a period ratio held over a long stream.
#include <gtest/gtest.h>

#include "bl_measure.h"
#include "zu_limits.h"

namespace {

using zt::Preset;

#define ZU_RATE_ITEM(r) r,
constexpr int32_t kRates[] = {ZU_STANDARD_RATES(ZU_RATE_ITEM)};
#undef ZU_RATE_ITEM

int64_t ceil_div(int64_t a, int64_t b) { return (a + b - 1) / b; }

// After n input frames exactly ceil(n * out / in) outputs are out, for every
// pair, whatever the cut: n grows by odd amounts and the room is ample.
TEST(BandlimitedTime, LatencyModeCountOverStandardPairs)
{
    for (const int32_t in : kRates) {
        for (const int32_t out : kRates) {
            zu::bl::Engine *e = zu::bl::create(in, out, 1, Preset::low, false, false);
            ASSERT_NE(e, nullptr);
            std::vector<int16_t> x(1000, 7);
            std::vector<int16_t> y(200000);
            int64_t n = 0;
            int64_t made = 0;
            for (const int32_t step : {1, 2, 3, 97, 331, 1000, 5, 640}) {
                int32_t used = 0;
                int32_t wrote = 0;
                ASSERT_GE(zu::bl::max_output(e, step), static_cast<int32_t>(ceil_div((n + step) * out, in) - made));
                zu::bl::process(e, x.data(), step, y.data(), static_cast<int32_t>(y.size()), &used, &wrote);
                ASSERT_EQ(used, step);
                n += used;
                made += wrote;
                ASSERT_EQ(made, ceil_div(n * out, in)) << in << " -> " << out << " after " << n;
            }
            zu::bl::destroy(e);
        }
    }
}

// Aligned mode removes the delay exactly: a tone's phase against the input's
// at each output instant k * in / out shows no lag, at every pair.
TEST(BandlimitedTime, AlignedPhaseOverStandardPairs)
{
    for (const int32_t in : kRates) {
        for (const int32_t out : kRates) {
            const double hz = 0.1 * std::min(in, out) / 2;
            zu::bl::Engine *e = zu::bl::create(in, out, 1, Preset::medium, true, true);
            ASSERT_NE(e, nullptr);
            const int64_t settle = int64_t{zu::bl::latency_frames(e)} * out / in + 8;
            const int64_t span = 2048;
            const int64_t total = 2 * settle + span;
            const auto y = zt::convert(e, zt::tone_s32(total * in / out + 1, hz, in, 0.5), 1, total);
            zu::bl::destroy(e);
            const zt::ToneFit f = zt::fit_tone(zt::as_double(y, settle, span), hz / out);
            // The input's phase at output frame `settle` is 2 pi hz settle / out.
            double lag = std::remainder(2 * M_PI * hz * static_cast<double>(settle) / out - f.phase, 2 * M_PI);
            lag *= out / (2 * M_PI * hz);
            EXPECT_NEAR(lag, 0.0, 0.005) << in << " -> " << out;
        }
    }
}

// 5512 input frames to exactly 6000 output frames per call, call after call.
TEST(BandlimitedTime, PeriodRatioHeldExactly)
{
    zu::bl::Engine *e = zu::bl::create(44100, 48000, 2, Preset::low, false, false);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(zu::bl::set_ratio(e, 5512, 6000));
    std::vector<int16_t> x(5512 * 2, 100);
    std::vector<int16_t> y(7000 * 2);
    for (int period = 0; period < 300; ++period) {
        int32_t used = 0;
        int32_t wrote = 0;
        zu::bl::process(e, x.data(), 5512, y.data(), 7000, &used, &wrote);
        ASSERT_EQ(used, 5512);
        ASSERT_EQ(wrote, 6000) << "period " << period;
    }
    zu::bl::destroy(e);
}

}  // namespace
