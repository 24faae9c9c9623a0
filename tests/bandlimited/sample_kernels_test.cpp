// Every set of the sample conversions the machine offers gives the scalar
// reference's bits: the floats that decide the rounding (ties either side,
// the range's ends, infinities, NaNs, subnormals), random bit patterns, and
// every length a tail can leave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kernel_sets.h"
#include "random_stream.h"
#include "sample_formats.h"
#include "sample_kernels.h"

namespace {

using zu::stream::kSampleKernels;
using zu::stream::SampleKernels;

// Copies the four bytes rather than casting a pointer, which keeps clear of the aliasing rules and
// gives bit patterns that no float literal can spell.
float from_bits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// The deciding floats first, then random bit patterns and random values in
// and just beyond [-1, 1).
std::vector<float> test_floats()
{
    // The hex patterns are, in order, a signalling NaN, a negative quiet NaN with a payload, the
    // smallest positive subnormal and the largest-magnitude negative subnormal.
    std::vector<float> v = {0.0f,
                            -0.0f,
                            INFINITY,
                            -INFINITY,
                            NAN,
                            -NAN,
                            from_bits(0x7f800001u),
                            from_bits(0xffc00001u),
                            from_bits(1u),
                            from_bits(0x807fffffu),
                            1e-30f,
                            -1e-30f,
                            1.0f,
                            -1.0f,
                            0.99999994f,
                            -0.99999994f,
                            2.0f,
                            -2.0f,
                            3e38f,
                            -3e38f};
    // Steps around zero in units of 2^-23. With k = 2 and off = 0.5 the value is 2.5 steps, a tie
    // that goes to 2; with k = 3 it is 3.5, which goes to 4.
    for (int k = -6; k <= 6; ++k) {
        for (const double off : {-0.5, 0.5, 0.25, -0.25, 0.75}) {
            v.push_back(static_cast<float>((k + off) / 8388608.0));
        }
    }
    // Both ends of the 24-bit range: 8388607.5 is a tie whose even neighbour is 8388608, so it
    // must saturate to 8388607. Some offsets do not survive the cast to float: 8388607.25 becomes
    // 8388607.
    for (const double edge : {8388607.0, -8388608.0}) {
        for (const double off : {-1.0, -0.5, -0.25, 0.0, 0.25, 0.5, 1.0}) {
            v.push_back(static_cast<float>((edge + off) / 8388608.0));
        }
    }
    // The fixed seed makes the index in a failure message point at the same float on the next run.
    std::mt19937 g(17);
    for (int i = 0; i < 20000; ++i) {
        v.push_back(from_bits(g()));
        // The factor 1.01 pushes about one value in a hundred past full scale, so saturation is
        // met among ordinary values too.
        v.push_back(static_cast<float>(static_cast<int32_t>(g())) / 2147483648.0f * 1.01f);
    }
    return v;
}

TEST(SampleKernels, FastSetsMatchTheReference)
{
    const auto sets = zt::fast_sets(kSampleKernels);
    if (sets.empty()) {
        GTEST_SKIP() << (zt::builds_fast_set(kSampleKernels) ? "no fast set offered on this machine"
                                                             : "no fast set on this target");
    }
    const SampleKernels &ref = *kSampleKernels[0];
    const auto floats = test_floats();
    const auto s16 = zt::random_s16(4099, 3);
    const auto words = zt::random_s32(4099, 4);
    const size_t n = floats.size();
    // One element more than the longest run, so that got[len] exists as a guard slot even when len
    // is n.
    std::vector<int32_t> want(n + 1), got(n + 1);
    for (const zt::KernelSet &set : sets) {
        SCOPED_TRACE(set.name);
        const SampleKernels &k = *kSampleKernels[static_cast<int>(set.isa)];
        // Whole buffers, and every length a tail can leave at an odd start.
        for (const size_t len : {n, size_t{0}, size_t{1}, size_t{3}, size_t{7}, size_t{8}, size_t{9}, size_t{15},
                                 size_t{17}, size_t{33}}) {
            // The short runs begin five floats in, 20 bytes from the start, so a kernel cannot
            // rely on 16-byte alignment. The full run has to start at 0 or it would read past the
            // end.
            const size_t from = len == n ? 0 : 5;
            ref.f32_to_words(floats.data() + from, want.data(), len);
            // The fill clears what the previous length or set left behind, which could otherwise
            // pass for a correct result, and also marks the guard slot.
            std::fill(got.begin(), got.end(), 0x5a5a5a5a);
            k.f32_to_words(floats.data() + from, got.data(), len);
            for (size_t i = 0; i < len; ++i) {
                ASSERT_EQ(got[i], want[i])
                    << "f32_to_words of " << floats[from + i] << " (" << i << " of " << len << ")";
            }
            ASSERT_EQ(got[len], 0x5a5a5a5a) << "wrote past the end";
            if (len <= words.size()) {
                // words_to_f32 works in place, so each kernel gets its own copy. The float results
                // stay in int32_t storage, and the comparison is therefore of bits: 0.0 and -0.0
                // would differ.
                std::vector<int32_t> a(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(len));
                std::vector<int32_t> b(a);
                ref.words_to_f32(a.data(), len);
                k.words_to_f32(b.data(), len);
                ASSERT_EQ(a, b) << "words_to_f32 of " << len;
            }
            if (len <= s16.size()) {
                // The two conversions share the buffers: s16_to_s24 fills [0, len) and
                // words_to_s24 fills [len, 2 * len), so one loop checks both and i < len tells
                // which one failed.
                ref.s16_to_s24(s16.data(), want.data(), len);
                k.s16_to_s24(s16.data(), got.data(), len);
                ref.words_to_s24(words.data(), want.data() + len, len);
                k.words_to_s24(words.data(), got.data() + len, len);
                for (size_t i = 0; i < 2 * len; ++i) {
                    ASSERT_EQ(got[i], want[i]) << (i < len ? "s16_to_s24 " : "words_to_s24 ") << i;
                }
            }
        }
    }
}

// The reference itself, on the values the documentation names.
TEST(SampleKernels, ReferenceRoundsAsDocumented)
{
    struct Case {
        float in;
        int32_t want;
    };
    const Case cases[] = {
        {NAN, 0},
        {INFINITY, 8388607},
        {-INFINITY, -8388608},
        {1.0f, 8388607},
        {-1.0f, -8388608},
        {static_cast<float>(2.5 / 8388608.0), 2},
        {static_cast<float>(3.5 / 8388608.0), 4},
        {static_cast<float>(-2.5 / 8388608.0), -2},
        {static_cast<float>(-3.5 / 8388608.0), -4},
        {static_cast<float>(2.75 / 8388608.0), 3},
        {static_cast<float>(-2.25 / 8388608.0), -2},
        {1e-40f, 0},
    };
    for (const Case &c : cases) {
        int32_t got = 0;
        kSampleKernels[0]->f32_to_words(&c.in, &got, 1);
        // The table holds plain 24-bit values and s24_to_word puts them in the form the kernel
        // writes, so the cases do not depend on the word's layout.
        EXPECT_EQ(got, zu::stream::s24_to_word(c.want)) << c.in;
    }
}

}  // namespace
