#include "bl_coefs.h"

#include "bl_kernel_sets.h"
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

// A Q60 sum rounded to Q30, to nearest (ties up).
constexpr int64_t round_q60_to_q30(int64_t v)
{
    return (v + (kQ30 >> 1)) >> 30;
}

// A Q30 value times a Q31 gain, rounded to nearest back to Q30.
constexpr int32_t scale_q31(int64_t v, int64_t gain)
{
    return static_cast<int32_t>((v * gain + kQ30) >> 31);
}

// The 4-point Lagrange weights of the points n - 1, n, n + 1, n + 2 for an
// instant x (Q30 in [0, 1)) past point n, each within +-1.1 in Q30.  The
// quotients are taken of magnitudes below 2^32 in 32 bits (truncating toward
// zero as a signed division would): 32-bit ARM has no 64-bit divide.
struct Weights {
    int32_t m1, w0, p1, p2;
};

inline Weights weights_at(int64_t x)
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
inline int32_t weigh(const int32_t *g, const Weights &w)
{
    const int64_t sum = int64_t{w.m1} * g[0] + int64_t{w.w0} * g[1] + int64_t{w.p1} * g[2] + int64_t{w.p2} * g[3];
    return static_cast<int32_t>(round_q60_to_q30(sum));
}

// The grid point at or below |pos| (Q32 grid points; the prototype is even)
// and the instant past it, Q30.
inline int64_t point_of(uint64_t a) { return static_cast<int64_t>(a >> 32); }
inline int64_t instant_of(uint64_t a) { return static_cast<int64_t>((a & 0xffffffffu) >> 2); }
inline uint64_t magnitude(int64_t pos) { return static_cast<uint64_t>(pos < 0 ? -pos : pos); }

// The prototype at `pos` grid points, zero beyond the wing.
int32_t interpolate(const CoefPlan &plan, int64_t pos)
{
    const uint64_t a = magnitude(pos);
    const int64_t n = point_of(a);
    if (n > plan.grid_last) {
        return 0;
    }
    return weigh(plan.grid + n, weights_at(instant_of(a)));
}

// One side of a row whose taps lie a whole number of grid points apart, the
// points from n0 going up or down: they share one instant past their grid
// points, so the weights are taken once and the kernel combines four columns
// of the point table.  Taps past the wing are zero.
void make_side(const CoefPlan &plan, uint64_t a, bool down, int32_t *row, int32_t count)
{
    const Weights wt = weights_at(instant_of(a));
    const int32_t w[4] = {wt.m1, wt.w0, wt.p1, wt.p2};
    const auto points = static_cast<int64_t>(plan.step >> 32);
    const int64_t n0 = point_of(a);
    const int64_t beyond = n0 - plan.grid_last;  // > 0: points past the wing's last
    int32_t from = 0;                            // the taps [from, to) lie inside the wing
    int32_t to = count;
    int64_t m_low = n0 / points;  // the lowest column entry the taps read
    if (down) {
        const int64_t outside = beyond > 0 ? (beyond + points - 1) / points : 0;
        from = outside < count ? static_cast<int32_t>(outside) : count;
        m_low -= count - 1;
    } else {
        const int64_t inside = beyond > 0 ? 0 : -beyond / points + 1;
        to = inside < count ? static_cast<int32_t>(inside) : count;
    }
    for (int32_t j = 0; j < from; ++j) {
        row[j] = 0;
    }
    for (int32_t j = to; j < count; ++j) {
        row[j] = 0;
    }
    if (from == to) {
        return;
    }
    const int32_t *base = plan.cols + (n0 % points) * plan.col_len + m_low;
    const int32_t *const cols[4] = {base, base + plan.col_len, base + 2 * plan.col_len, base + 3 * plan.col_len};
    isa_pick(kKernelSets).combine(cols, w, to - from, plan.gain, row + from);
    if (down) {
        // Made going up the columns: the taps run down them.
        for (int32_t i = from, k = to - 1; i < k; ++i, --k) {
            const int32_t t = row[i];
            row[i] = row[k];
            row[k] = t;
        }
    }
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

int64_t point_table_size(const CoefPlan &plan)
{
    if ((plan.step & 0xffffffffu) != 0) {
        return 0;
    }
    const auto points = static_cast<int64_t>(plan.step >> 32);
    return (points + 3) * (plan.grid_last / points + 1);
}

void make_point_table(CoefPlan &plan, int32_t *table)
{
    const auto points = static_cast<int64_t>(plan.step >> 32);
    plan.col_len = static_cast<int32_t>(plan.grid_last / points + 1);
    for (int64_t k = 0; k < points + 3; ++k) {
        for (int64_t m = 0; m < plan.col_len; ++m) {
            const int64_t i = k + m * points;
            table[k * plan.col_len + m] = i <= plan.grid_last + 3 ? plan.grid[i] : 0;
        }
    }
    plan.cols = table;
}

void make_row(const CoefPlan &plan, uint32_t phi, int32_t *row)
{
    const int64_t step = static_cast<int64_t>(plan.step);
    int64_t pos = (plan.half - 1) * step + static_cast<int64_t>(mul_q32(phi, plan.step));
    if (plan.cols != nullptr) {
        // pos >= 0 down to the centre, then the mirror side: the same points
        // as tap by tap below.
        const int64_t ahead = pos / step + 1;
        const int32_t front = ahead < plan.taps ? static_cast<int32_t>(ahead) : plan.taps;
        make_side(plan, magnitude(pos), true, row, front);
        make_side(plan, magnitude(pos - front * step), false, row + front, plan.taps - front);
        return;
    }
    for (int32_t j = 0; j < plan.taps; ++j, pos -= step) {
        row[j] = scale_q31(interpolate(plan, pos), plan.gain);
    }
}

}  // namespace zu::bl
