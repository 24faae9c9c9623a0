// In-place Q15 gain.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "random_stream.h"
#include "zu_linear_src.h"

namespace {

// One sample value and its expected result; the test runs it through two adjacent samples.
struct Case {
    // Only 16 selects int16_t samples in the test below; the 20, 24 and 0 rows use a 32-bit buffer
    // and expect the 32-bit result.
    int32_t bit_width;
    // Q15 factor: 16384 halves, -32768 is exactly -1, and 32767 stays just under 1, so 1000 gives
    // 2 * floor(499.98) = 998.
    int16_t gain;
    int32_t in, out;
};

// 2 * floor(s * gain / 65536), saturated to the sample's range.
// clang-format off
const Case kCases[] = {
    {16, 32767, 1000, 998},     {16, 32767, -1000, -1000}, {16, 32767, 32767, 32766},
    {16, 32767, -32768, -32768}, {16, 32767, 1, 0},         {16, 32767, -1, -2},
    {16, 32767, 3, 2},          {16, 16384, 1000, 500},    {16, 16384, 2000, 1000},
    {16, -32768, 32767, -32768}, {16, -32768, -32767, 32766},
    {16, -32768, -32768, 32767},  // 32768 saturates; its low 16 bits would be -32768
    {16, 0, -32768, 0},
    {32, 32767, INT32_MAX, 0x7FFEFFFE}, {32, 32767, INT32_MIN, -2147418112},
    {32, 32767, 0x12345678, 0x1234320E}, {32, 32767, -5, -6},
    {32, -32768, INT32_MIN, INT32_MAX},  // the only 32-bit saturation
    {32, -32768, INT32_MAX, INT32_MIN},
    {20, 32767, 0x12345678, 0x1234320E}, {24, 32767, -5, -6}, {0, 16384, 0x7FFF0000, 0x3FFF8000},
};
// clang-format on

TEST(Volume, ScalesEachSampleInPlace)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.bit_width << " bits, gain " << c.gain << ": " << c.in);
        if (c.bit_width == 16) {
            // Two samples to scale and a third as guard, which catches a write past the requested
            // count.
            int16_t buf[3] = {static_cast<int16_t>(c.in), static_cast<int16_t>(c.in), 0x5A5A};
            RES_Volume_ProcessFrame(buf, 1, 16, 2, c.gain);
            EXPECT_EQ(buf[0], c.out);
            EXPECT_EQ(buf[1], c.out);
            EXPECT_EQ(buf[2], 0x5A5A);
        } else {
            int32_t buf[3] = {c.in, c.in, 0x5A5A5A5A};
            // Two frames of one channel here, one frame of two channels above: both mean two
            // samples, so each count is seen to matter.
            RES_Volume_ProcessFrame(buf, 2, c.bit_width, 1, c.gain);
            EXPECT_EQ(buf[0], c.out);
            EXPECT_EQ(buf[1], c.out);
            EXPECT_EQ(buf[2], 0x5A5A5A5A);
        }
    }
}

// Every sample of a many-channel buffer, against the 64-bit rule.
TEST(Volume, WholeBufferFollowsTheRule)
{
    for (int16_t gain : {int16_t{-32768}, int16_t{-12345}, int16_t{1}, int16_t{23170}, int16_t{32767}}) {
        // The offset keeps the seed positive for negative gains, and each gain gets its own data.
        auto s16 = zt::random_s16(7 * 301, static_cast<uint32_t>(gain + 40000));
        auto s32 = zt::random_s32(7 * 301, static_cast<uint32_t>(gain + 90000));
        // The call overwrites its input, so the expected values need these copies.
        const auto in16 = s16;
        const auto in32 = s32;
        RES_Volume_ProcessFrame(s16.data(), 301, 16, 7, gain);
        RES_Volume_ProcessFrame(s32.data(), 301, 32, 7, gain);
        for (size_t i = 0; i < s16.size(); ++i) {
            // Doubling after the shift is not the same as shifting by 15: 1000 * 32767 gives 998
            // this way, but 999 with >> 15.
            const int64_t r16 = 2 * ((int64_t{in16[i]} * gain) >> 16);
            const int64_t r32 = 2 * ((int64_t{in32[i]} * gain) >> 16);
            ASSERT_EQ(s16[i], std::clamp<int64_t>(r16, INT16_MIN, INT16_MAX)) << gain << " at " << i;
            ASSERT_EQ(s32[i], std::clamp<int64_t>(r32, INT32_MIN, INT32_MAX)) << gain << " at " << i;
        }
    }
}

// No positive count of samples: the buffer stays, also for two negative
// counts whose 32-bit product is positive.
TEST(Volume, NonPositiveCountsLeaveBufferUnchanged)
{
    // -2 x -2 multiplies to 4, exactly the buffer's length, so testing only the product would
    // halve all four samples; -65536 x -65536 wraps to 0 in 32 bits.
    const int32_t counts[][2] = {{0, 2},   {4, 0},   {-1, 2},         {2, -1},
                                 {-1, -1}, {-2, -2}, {INT32_MIN, -1}, {-65536, -65536}};
    for (const auto &fc : counts) {
        int16_t b16[4] = {1000, -1000, 2000, -2000};
        int32_t b32[4] = {1000, -1000, 2000, -2000};
        RES_Volume_ProcessFrame(b16, fc[0], 16, fc[1], 16384);
        RES_Volume_ProcessFrame(b32, fc[0], 32, fc[1], 16384);
        // The parentheses around the expected vector keep the macro from splitting its arguments
        // at the commas inside the braces.
        EXPECT_EQ(std::vector<int16_t>(b16, b16 + 4), (std::vector<int16_t>{1000, -1000, 2000, -2000}))
            << fc[0] << " x " << fc[1];
        EXPECT_EQ(std::vector<int32_t>(b32, b32 + 4), (std::vector<int32_t>{1000, -1000, 2000, -2000}))
            << fc[0] << " x " << fc[1];
    }
    // A null buffer with positive counts must simply return; a dereference would crash the test.
    RES_Volume_ProcessFrame(nullptr, 4, 16, 2, 16384);
}

}  // namespace
