// Every fast set of linear interpolation kernels the machine offers against
// the reference set, bit for bit: two records alike, one driven by each set
// over the same full-scale blocks (runs of both extremes included), must
// give the same frames, the same carried state (position, stored frame) and
// write nothing past the frames they report, for every channel count, both
// sample widths, rate pairs up, down (several intervals per output too) and
// near 1:1, speed adjustments either way, and block splits fixed and random
// (a group of outputs that ends a call one or more intervals past its end).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel_sets.h"
#include "linear_interp.h"
#include "random_stream.h"

namespace {

struct Pair {
    int32_t in, out;
} const kPairs[] = {{48000, 44100}, {44100, 48000}, {8000, 44100},     {48000, 8000},
                    {47999, 48000}, {12345, 54321}, {1952257, 1952256}};

const int32_t kFixedBlocks[] = {1, 2, 7, 64, 333, 1024, 5, 2048, 3};
const int32_t kAdjusts[] = {0, 37, -100};

template <typename Sample>
void compare(const zu::LinearKernels &fast, const Pair &p, int32_t ch, int32_t adjust)
{
    constexpr int32_t bits = sizeof(Sample) == 2 ? 16 : 32;
    RES_LinearSRC_State *ref = nullptr;
    RES_LinearSRC_State *got = nullptr;
    RES_LinearSRC_Create(&ref, p.in, p.out, bits, ch);
    RES_LinearSRC_Create(&got, p.in, p.out, bits, ch);
    ASSERT_NE(ref, nullptr);
    ASSERT_NE(got, nullptr);
    // The kernels take the adjusted step from the record (the hand-over at a
    // switch is the engine's, tested with it).
    RES_LinearSRC_SetSpeedAdjust(ref, adjust);
    RES_LinearSRC_SetSpeedAdjust(got, adjust);
    const int slot = ch - 1;
    uint32_t seed = static_cast<uint32_t>(p.in + 7 * ch + bits + adjust);
    std::vector<int32_t> blocks(std::begin(kFixedBlocks), std::end(kFixedBlocks));
    for (int32_t n : zt::random_blocks(6000, 1, 500, seed)) {
        blocks.push_back(n);
    }
    constexpr Sample kGuard = static_cast<Sample>(0x5A5A5A5A);
    for (int32_t n : blocks) {
        SCOPED_TRACE(::testing::Message() << n << " frames");
        const std::vector<Sample> in = zt::random_with_extreme_runs<Sample>(static_cast<size_t>(n) * ch, ++seed,
                                                                            37);
        const size_t room = static_cast<size_t>(RES_LinearSRC_GetMaxOutputNum(ref, static_cast<uint32_t>(n))) * ch;
        std::vector<Sample> out_ref(room + 16, kGuard), out_got(room + 16, kGuard);
        size_t n_ref, n_got;
        if constexpr (sizeof(Sample) == 2) {
            n_ref = zu::kLinearScalar.s16[slot](*ref, in.data(), 0, n, out_ref.data());
            n_got = fast.s16[slot](*got, in.data(), 0, n, out_got.data());
        } else {
            n_ref = zu::kLinearScalar.s32[slot](*ref, in.data(), 0, n, out_ref.data());
            n_got = fast.s32[slot](*got, in.data(), 0, n, out_got.data());
        }
        ASSERT_EQ(n_got, n_ref);
        ASSERT_LE(n_ref * ch, room);
        ASSERT_EQ(out_got, out_ref);  // the guard past the frames included
        for (size_t i = n_ref * ch; i < out_got.size(); ++i) {
            ASSERT_EQ(out_got[i], kGuard);
        }
        ASSERT_EQ(got->s32Pos, ref->s32Pos);
        ASSERT_EQ(std::memcmp(got->as32LastFrame, ref->as32LastFrame, sizeof(ref->as32LastFrame)), 0);
    }
    RES_LinearSRC_Destroy(ref);
    RES_LinearSRC_Destroy(got);
}

TEST(LinearSets, EveryOfferedSetMatchesTheReference)
{
    EXPECT_EQ(zu::kLinearSets[0], &zu::kLinearScalar);
    const auto sets = zt::fast_sets(zu::kLinearSets);
    for (const zt::KernelSet &set : sets) {
        SCOPED_TRACE(set.name);
        const zu::LinearKernels &k = *zu::kLinearSets[static_cast<int>(set.isa)];
        for (const Pair &p : kPairs) {
            for (int32_t adjust : kAdjusts) {
                for (int32_t ch = 1; ch <= zu::kLinearMaxChannels; ++ch) {
                    SCOPED_TRACE(::testing::Message()
                                 << p.in << " -> " << p.out << ", adjust " << adjust << ", " << ch << " channels");
                    compare<int16_t>(k, p, ch, adjust);
                    compare<int32_t>(k, p, ch, adjust);
                }
            }
        }
    }
    if (sets.empty()) {
        GTEST_SKIP() << "this machine offers none of the target's fast sets";
    }
}

}  // namespace
