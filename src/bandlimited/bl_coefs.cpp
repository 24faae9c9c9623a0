#include "bl_coefs.h"

#include "bl_kernel_sets.h"
#include "bl_lagrange.h"
#include "bl_time.h"

namespace zu::bl {

namespace {

// floor(x * y / 2^32) for a Q32 fraction x and a Q32 step y, exact.
constexpr uint64_t mul_q32(uint32_t x, uint64_t y)
{
    return uint64_t{x} * (y >> 32) + ((uint64_t{x} * (y & 0xffffffffu)) >> 32);
}

// |pos| for a position on the even prototype.
inline uint64_t magnitude(int64_t pos) { return static_cast<uint64_t>(pos < 0 ? -pos : pos); }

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
    const int64_t pos = (plan.half - 1) * step + static_cast<int64_t>(mul_q32(phi, plan.step));
    // The taps from pos >= 0 down to the centre, then the mirror side: on
    // each the kernels walk |pos| one way (front <= half, as pos < half * step).
    const int32_t front = static_cast<int32_t>(pos / step + 1);
    const uint64_t back = magnitude(pos - front * step);
    if (plan.cols != nullptr) {
        make_side(plan, magnitude(pos), true, row, front);
        make_side(plan, back, false, row + front, plan.taps - front);
        return;
    }
    const SideFn side = isa_pick(kKernelSets).side;
    side(plan.grid, plan.grid_last, magnitude(pos), -step, front, plan.gain, row);
    side(plan.grid, plan.grid_last, back, step, plan.taps - front, plan.gain, row + front);
}

}  // namespace zu::bl
