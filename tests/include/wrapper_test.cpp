// zuresample.hpp: the converters give the C calls' output bit for bit, size
// their output from the engine's bound, refuse without exceptions and own
// their handle exactly once.
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "host_alloc.h"
#include "random_stream.h"
#include "zu_limits.h"
#include "zuresample.hpp"

namespace {

static_assert(!std::is_copy_constructible_v<zu::Resampler> && !std::is_copy_assignable_v<zu::Resampler>);
static_assert(std::is_nothrow_move_constructible_v<zu::Resampler> &&
              std::is_nothrow_move_assignable_v<zu::Resampler>);
static_assert(!std::is_copy_constructible_v<zu::LinearResampler<int16_t>>);
static_assert(std::is_nothrow_move_constructible_v<zu::LinearResampler<int32_t>>);
static_assert(noexcept(std::declval<zu::Resampler &>().process({}, {})));

struct Pair {
    int32_t in, out, channels;
    bool even;  // the engine refuses odd counts
};

// One pair per engine and kernel kind, mono and stereo.
constexpr Pair kPairs[] = {
    {48000, 48000, 2, false},  // integer-ratio pass-through
    {8000, 48000, 1, false},   // integer-ratio up by 6
    {8000, 16000, 2, false},   // integer-ratio up by 2
    {48000, 8000, 1, false},   // integer-ratio down by 6
    {48000, 8000, 2, false},   // integer-ratio down by 6
    {32000, 8000, 2, false},   // integer-ratio down by 4
    {32000, 16000, 2, false},  // integer-ratio down by 2
    {44100, 48000, 2, true},   // polyphase
    {8000, 12000, 1, true},    // polyphase
    {48000, 44100, 2, false},  // linear wrapper
    {48000, 44100, 1, false},  // linear wrapper
};

// Blocks the engine takes: single frames and other odd counts first where it
// takes them, then random counts up to the block limit (even ones only for
// the polyphase engine), and one long block where the engine has no limit.
std::vector<size_t> blocks_for(const zu::Resampler &rs, uint32_t seed)
{
    const size_t unit = rs.even_blocks() ? 2 : 1;
    std::vector<size_t> b;
    for (size_t n : {1, 1, 1, 3, 5, 7, 1, 2047, 1, 2048}) {
        b.push_back(n / unit * unit);
    }
    for (int32_t n : zt::random_blocks(20000, 0, ZU_MAX_BLOCK_FRAMES, seed)) {
        b.push_back(static_cast<size_t>(n) / unit * unit);
    }
    if (rs.max_block_frames() > ZU_MAX_BLOCK_FRAMES) {
        b.push_back(5001);  // a linear engine takes any count
    }
    return b;
}

// Every engine through the wrapper and through the C calls, on the same
// blocks: single frames and odd counts included wherever the library takes them.
TEST(Resampler, GivesTheCCallsOutputWithinTheBound)
{
    for (const Pair &p : kPairs) {
        SCOPED_TRACE(testing::Message() << p.in << " -> " << p.out << ", " << p.channels << " ch");
        zu::Resampler rs(p.in, p.out, p.channels);
        ASSERT_TRUE(rs);
        EXPECT_EQ(rs.channels(), p.channels);
        EXPECT_EQ(rs.even_blocks(), p.even);
        RES_ResamplerState *ref = ZU_Resampler_Create(p.in, p.out, p.channels);
        const auto x = zt::random_s16(static_cast<size_t>(30000 * p.channels), 4);
        size_t at = 0;
        for (size_t frames : blocks_for(rs, 7)) {
            const size_t samples = frames * static_cast<size_t>(p.channels);
            if (at + samples > x.size()) {
                break;
            }
            const std::span<const int16_t> in(x.data() + at, samples);
            at += samples;
            // Exactly the bound, with a guard behind it.
            const size_t bound = rs.max_output_frames(frames);
            ASSERT_GT(bound, 0u);
            std::vector<int16_t> out(bound * static_cast<size_t>(p.channels) + 16, 0x5A5A);
            const auto r = rs.process(in, std::span<int16_t>(out.data(), bound * static_cast<size_t>(p.channels)));
            ASSERT_TRUE(r) << static_cast<int>(r.status);
            ASSERT_LE(r.frames, bound);
            EXPECT_EQ(r.output.data(), out.data());
            EXPECT_EQ(r.output.size(), r.frames * static_cast<size_t>(p.channels));
            for (size_t i = bound * static_cast<size_t>(p.channels); i < out.size(); ++i) {
                ASSERT_EQ(out[i], 0x5A5A);
            }
            std::vector<int16_t> expected(out.size());
            const int32_t n = ZU_Resampler_Process(ref, in.data(), static_cast<int32_t>(frames), expected.data());
            ASSERT_EQ(static_cast<int32_t>(r.frames), frames == 0 ? 0 : n);
            ASSERT_TRUE(std::equal(r.output.begin(), r.output.end(), expected.begin()));
        }
        ZU_Resampler_Free(ref);
    }
}

TEST(Resampler, RefusesWithoutTouchingTheStream)
{
    zu::Resampler empty(44100, 64000, 2);  // not a supported rate
    EXPECT_FALSE(empty);
    EXPECT_FALSE(zu::Resampler(44100, 48000, 3));
    EXPECT_FALSE(zu::Resampler());
    std::vector<int16_t> in(2 * 4100, 100), out(2 * 9000);
    EXPECT_EQ(empty.process(in, out).status, zu::Status::no_converter);
    EXPECT_EQ(empty.max_output_frames(100), 0u);
    EXPECT_EQ(empty.max_block_frames(), 0u);

    // Each refusal leaves the stream as if the call had not been made.
    for (const Pair &p : kPairs) {
        zu::Resampler rs(p.in, p.out, p.channels), twin(p.in, p.out, p.channels);
        const size_t ch = static_cast<size_t>(p.channels);
        const std::span<const int16_t> x(in);
        if (rs.max_block_frames() == ZU_MAX_BLOCK_FRAMES) {
            EXPECT_EQ(rs.process(x.first(2049 * ch), out).status, zu::Status::block_refused);
            EXPECT_EQ(rs.max_output_frames(2049), 0u);
        }
        if (rs.even_blocks()) {
            EXPECT_EQ(rs.process(x.first(7 * ch), out).status, zu::Status::block_refused);
            EXPECT_EQ(rs.max_output_frames(7), 0u);
        } else {
            EXPECT_GT(rs.max_output_frames(7), 0u);
        }
        if (ch == 2) {
            EXPECT_EQ(rs.process(x.first(7), out).status, zu::Status::ragged_input);
        }
        const size_t bound = rs.max_output_frames(600);
        std::vector<int16_t> small((bound - 1) * ch, 0x5A5A);
        EXPECT_EQ(rs.process(x.first(600 * ch), small).status, zu::Status::output_too_small);
        EXPECT_EQ(small, std::vector<int16_t>((bound - 1) * ch, 0x5A5A));

        std::vector<int16_t> a(bound * ch), b(bound * ch);
        const auto ra = rs.process(x.first(600 * ch), a);
        const auto rb = twin.process(x.first(600 * ch), b);
        ASSERT_TRUE(ra && rb);
        EXPECT_EQ(a, b) << p.in << " -> " << p.out;
    }
}

TEST(Resampler, MovesOwnTheHandleOnce)
{
    const int live = zt::alloc_live();
    {
        zu::Resampler a(44100, 48000, 2);
        RES_ResamplerState *h = a.native();
        zu::Resampler b(std::move(a));
        EXPECT_FALSE(a);  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
        EXPECT_EQ(b.native(), h);
        zu::Resampler c(8000, 16000, 1);
        c = std::move(b);  // frees c's own converter
        EXPECT_EQ(c.native(), h);
        EXPECT_EQ(c.channels(), 2);
        zu::Resampler &alias = c;
        c = std::move(alias);
        EXPECT_EQ(c.native(), h);
        std::vector<int16_t> in(2 * 100), out(2 * 120);
        EXPECT_EQ(b.process(in, out).status, zu::Status::no_converter);
        EXPECT_TRUE(c.process(in, out));
    }
    EXPECT_EQ(zt::alloc_live(), live);
    EXPECT_EQ(zt::alloc_errors(), 0);
}

// Out of memory, a converter is empty or (where the polyphase engine falls
// back to the linear one) still converts; either way nothing leaks.
TEST(Resampler, NoMemoryLeavesAnEmptyOrWorkingConverterAndNoLeak)
{
    const int live = zt::alloc_live();
    std::vector<int16_t> in(2 * 512, 1000), out(2 * 4096);
    for (const Pair &p : kPairs) {
        zt::for_each_alloc_failure([&](int failing) {
            zu::Resampler rs(p.in, p.out, p.channels);
            if (failing < 0) {
                EXPECT_TRUE(rs);
            }
            const auto r = rs.process(in, out);
            EXPECT_EQ(static_cast<bool>(r), static_cast<bool>(rs));
        });
    }
    EXPECT_EQ(zt::alloc_live(), live);
    EXPECT_EQ(zt::alloc_errors(), 0);
}

template <class Sample>
std::vector<Sample> random_samples(size_t n, uint32_t seed);
template <>
std::vector<int16_t> random_samples<int16_t>(size_t n, uint32_t seed)
{
    return zt::random_s16(n, seed);
}
template <>
std::vector<int32_t> random_samples<int32_t>(size_t n, uint32_t seed)
{
    return zt::random_s32(n, seed);
}

template <class Sample>
void check_linear(int32_t in, int32_t out, int32_t channels, int32_t speed)
{
    SCOPED_TRACE(testing::Message() << in << " -> " << out << ", " << channels << " ch, speed " << speed);
    constexpr int32_t bits = sizeof(Sample) == 2 ? 16 : 32;
    zu::LinearResampler<Sample> lin(in, out, channels);
    ASSERT_TRUE(lin);
    EXPECT_EQ(lin.channels(), channels);
    ASSERT_TRUE(lin.set_speed(speed));
    EXPECT_EQ(lin.speed(), speed);
    RES_LinearSRC_State *ref = nullptr;
    RES_LinearSRC_Create(&ref, in, out, bits, channels);
    RES_LinearSRC_SetSpeedAdjust(ref, speed);
    const auto x = random_samples<Sample>(static_cast<size_t>(20000 * channels), 12);
    size_t at = 0;
    for (int32_t frames : zt::random_blocks(20000, 0, 3000, 3)) {
        const std::span<const Sample> block(x.data() + at, static_cast<size_t>(frames * channels));
        at += block.size();
        const size_t bound = lin.max_output_frames(static_cast<size_t>(frames));
        std::vector<Sample> got(bound * static_cast<size_t>(channels)), expected(got.size() + 64);
        const auto r = lin.process(block, got);
        ASSERT_TRUE(r);
        ASSERT_LE(r.frames, bound);
        const int32_t n = frames == 0 ? 0 : RES_LinearSRC_ProcessFrame(ref, block.data(), expected.data(), frames);
        ASSERT_EQ(static_cast<int32_t>(r.frames), n);
        ASSERT_TRUE(std::equal(r.output.begin(), r.output.end(), expected.begin()));
    }
    RES_LinearSRC_Destroy(ref);
}

TEST(LinearResampler, GivesTheLinearEnginesOutputWithinTheBound)
{
    check_linear<int16_t>(44100, 48000, 2, 0);
    check_linear<int16_t>(48000, 48000, 1, -100);  // slower: more output than the nominal bound
    check_linear<int32_t>(7000, 96000, 10, 37);
    check_linear<int32_t>(192000, 8000, 3, -5);
}

TEST(LinearResampler, RefusesAndMoves)
{
    EXPECT_FALSE(zu::LinearResampler<int16_t>(48000, 44100, 11));
    EXPECT_FALSE(zu::LinearResampler<int16_t>(0, 44100, 1));
    EXPECT_FALSE(zu::LinearResampler<int32_t>(48000, ZU_LINEAR_MAX_RATE + 1, 1));
    zu::LinearResampler<int16_t> lin(48000, 44100, 2);
    EXPECT_FALSE(lin.set_speed(101));
    EXPECT_FALSE(lin.set_speed(-101));
    EXPECT_EQ(lin.speed(), 0);
    EXPECT_TRUE(lin.set_speed(-100));
    std::vector<int16_t> in(2 * 10), out(2 * 20);
    EXPECT_EQ(lin.process(std::span<const int16_t>(in).first(3), out).status, zu::Status::ragged_input);
    EXPECT_EQ(lin.process(in, std::span<int16_t>(out).first(2)).status, zu::Status::output_too_small);

    const int live = zt::alloc_live();  // lin's state
    zu::LinearResampler<int16_t> moved(std::move(lin));
    EXPECT_FALSE(lin);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(lin.process(in, out).status, zu::Status::no_converter);
    EXPECT_EQ(moved.speed(), -100);
    zu::LinearResampler<int16_t> other(8000, 16000, 1);
    other = std::move(moved);
    EXPECT_EQ(other.channels(), 2);
    EXPECT_EQ(zt::alloc_live(), live);  // the 8000 -> 16000 state released by the assignment
}

}  // namespace
