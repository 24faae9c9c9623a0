// The sample forms the tool converts between, and the gain in Q15.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "requantize.h"
#include "sample_forms.h"

namespace {

TEST(SampleForms, FloatsScaleToFullScaleAndClipWithACount)
{
    struct Case {
        double x;
        int32_t word;
        bool clipped;
    };
    const Case cases[] = {
        {0.0, 0, false},
        {0.5, 1 << 30, false},
        {-0.5, -(1 << 30), false},
        {-1.0, INT32_MIN, false},
        {1.0, INT32_MAX, true},  // one step beyond the largest word
        {1.5, INT32_MAX, true},
        {-1.5, INT32_MIN, true},
        {1e300, INT32_MAX, true},
        {-INFINITY, INT32_MIN, true},
        {INFINITY, INT32_MAX, true},
        {NAN, 0, false},
        {0x1.fffffep-1, 2147483520, false},  // the largest float below 1
    };
    for (const Case &c : cases) {
        bool clipped = !c.clipped;
        EXPECT_EQ(zr::float_to_word(c.x, clipped), c.word) << c.x;
        EXPECT_EQ(clipped, c.clipped) << c.x;
    }
}

TEST(SampleForms, SixteenBitRoundsToNearestAndSaturates)
{
    EXPECT_EQ(zr::word_to_s16(0), 0);
    EXPECT_EQ(zr::word_to_s16(0x12340000), 0x1234);
    EXPECT_EQ(zr::word_to_s16(0x12347FFF), 0x1234);
    EXPECT_EQ(zr::word_to_s16(0x12348000), 0x1235);
    EXPECT_EQ(zr::word_to_s16(-0x8001), -1);
    EXPECT_EQ(zr::word_to_s16(INT32_MAX), 32767);
    EXPECT_EQ(zr::word_to_s16(INT32_MIN), -32768);
    for (int s = -32768; s <= 32767; s += 251) {
        EXPECT_EQ(zr::word_to_s16(zr::s16_to_word(static_cast<int16_t>(s))), s);
    }
    EXPECT_EQ(zr::s16_to_word(-32768), INT32_MIN);
}

TEST(SampleForms, TwentyFourBitRoundsToNearestAndSaturates)
{
    EXPECT_EQ(zr::word_to_s24(0x12345600), 0x12345600);
    EXPECT_EQ(zr::word_to_s24(0x1234567F), 0x12345600);
    EXPECT_EQ(zr::word_to_s24(0x12345680), 0x12345700);
    EXPECT_EQ(zr::word_to_s24(-0x81), -0x100);
    EXPECT_EQ(zr::word_to_s24(-0x80), 0);
    EXPECT_EQ(zr::word_to_s24(INT32_MAX), 0x7FFFFF00);
    EXPECT_EQ(zr::word_to_s24(INT32_MIN), INT32_MIN);
}

TEST(SampleForms, GainInDbToQ15)
{
    EXPECT_EQ(zr::gain_q15(0.0), 32767);
    EXPECT_EQ(zr::gain_q15(-0.0), 32767);
    EXPECT_EQ(zr::gain_q15(-20 * std::log10(2.0)), 16384);
    EXPECT_EQ(zr::gain_q15(-20.0), 3277);
    EXPECT_EQ(zr::gain_q15(-200.0), 0);
    EXPECT_EQ(zr::gain_q15(-HUGE_VAL), 0);
    EXPECT_FALSE(zr::gain_q15(0.01));
    EXPECT_FALSE(zr::gain_q15(std::nan("")));
}

// 24-bit words to 16 bits: rounding without dither, and TPDF dither whose
// error has mean 0 and the power of rounding plus triangular noise of +-1
// step (1/12 + 1/6 = 1/4 step^2), the same on every run.
TEST(Requantizer, RoundsOrDithersToTheOutputWidthAndCountsClips)
{
    std::mt19937 g(3);
    std::vector<int32_t> words(200000);
    for (int32_t &w : words) {
        w = static_cast<int32_t>(g() & 0xFFFFFF00u) / 4;  // a quarter of full scale
    }
    std::vector<int32_t> rounded = words, dithered = words, again = words;
    zr::Requantizer round(16, 24, false), dither(16, 24, true), dither2(16, 24, true);
    EXPECT_TRUE(round.active());
    EXPECT_FALSE(round.dithered());
    EXPECT_TRUE(dither.dithered());
    round.apply(rounded);
    dither.apply(dithered);
    dither2.apply(again);
    EXPECT_EQ(dithered, again);
    double mean = 0, power = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(rounded[i] & 0xFFFF, 0);
        EXPECT_EQ(dithered[i] & 0xFFFF, 0);
        EXPECT_EQ(rounded[i], ((int64_t{words[i]} + 0x8000) >> 16) << 16) << i;
        const double e = (dithered[i] - words[i]) / 65536.0;
        ASSERT_LE(std::abs(e), 1.5);
        mean += e;
        power += e * e;
    }
    mean /= static_cast<double>(words.size());
    power /= static_cast<double>(words.size());
    EXPECT_NEAR(mean, 0.0, 0.01);
    EXPECT_NEAR(power, 0.25, 0.01);
    EXPECT_EQ(dither.clipped(), 0);

    // Nothing to do where the output holds the conversion's bits.
    std::vector<int32_t> same = words;
    zr::Requantizer wide(24, 24, true), wider(32, 16, true);
    wide.apply(same);
    wider.apply(same);
    EXPECT_FALSE(wide.active() || wider.active());
    EXPECT_EQ(same, words);

    // The top rounds past the largest 8-bit sample: saturated, and counted
    // unless the conversion had already saturated it.
    std::vector<int32_t> top = {0x7FFF0000, 0x7F800000, 0x7F7FFFFF, INT32_MIN, 0};
    zr::Requantizer eight(8, 16, false);
    eight.apply(top);
    EXPECT_EQ(top, (std::vector<int32_t>{0x7F000000, 0x7F000000, 0x7F000000, INT32_MIN, 0}));
    EXPECT_EQ(eight.clipped(), 1);
}

}  // namespace
