// The row maker against the prototype interpolated tap by tap as first
// written (64-bit quotients, one instant per tap): its shortcuts (32-bit
// quotients; on whole grid steps the point table, weights shared by a side,
// the unit gain skipped, and every kernel set's combine) keep every bit.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bl_coefs.h"
#include "bl_kernel_sets.h"
#include "kernel_sets.h"

namespace {

// Interpolates the prototype at one signed position, in grid steps with 32 fraction bits, by a
// cubic through four neighbouring grid points. The sign is folded away first, and a position past
// grid_last gives 0 before the grid is read.
int32_t reference_point(const zu::bl::CoefPlan &plan, int64_t pos)
{
    constexpr int64_t kQ30 = int64_t{1} << 30;
    const auto mul = [](int64_t a, int64_t b) { return (a * b) >> 30; };
    const uint64_t a = static_cast<uint64_t>(pos < 0 ? -pos : pos);
    const auto n = static_cast<int64_t>(a >> 32);
    if (n > plan.grid_last) {
        return 0;
    }
    const auto x = static_cast<int64_t>((a & 0xffffffffu) >> 2);
    const int64_t xm1 = x - kQ30;
    const int64_t xm2 = x - 2 * kQ30;
    const int64_t xp1 = x + kQ30;
    // Weights of the points at -1, 0, 1 and 2. At x = 0.5 they are -0.0625, 0.5625, 0.5625 and
    // -0.0625, which sum to 1. mul floors, so regrouping the factors can change the last bit.
    const int64_t w_m1 = -mul(mul(x, xm1), xm2) / 6;
    const int64_t w_0 = mul(mul(xp1, xm1), xm2) / 2;
    const int64_t w_1 = -mul(mul(xp1, x), xm2) / 2;
    const int64_t w_2 = mul(mul(xp1, x), xm1) / 6;
    // At x = 0 only g[1] has weight, so whole position n reads grid[n + 1].
    const int32_t *g = plan.grid + n;
    const int64_t sum = w_m1 * g[0] + w_0 * g[1] + w_1 * g[2] + w_2 * g[3];
    return static_cast<int32_t>((sum + (kQ30 >> 1)) >> 30);
}

std::vector<int32_t> reference_row(const zu::bl::CoefPlan &plan, uint32_t phi)
{
    const auto step = static_cast<int64_t>(plan.step);
    // Takes phi / 2^32 of a step in two parts, as the full product can pass 64 bits. A step of 1.5
    // grid points with phi 0x80000000 gives 0x80000000 + 0x40000000, or 0.75.
    const auto frac = static_cast<int64_t>(uint64_t{phi} * (plan.step >> 32) +
                                           ((uint64_t{phi} * (plan.step & 0xffffffffu)) >> 32));
    // Taps run from the far positive side downwards: tap half - 1 lies at frac, and those after it
    // at negative positions.
    int64_t pos = (plan.half - 1) * step + frac;
    std::vector<int32_t> row(static_cast<size_t>(plan.taps));
    for (auto &c : row) {
        // The gain is scaled by 2^31 and halves round up: at a gain of 2^30, a point of 5 gives 3
        // and -5 gives -2.
        c = static_cast<int32_t>((int64_t{reference_point(plan, pos)} * plan.gain + (int64_t{1} << 30)) >> 31);
        pos -= step;
    }
    return row;
}

TEST(BandlimitedCoefs, RowsMatchTapByTapInterpolation)
{
    // Up (whole grid steps), down by whole steps (2:1, 6:1 at 64 phases and
    // more), down by fractional steps, and the extremes.
    const int64_t ratios[][2] = {{44100, 48000}, {5512, 5999}, {1, 1},         {1000, 768000}, {2, 1},
                                 {6, 1},         {147, 160},   {44100, 30011}, {768000, 1000}};
    std::vector<zt::KernelSet> sets = zt::fast_sets(zu::bl::kKernelSets);
    sets.insert(sets.begin(), {zu::Isa::scalar, "scalar"});
    std::mt19937 g(3);
    for (int32_t p = 0; p < 4; ++p) {
        for (const auto &r : ratios) {
            for (const bool table : {false, true}) {
                for (const zt::KernelSet &set : sets) {
                    ASSERT_TRUE(zu::isa_force(set.isa));
                    zu::bl::CoefPlan plan = zu::bl::make_plan(zu::bl::kPrototypes[p], r[0], r[1]);
                    std::vector<int32_t> points(static_cast<size_t>(zu::bl::point_table_size(plan)));
                    // A plan whose table size is 0 runs without one in both passes, so the failure
                    // message looks at plan.cols and not at this flag.
                    if (table && !points.empty()) {
                        zu::bl::make_point_table(plan, points.data());
                    }
                    std::vector<uint32_t> phis = {0, 1, 3, 4, 0x80000000u, 0xfffffffcu, 0xffffffffu};
                    // The generator runs on across cases and sets, so the phases a case gets
                    // depend on how many sets the machine offers.
                    for (int i = 0; i < 40; ++i) {
                        phis.push_back(static_cast<uint32_t>(g()));
                    }
                    std::vector<int32_t> row(static_cast<size_t>(plan.taps));
                    for (const uint32_t phi : phis) {
                        zu::bl::make_row(plan, phi, row.data());
                        ASSERT_EQ(row, reference_row(plan, phi))
                            << zu::bl::kPrototypes[p].name << " " << r[0] << ":" << r[1] << " phi " << phi << " "
                            << set.name << (plan.cols != nullptr ? " table" : "");
                    }
                }
            }
        }
    }
    zu::isa_force_best();
}

}  // namespace
