// Long random streams through the linear engine: a model that places every
// output frame on the whole stream's position scale, and block-size
// invariance across speed-adjustment switches.  Every call goes through the
// harness, which checks the promised output bound with a canary tail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "linear_harness.h"
#include "random_stream.h"
#include "zu_limits.h"
#include "zu_linear_src.h"

namespace {

using zt::Linear;
using zt::make_linear;

struct Pair {
    int32_t in, out;
};

// Standard pairs both ways, equal rates, pairs outside the rate table and the
// ends of the accepted range.
const Pair kPairs[] = {
    {44100, 48000},
    {48000, 44100},
    {8000, 48000},
    {48000, 8000},
    {11025, 192000},
    {192000, 176400},
    {176400, 44100},
    {48000, 48000},
    {7, 100},
    {999983, 1000003},
    {ZU_LINEAR_MAX_RATE, 1952256},
};

template <typename Sample>
std::vector<Sample> random_samples(size_t n, uint32_t seed);
template <>
std::vector<int16_t> random_samples(size_t n, uint32_t seed)
{
    return zt::random_s16(n, seed);
}
template <>
std::vector<int32_t> random_samples(size_t n, uint32_t seed)
{
    return zt::random_s32(n, seed);
}

// Output frame j of a stream of input frames x lies at j * step on a scale on
// which input interval k (from frame k - 1 to frame k, frame -1 the silent
// initial one) spans [k * out, (k + 1) * out), shifted by `start` intervals.
// Each sample is floor(cur * wc / 2^32) + floor(prev * wp / 2^32) with Q30
// weights, then scaled and clamped to the sample form.
template <typename Sample>
std::vector<Sample> model(const std::vector<Sample> &x, size_t ch, int64_t step, int64_t out, int64_t inv,
                          int64_t start)
{
    const int64_t frames = static_cast<int64_t>(x.size() / ch);
    std::vector<Sample> y;
    for (int64_t j = 0;; ++j) {
        const int64_t g = j * step;
        const int64_t k = start + g / out;
        const int64_t p = g % out;
        if (k >= frames) {
            break;
        }
        for (size_t c = 0; c < ch; ++c) {
            const int64_t cur = x[static_cast<size_t>(k) * ch + c];
            const int64_t prev = k == 0 ? 0 : x[static_cast<size_t>(k - 1) * ch + c];
            const int64_t acc = ((cur * (p * inv)) >> 32) + ((prev * ((out - p) * inv)) >> 32);
            if constexpr (sizeof(Sample) == 2) {
                y.push_back(static_cast<Sample>(std::clamp<int64_t>(4 * acc, -32768, 32767)));
            } else {
                y.push_back(static_cast<Sample>(std::clamp<int64_t>(acc >> 14, -32768, 32767) * 65536));
            }
        }
    }
    return y;
}

template <typename Sample>
void check_model(const Pair &pr, int32_t adjust, size_t ch, uint32_t seed)
{
    SCOPED_TRACE(testing::Message() << pr.in << " -> " << pr.out << " adj " << adjust << ", " << ch << " ch, "
                                    << 8 * sizeof(Sample) << "-bit");
    const int32_t frames = 3000;
    Linear st = make_linear(pr.in, pr.out, sizeof(Sample) == 2 ? 16 : 24, static_cast<int32_t>(ch));
    ASSERT_NE(st, nullptr);
    RES_LinearSRC_SetSpeedAdjust(st.get(), adjust);
    const int64_t step = st->s32Step;
    if (step == pr.out) {
        return;  // pass-through, covered by the examples
    }
    const auto x = random_samples<Sample>(static_cast<size_t>(frames) * ch, seed);
    // A non-zero adjustment from the start re-seeds on frame 0.
    const auto want = model(x, ch, step, pr.out, st->s32IvtSf, adjust != 0 ? 1 : 0);
    std::vector<Sample> got;
    size_t done = 0;
    for (int32_t n : zt::random_blocks(frames, 0, 500, seed + 1)) {
        const std::vector<Sample> block(x.begin() + static_cast<ptrdiff_t>(done * ch),
                                        x.begin() + static_cast<ptrdiff_t>((done + static_cast<size_t>(n)) * ch));
        const auto y = zt::process(st.get(), block);
        got.insert(got.end(), y.begin(), y.end());
        done += static_cast<size_t>(n);
    }
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}

TEST(LinearStream, MatchesPositionModel)
{
    uint32_t seed = 100;
    for (const Pair &pr : kPairs) {
        for (int32_t adjust : {0, 37, -100}) {
            for (size_t ch : {1u, 2u, 3u, 10u}) {
                check_model<int16_t>(pr, adjust, ch, ++seed);
                check_model<int32_t>(pr, adjust, ch, ++seed);
            }
        }
    }
}

// A speed-adjustment change at a frame of the stream.
struct Switch {
    size_t at;
    int32_t adjust;
};

// Runs a stream with the adjustment changed at the given frames, each segment
// cut into blocks by `cut` (one block per segment when cut is empty).
template <typename Sample>
std::vector<Sample> run_stream(const Pair &pr, int32_t bit_width, size_t ch, const std::vector<Sample> &x,
                               const std::vector<Switch> &switches, uint32_t block_seed, int32_t max_block)
{
    Linear st = make_linear(pr.in, pr.out, bit_width, static_cast<int32_t>(ch));
    EXPECT_NE(st, nullptr);
    if (st == nullptr) {
        return {};
    }
    const size_t frames = x.size() / ch;
    std::vector<Sample> y;
    size_t done = 0;
    for (size_t s = 0; s <= switches.size(); ++s) {
        const size_t end = s < switches.size() ? switches[s].at : frames;
        std::vector<int32_t> blocks{static_cast<int32_t>(end - done)};
        if (max_block > 0) {
            blocks = zt::random_blocks(end - done, 0, max_block, block_seed + static_cast<uint32_t>(s));
        }
        for (int32_t n : blocks) {
            const std::vector<Sample> block(x.begin() + static_cast<ptrdiff_t>(done * ch),
                                            x.begin() +
                                                static_cast<ptrdiff_t>((done + static_cast<size_t>(n)) * ch));
            const auto out = zt::process(st.get(), block);
            y.insert(y.end(), out.begin(), out.end());
            done += static_cast<size_t>(n);
        }
        if (s < switches.size()) {
            RES_LinearSRC_SetSpeedAdjust(st.get(), switches[s].adjust);
        }
    }
    return y;
}

template <typename Sample>
void check_invariance(const Pair &pr, size_t ch, const std::vector<Switch> &switches, uint32_t seed)
{
    const int32_t bit_width = sizeof(Sample) == 2 ? 16 : 20;
    SCOPED_TRACE(testing::Message() << pr.in << " -> " << pr.out << ", " << ch << " ch, width " << bit_width
                                    << ", " << switches.size() << " switches, seed " << seed);
    const size_t frames = 5000;
    const auto x = random_samples<Sample>(frames * ch, seed);
    const auto whole = run_stream(pr, bit_width, ch, x, switches, 0, 0);
    EXPECT_FALSE(whole.empty());
    for (int32_t max_block : {1, 7, 300, 4000}) {
        const auto cut = run_stream(pr, bit_width, ch, x, switches, seed * 31u + static_cast<uint32_t>(max_block),
                                    max_block);
        ASSERT_EQ(cut.size(), whole.size()) << "blocks up to " << max_block;
        EXPECT_TRUE(cut == whole) << "blocks up to " << max_block;
    }
}

// Switch schedules: none; zero to non-zero and back (re-seed and, on equal
// rates, both hand-overs); between non-zero values (new step, no re-seed);
// the extremes in a row.
const std::vector<Switch> kSchedules[] = {
    {},
    {{1200, 30}, {2500, 0}, {3900, -20}},
    {{0, 50}, {1000, -50}, {1800, 100}, {3000, 0}},
    {{1, -100}, {2, 100}, {2222, 0}, {2223, 1}, {4999, 0}},
};

TEST(LinearStream, BlockSizesDoNotChangeTheOutput)
{
    uint32_t seed = 1;
    for (const Pair &pr : kPairs) {
        for (const auto &schedule : kSchedules) {
            for (size_t ch : {1u, 2u, 3u, 10u}) {
                check_invariance<int16_t>(pr, ch, schedule, ++seed);
                check_invariance<int32_t>(pr, ch, schedule, ++seed);
            }
        }
    }
}

// No block limit: one call of 200000 frames equals the same stream in blocks.
TEST(LinearStream, LongSingleCall)
{
    const Pair pr{44100, 48000};
    const auto x = zt::random_s16(200000 * 2, 77);
    const auto whole = run_stream<int16_t>(pr, 16, 2, x, {}, 0, 0);
    EXPECT_EQ(whole.size(), 2u * 217688u);
    EXPECT_TRUE(whole == run_stream<int16_t>(pr, 16, 2, x, {}, 78, 4096));
}

// The ends of the accepted rates: about two million output frames for one
// input interval, and one output frame for two million input frames at the
// largest step.  Neither the weights nor the position may overflow.
TEST(LinearStream, ExtremeRatiosStayInRange)
{
    {
        Linear st = make_linear(1, ZU_LINEAR_MAX_RATE, 16, 1);
        ASSERT_NE(st, nullptr);
        const std::vector<int16_t> x{-32768, 32767};
        const auto got = zt::process(st.get(), x);
        EXPECT_EQ(got, model(x, 1, 1, ZU_LINEAR_MAX_RATE, st->s32IvtSf, 0));
        EXPECT_EQ(got.size(), 2u * ZU_LINEAR_MAX_RATE);
    }
    {
        Linear st = make_linear(ZU_LINEAR_MAX_RATE, 1, 32, 1);
        ASSERT_NE(st, nullptr);
        RES_LinearSRC_SetSpeedAdjust(st.get(), 100);
        ASSERT_EQ(st->s32Step, 2147482);
        const auto x = zt::random_s32(4400000, 9);
        const auto got = zt::process(st.get(), x);
        EXPECT_EQ(got, model(x, 1, 2147482, 1, st->s32IvtSf, 1));
        EXPECT_EQ(got.size(), 3u);
    }
}

}  // namespace
