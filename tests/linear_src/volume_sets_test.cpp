// Every fast set of volume kernels the machine offers against the scalar
// reference, bit for bit: full-scale random samples with runs of the
// extremes, every gain that saturates or rounds at an edge, lengths around
// every vector width, and a guard after each buffer that must stay intact.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kernel_sets.h"
#include "random_stream.h"
#include "volume_kernels.h"

namespace {

constexpr int16_t kGains[] = {-32768, -32767, -16384, -1, 0, 1, 2, 16384, 32766, 32767, 12345, -23456};
constexpr size_t kLengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 1000, 4099};
constexpr size_t kGuard = 16;

template <typename Sample>
void compare(const zu::VolumeKernels &fast, void (*zu::VolumeKernels::*fn)(Sample *, size_t, int16_t))
{
    uint32_t seed = 7;
    for (size_t n : kLengths) {
        for (int16_t gain : kGains) {
            SCOPED_TRACE(::testing::Message() << n << " samples, gain " << gain);
            std::vector<Sample> ref = zt::random_with_extreme_runs<Sample>(n + kGuard, ++seed, 9);
            std::vector<Sample> got = ref;
            (zu::kVolumeScalar.*fn)(ref.data(), n, gain);
            (fast.*fn)(got.data(), n, gain);
            ASSERT_EQ(got, ref);  // the guard after n is compared too: untouched in ref
        }
    }
}

TEST(VolumeSets, EveryOfferedSetMatchesTheReference)
{
    EXPECT_EQ(zu::kVolumeSets[0], &zu::kVolumeScalar);
    const auto sets = zt::fast_sets(zu::kVolumeSets);
    for (const zt::KernelSet &set : sets) {
        SCOPED_TRACE(set.name);
        const zu::VolumeKernels &k = *zu::kVolumeSets[static_cast<int>(set.isa)];
        compare<int16_t>(k, &zu::VolumeKernels::s16);
        compare<int32_t>(k, &zu::VolumeKernels::s32);
    }
    if (sets.empty()) {
        GTEST_SKIP() << "this machine offers none of the target's fast sets";
    }
}

}  // namespace
