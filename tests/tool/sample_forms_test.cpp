// The sample forms the tool converts between, and the gain in Q15.
#include <gtest/gtest.h>

#include <cmath>

#include "sample_forms.h"

namespace {

TEST(SampleForms, WideMonoFieldsComeBackTopAligned)
{
    struct Case {
        int bits;
        uint32_t word;    // as the engine writes it
        int32_t result;   // the N-bit result
    };
    const Case cases[] = {
        {18, 0x0003FFFFu, -1},      {18, 0xFFFE0000u, -131072}, {18, 0x0001FFFFu, 131071},
        {18, 0x00020000u, -131072}, {20, 0xFFF80000u, -524288}, {20, 0x0007FFFFu, 524287},
        {20, 0x000FFFFEu, -2},      {24, 0xFF800000u, -8388608}, {24, 0x007FFFFFu, 8388607},
        {24, 0x00D55A00u, -0x2AA600}, {24, 0x002AA5FFu, 0x2AA5FF}, {24, 0u, 0},
    };
    for (const Case &c : cases) {
        const int32_t expected = static_cast<int32_t>(static_cast<uint32_t>(c.result) << (32 - c.bits));
        EXPECT_EQ(zr::wide_mono_to_word(static_cast<int32_t>(c.word), c.bits), expected)
            << c.bits << " bits, 0x" << std::hex << c.word;
    }
    EXPECT_EQ(zr::wide_stereo_to_word(static_cast<int32_t>(0x80000000u)), INT32_MIN);
    EXPECT_EQ(zr::wide_stereo_to_word(0x7FFFFF00), 0x7FFFFF00);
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

}  // namespace
