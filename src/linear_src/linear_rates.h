// Rates of the linear engine: the accepted range and the Q30 reciprocals
// that replace the division by the output rate in the interpolation.
#ifndef ZU_LINEAR_RATES_H
#define ZU_LINEAR_RATES_H

#include <cstddef>
#include <cstdint>

#include "zu_limits.h"

namespace zu {

// The largest rate whose rate * 1100 (the product in the speed adjustment at
// +100 per mille) still fits in a signed 32-bit word.
constexpr int32_t kLinearMaxRate = ZU_LINEAR_MAX_RATE;
constexpr int32_t kLinearMaxSpeedAdjust = 100;
constexpr int64_t kQ30One = int64_t{1} << 30;

static_assert(int64_t{kLinearMaxRate} * (1000 + kLinearMaxSpeedAdjust) <= INT32_MAX);
static_assert(int64_t{kLinearMaxRate + 1} * (1000 + kLinearMaxSpeedAdjust) > INT32_MAX);

constexpr bool linear_rate_ok(int32_t rate) { return rate >= 1 && rate <= kLinearMaxRate; }

constexpr size_t kLinearRateCount = 12;

// The standard rates with their reciprocals as fixed by the engine's output:
// 2^30 / rate rounded down, except 16000, 22050, 44100, 88200 and 96000 Hz,
// which are rounded up.  Not every entry is the nearest value; they stay as
// they are because the interpolated samples depend on them bit for bit.
inline constexpr int32_t RES_g_s32SampleRateTab[kLinearRateCount] = {
    8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000,
};
inline constexpr int32_t RES_g_s32IvtSfTab[kLinearRateCount] = {
    134217, 97391, 89478, 67109, 48696, 44739, 33554, 24348, 22369, 12174, 11185, 5592,
};

// Q30 reciprocal of an output rate of 1..kLinearMaxRate: the table's value for
// a standard rate, floor(2^30 / rate) for any other.
constexpr int32_t linear_ivt_sf_q30(int32_t rate)
{
    for (size_t i = 0; i < kLinearRateCount; ++i) {
        if (RES_g_s32SampleRateTab[i] == rate) {
            return RES_g_s32IvtSfTab[i];
        }
    }
    return static_cast<int32_t>(kQ30One / rate);
}

// The interpolation weights p * inv and (out - p) * inv, 0 <= p < out, are
// formed as signed 32-bit products.  Their largest value is out * inv: at most
// 2^30 for a computed reciprocal, and below 2^31 for every table entry.
constexpr bool table_weights_fit()
{
    for (size_t i = 0; i < kLinearRateCount; ++i) {
        const int64_t r = RES_g_s32SampleRateTab[i];
        const int64_t inv = RES_g_s32IvtSfTab[i];
        if (inv != kQ30One / r && inv != kQ30One / r + 1) {
            return false;
        }
        if (r * inv > INT32_MAX) {
            return false;
        }
    }
    return true;
}
static_assert(table_weights_fit());

}  // namespace zu

#endif  // ZU_LINEAR_RATES_H
