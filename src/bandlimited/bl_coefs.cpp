#include "bl_coefs.h"

#include "bl_time.h"

namespace zu::bl {

namespace {

constexpr int64_t kQ30 = int64_t{1} << 30;

// floor(x * y / 2^32) for a Q32 fraction x and a Q32 step y, exact.
constexpr uint64_t mul_q32(uint32_t x, uint64_t y)
{
    return uint64_t{x} * (y >> 32) + ((uint64_t{x} * (y & 0xffffffffu)) >> 32);
}

// Q30 x Q30 products are floored back to Q30 (arithmetic shift).
constexpr int64_t mul_q30(int64_t a, int64_t b)
{
    return (a * b) >> 30;
}

// The prototype at `pos` grid points (Q32; the prototype is even), by 4-point
// Lagrange interpolation between its neighbours, Q30 rounded to nearest.
int32_t interpolate(const CoefPlan &plan, int64_t pos)
{
    const uint64_t a = static_cast<uint64_t>(pos < 0 ? -pos : pos);
    const int64_t n = static_cast<int64_t>(a >> 32);
    if (n > plan.grid_last) {
        return 0;
    }
    const int64_t x = static_cast<int64_t>((a & 0xffffffffu) >> 2);  // Q30 in [0, 1)
    const int64_t xm1 = x - kQ30;
    const int64_t xm2 = x - 2 * kQ30;
    const int64_t xp1 = x + kQ30;
    const int64_t x_xm1 = mul_q30(x, xm1);
    const int64_t xp1_x = mul_q30(xp1, x);
    // Weights of the points n - 1, n, n + 1, n + 2 (each within +-1.1 in Q30).
    const int64_t w_m1 = -mul_q30(x_xm1, xm2) / 6;
    const int64_t w_0 = mul_q30(mul_q30(xp1, xm1), xm2) / 2;
    const int64_t w_1 = -mul_q30(xp1_x, xm2) / 2;
    const int64_t w_2 = mul_q30(xp1_x, xm1) / 6;
    const int32_t *g = plan.grid + n;  // g[k] is the point n - 1 + k
    const int64_t sum = w_m1 * g[0] + w_0 * g[1] + w_1 * g[2] + w_2 * g[3];
    return static_cast<int32_t>((sum + (kQ30 >> 1)) >> 30);
}

}  // namespace

CoefPlan make_plan(const Prototype &proto, int64_t in_units, int64_t out_units)
{
    CoefPlan plan{};
    plan.grid = proto.grid;
    plan.grid_last = proto.wing * proto.phases;
    const uint64_t phases_q32 = static_cast<uint64_t>(proto.phases) << 32;
    if (in_units <= out_units) {
        plan.step = phases_q32;
        plan.gain = int64_t{1} << 31;
        plan.half = proto.wing;
        plan.shift = 30;
    } else {
        // Down by in / out: the filter stretched by in / out and scaled by
        // out / in; coefficients gain up to 4 bits back (the sum bound).
        int32_t extra = 0;
        while (extra < 4 && (out_units << (extra + 1)) <= in_units) {
            ++extra;
        }
        const auto in = static_cast<uint64_t>(in_units);
        const auto out = static_cast<uint64_t>(out_units);
        plan.step = mul_div_floor(out, phases_q32, in);
        plan.gain = static_cast<int64_t>(mul_div_floor(out, uint64_t{1} << (31 + extra), in));
        plan.half = static_cast<int32_t>((proto.wing * in_units + out_units - 1) / out_units);
        plan.shift = 30 + extra;
    }
    plan.taps = 2 * plan.half;
    return plan;
}

void make_row(const CoefPlan &plan, uint32_t phi, int32_t *row)
{
    const int64_t step = static_cast<int64_t>(plan.step);
    int64_t pos = (plan.half - 1) * step + static_cast<int64_t>(mul_q32(phi, plan.step));
    for (int32_t j = 0; j < plan.taps; ++j, pos -= step) {
        const int64_t v = interpolate(plan, pos);
        row[j] = static_cast<int32_t>((v * plan.gain + (int64_t{1} << 30)) >> 31);
    }
}

}  // namespace zu::bl
