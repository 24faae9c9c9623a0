// The named fixed-point steps over all pairs of edge values, against the
// plain definition of each step computed another way in 64 bits.
#include <gtest/gtest.h>

#include <cstdint>

#include "zu_fixed.h"

namespace {

const int32_t kEdges32[] = {
    INT32_MIN, INT32_MIN + 1, -1073741825, -1073741824, -65537, -65536,     -32769,     -32768,        -32767,
    -16385,    -16384,        -2,          -1,          0,      1,          2,          16383,         16384,
    32766,     32767,         32768,       65535,       65536,  1073741823, 1073741824, INT32_MAX - 1, INT32_MAX};
const int16_t kEdges16[] = {-32768, -32767, -16384, -2, -1, 0, 1, 2, 16384, 32766, 32767};

// floor(n / 2^s) without shifting a negative value.
int64_t floor_div_pow2(int64_t n, int s)
{
    const int64_t d = int64_t{1} << s;
    const int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

int64_t clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

TEST(FixedPoint, SaturationAndQ15Rounding)
{
    for (int32_t a : kEdges32) {
        for (int32_t b : kEdges32) {
            const int64_t v = int64_t{a} * 65536 + b;
            EXPECT_EQ(zu::sat16(v), clamp(v, -32768, 32767));
            EXPECT_EQ(zu::sat32(v), clamp(v, INT32_MIN, INT32_MAX));
            EXPECT_EQ(zu::q15_round_sat(v), clamp(floor_div_pow2(v + 16384, 15), -32768, 32767)) << v;
            for (int shift : {7, 11, 13, 15}) {
                for (int bits : {16, 18, 20, 24}) {
                    const int64_t hi = (int64_t{1} << (bits - 1)) - 1;
                    EXPECT_EQ(zu::round_shift_sat(v, shift, bits),
                              clamp(floor_div_pow2(v + (int64_t{1} << (shift - 1)), shift), -hi - 1, hi));
                }
            }
        }
        // For a sum that fits in 32 bits, Q15 rounding is the classic rule:
        // bits 31 and 30 of sum + 0x4000 agree -> shift, else saturate by sign.
        if (a <= INT32_MAX - 0x4000) {
            const int32_t s = a + 0x4000;
            const bool agree = ((s >> 31) & 1) == ((s >> 30) & 1);
            const int16_t classic = agree ? static_cast<int16_t>(s >> 15) : (s >= 0 ? 32767 : -32768);
            EXPECT_EQ(zu::q15_round_sat(a), classic) << a;
        }
    }
}

TEST(FixedPoint, HighProductsAndWrappingAdds)
{
    for (int32_t a : kEdges32) {
        for (int16_t c : kEdges16) {
            EXPECT_EQ(zu::mul_hi_32x16(a, c), floor_div_pow2(int64_t{a} * c, 16)) << a << " * " << c;
        }
        for (int32_t b : kEdges32) {
            EXPECT_EQ(zu::mul_hi_32x32(a, b), floor_div_pow2(int64_t{a} * b, 32)) << a << " * " << b;
            const int64_t sum = (int64_t{a} + b) & 0xFFFFFFFF;
            EXPECT_EQ(zu::add_wrap32(a, b), static_cast<int32_t>(sum >= 0x80000000 ? sum - 0x100000000 : sum));
            const int64_t prod = static_cast<int64_t>(static_cast<uint64_t>(int64_t{a} * b) & 0xFFFFFFFFu);
            EXPECT_EQ(zu::mul_wrap32(a, b), static_cast<int32_t>(prod >= 0x80000000 ? prod - 0x100000000 : prod));
        }
    }
}

}  // namespace
