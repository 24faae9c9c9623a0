// The 4-point Lagrange interpolation of the band-limited engine's prototype
// grid in integers, one definition for the row maker and its kernels
// (internal, so that no instruction set's copy is ever another's).
#ifndef ZU_BL_LAGRANGE_H
#define ZU_BL_LAGRANGE_H

#include <cstdint>

namespace zu::bl {
namespace {

constexpr int64_t kQ30 = int64_t{1} << 30;
inline constexpr int64_t kUnitGain = int64_t{1} << 31;

// Q30 x Q30 products are floored back to Q30 (arithmetic shift).
constexpr int64_t mul_q30(int64_t a, int64_t b) { return (a * b) >> 30; }

// A Q60 sum rounded to Q30, to nearest (ties up).
constexpr int64_t round_q60_to_q30(int64_t v) { return (v + (kQ30 >> 1)) >> 30; }

// A Q30 value times a Q31 gain, rounded to nearest back to Q30.
constexpr int32_t scale_q31(int64_t v, int64_t gain) { return static_cast<int32_t>((v * gain + kQ30) >> 31); }

// The 4-point Lagrange weights of the points n - 1, n, n + 1, n + 2 for an
// instant x (Q30 in [0, 1)) past point n, each within +-1.1 in Q30.  The
// quotients are taken of magnitudes below 2^32 in 32 bits (truncating toward
// zero as a signed division would): 32-bit ARM has no 64-bit divide.
struct Weights {
    int32_t m1, w0, p1, p2;
};

constexpr Weights weights_at(int64_t x)
{
    const int64_t xm1 = x - kQ30;
    const int64_t xm2 = x - 2 * kQ30;
    const int64_t xp1 = x + kQ30;
    const int64_t x_xm1 = mul_q30(x, xm1);                                  // <= 0
    const int64_t xp1_x = mul_q30(xp1, x);                                  // >= 0
    const auto a = static_cast<uint32_t>(mul_q30(x_xm1, xm2));              // >= 0
    const auto b = static_cast<uint32_t>(mul_q30(mul_q30(xp1, xm1), xm2));  // >= 0
    const auto c = static_cast<uint32_t>(-mul_q30(xp1_x, xm2));             // >= 0
    const auto d = static_cast<uint32_t>(-mul_q30(xp1_x, xm1));             // >= 0
    return {-static_cast<int32_t>(a / 6u), static_cast<int32_t>(b / 2u), static_cast<int32_t>(c / 2u),
            -static_cast<int32_t>(d / 6u)};
}

// The interpolated point, Q30 rounded to nearest; g[k] is the point n - 1 + k.
constexpr int32_t weigh(const int32_t *g, const Weights &w)
{
    const int64_t sum = int64_t{w.m1} * g[0] + int64_t{w.w0} * g[1] + int64_t{w.p1} * g[2] + int64_t{w.p2} * g[3];
    return static_cast<int32_t>(round_q60_to_q30(sum));
}

// The grid point at or below a (Q32 grid points) and the instant past it, Q30.
constexpr int64_t point_of(uint64_t a) { return static_cast<int64_t>(a >> 32); }
constexpr int64_t instant_of(uint64_t a) { return static_cast<int64_t>((a & 0xffffffffu) >> 2); }

// The prototype at a grid points (Q32), zero past the last grid point of the
// wing, times a Q31 gain: one tap of a row.
constexpr int32_t interpolate_tap(const int32_t *grid, int32_t grid_last, uint64_t a, int64_t gain)
{
    const int64_t n = point_of(a);
    if (n > grid_last) {
        return 0;
    }
    return scale_q31(weigh(grid + n, weights_at(instant_of(a))), gain);
}

}  // namespace
}  // namespace zu::bl

#endif  // ZU_BL_LAGRANGE_H
