// Every kernel set the machine offers gives the reference's bits, through
// the engine, over ratios, presets, channel counts and block sizes, on
// full-scale noise with the extremes in it.
#include <gtest/gtest.h>

#include "bl_kernel_sets.h"
#include "bl_measure.h"
#include "kernel_sets.h"
#include "random_stream.h"

namespace {

using zt::Preset;

struct Case {
    int32_t in, out, channels;
    Preset preset;
    int32_t block;
    int32_t trim_ppm = 0;  // off the exact set at once: through the bank
};

template <typename Sample>
std::vector<Sample> run(const Case &c, const std::vector<Sample> &x)
{
    zu::bl::Engine *e = zu::bl::create(c.in, c.out, c.channels, c.preset, sizeof(Sample) == 4, false);
    EXPECT_NE(e, nullptr);
    if (c.trim_ppm != 0) {
        EXPECT_TRUE(zu::bl::make_bank(e));
        EXPECT_TRUE(zu::bl::set_ratio(e, int64_t{c.in} * 1000000, int64_t{c.out} * (1000000 + c.trim_ppm)));
    }
    const int64_t total = static_cast<int64_t>(x.size()) / c.channels * c.out / c.in;
    auto y = zt::convert(e, x, c.channels, total, c.block, c.block);
    zu::bl::destroy(e);
    return y;
}

TEST(BandlimitedKernels, FastSetsMatchTheReference)
{
    const auto sets = zt::fast_sets(zu::bl::kKernelSets);
    if (sets.empty()) {
        GTEST_SKIP() << (zt::builds_fast_set(zu::bl::kKernelSets) ? "no fast set offered on this machine"
                                                                  : "no fast set on this target");
    }
    const Case cases[] = {
        {44100, 48000, 1, Preset::low, 1},
        {44100, 48000, 2, Preset::high, 4096},
        {48000, 44100, 2, Preset::very_high, 7},
        {96000, 48000, 1, Preset::medium, 333},
        {48000, 8000, 2, Preset::high, 64},
        {44100, 30011, 2, Preset::medium, 1000},
        {8000, 44100, 3, Preset::low, 100},
        {22050, 48000, 6, Preset::high, 512},
        {48000, 11025, 1, Preset::very_high, 4096},
        // Across channels: blocks of eight, four, two and a last one.
        {44100, 48000, 4, Preset::high, 256},
        {48000, 44100, 5, Preset::low, 999},
        {44100, 48000, 8, Preset::very_high, 64},
        {96000, 44100, 13, Preset::medium, 500},
        {44100, 30011, 32, Preset::high, 2048},
        // Steep falls through the half-band stages.
        {192000, 44100, 1, Preset::very_high, 300},
        {96000, 11025, 2, Preset::low, 2048},
        {768000, 1000, 3, Preset::medium, 4096},
        {192000, 8000, 8, Preset::high, 1000},
        {96000, 8000, 13, Preset::very_high, 77},
        {88200, 11025, 32, Preset::low, 512},
        // The bank: its line and its parabola, up and down.
        {44100, 30011, 1, Preset::very_high, 700},
        {44100, 48000, 2, Preset::very_high, 333, 100},
        {48000, 44100, 1, Preset::high, 4096, -250},
        {48000, 8000, 5, Preset::very_high, 1024, 1000},  // with stages: rows made per output
        {48000, 16000, 5, Preset::very_high, 1024, 1000},
        {96000, 48000, 2, Preset::high, 512, -100000},
    };
    for (const Case &c : cases) {
        const auto x16 = zt::random_s16(size_t{2400} * c.channels, 5u + static_cast<uint32_t>(c.in));
        const auto x32 = zt::random_s32(size_t{2400} * c.channels, 9u + static_cast<uint32_t>(c.out));
        ASSERT_TRUE(zu::isa_force(zu::Isa::scalar));
        const auto ref16 = run(c, x16);
        const auto ref32 = run(c, x32);
        for (const zt::KernelSet &set : sets) {
            ASSERT_TRUE(zu::isa_force(set.isa));
            EXPECT_EQ(run(c, x16), ref16) << set.name << " " << c.in << " -> " << c.out << " x" << c.channels;
            EXPECT_EQ(run(c, x32), ref32) << set.name << " " << c.in << " -> " << c.out << " x" << c.channels;
        }
        zu::isa_force_best();
    }
}

// The bank's groups (two or three rows over the frames they share), mono
// and stereo, every length of tail: each fast set's sums are the
// reference's.
TEST(BandlimitedKernels, GroupsMatchTheReference)
{
    const auto sets = zt::fast_sets(zu::bl::kKernelSets);
    if (sets.empty()) {
        GTEST_SKIP() << "no fast set offered on this machine";
    }
    constexpr int32_t kTaps = 41;
    // 24-bit samples and coefficients below 2^30, as the engine holds them.
    auto x = zt::random_s32(size_t{2} * (kTaps + 1), 3u);  // two outputs a frame apart
    auto coefs = zt::random_s32(size_t{3} * kTaps, 4u);
    for (int32_t &v : x) {
        v >>= 8;
    }
    for (int32_t &v : coefs) {
        v >>= 2;
    }
    for (const int32_t group : {2, 3}) {
        for (const int32_t channels : {1, 2}) {
            for (int32_t taps = 1; taps <= kTaps; ++taps) {
                zu::bl::Batch b;
                b.count = 2 * group;
                b.taps = taps;
                b.channels = channels;
                b.group = group;
                for (int32_t i = 0; i < b.count; ++i) {
                    b.frames[i] = x.data() + (i / group) * channels;
                    b.rows[i] = coefs.data() + (i % group) * kTaps;
                }
                int64_t ref[zu::bl::kBatch * 2] = {};
                zu::bl::dot_scalar(b, ref);
                for (const zt::KernelSet &set : sets) {
                    int64_t got[zu::bl::kBatch * 2] = {};
                    zu::bl::kKernelSets[static_cast<int>(set.isa)]->dot(b, got);
                    for (int32_t i = 0; i < b.count * channels; ++i) {
                        EXPECT_EQ(got[i], ref[i]) << set.name << " group " << group << " x" << channels << " taps "
                                                  << taps << " sum " << i;
                    }
                }
            }
        }
    }
}

// The dot products on their own, every even tap count a row can have up to
// past two wide steps (so every tail each twin takes), the samples and
// coefficients at their extremes and at random: the same sums.
TEST(BandlimitedKernels, DotOfEveryTapCountMatchesTheReference)
{
    const auto sets = zt::fast_sets(zu::bl::kKernelSets);
    if (sets.empty()) {
        GTEST_SKIP() << "no fast set offered on this machine or target";
    }
    constexpr int32_t kMaxTaps = 40;
    constexpr int32_t kSample = (1 << 23) - 1;
    constexpr int32_t kCoef = (1 << 30) - 1;
    for (const int32_t channels : {1, 2, 3, 4, 8, 9}) {
        std::vector<int32_t> x(size_t{kMaxTaps} * channels * zu::bl::kBatch);
        std::vector<int32_t> rows(size_t{kMaxTaps} * zu::bl::kBatch);
        uint32_t r = 77u + static_cast<uint32_t>(channels);
        auto next = [&r](int32_t limit) {
            r = r * 1664525u + 1013904223u;
            switch (r >> 29) {
            case 0: return limit;
            case 1: return -limit;
            default: return static_cast<int32_t>(static_cast<int64_t>(static_cast<int32_t>(r)) * limit >> 31);
            }
        };
        for (int32_t &v : x) {
            v = next(kSample);
        }
        for (int32_t &v : rows) {
            v = next(kCoef);
        }
        for (int32_t taps = 2; taps <= kMaxTaps; taps += 2) {
            zu::bl::Batch b{};
            b.count = zu::bl::kBatch;
            b.taps = taps;
            b.channels = channels;
            for (int32_t i = 0; i < b.count; ++i) {
                b.frames[i] = x.data() + static_cast<size_t>(i) * kMaxTaps * channels;
                b.rows[i] = rows.data() + static_cast<size_t>(i) * kMaxTaps;
            }
            std::vector<int64_t> ref(static_cast<size_t>(b.count) * channels);
            zu::bl::dot_scalar(b, ref.data());
            for (const zt::KernelSet &set : sets) {
                std::vector<int64_t> got(ref.size(), -1);
                zu::bl::kKernelSets[static_cast<int>(set.isa)]->dot(b, got.data());
                EXPECT_EQ(got, ref) << set.name << ", " << taps << " taps x" << channels;
            }
        }
    }
}

}  // namespace

namespace {

// Hashes the samples' bytes in memory order, so the value depends on the byte order as well as on
// the samples. The product wraps modulo 2^64.
uint64_t fnv1a(const void *p, size_t n)
{
    uint64_t h = 1469598103934665603u;
    for (size_t i = 0; i < n; ++i) {
        h = (h ^ static_cast<const unsigned char *>(p)[i]) * 1099511628211u;
    }
    return h;
}

// The output's bits are pinned: the same hashes natively, on armhf and on
// aarch64, with whichever kernel set the machine picks.
TEST(BandlimitedKernels, SameBitsOnEveryTarget)
{
    struct Pin {
        Case c;
        uint64_t s16, s32;
    };
    const Pin pins[] = {
        {{44100, 48000, 2, Preset::high, 1000}, 0xcced1c0486c65d78u, 0xf85c081cd46e0137u},
        {{48000, 44100, 1, Preset::very_high, 1000}, 0x65de58aea8544334u, 0xb659c90d3302ceb1u},
        {{96000, 48000, 3, Preset::low, 1000}, 0x6b2113ced55af718u, 0xf4b1b83771e1b9d2u},
        {{44100, 30011, 2, Preset::medium, 1000}, 0xa4d6ac103314e1cbu, 0xddb15566d23df981u},
        {{44100, 48000, 2, Preset::very_high, 1000, 100}, 0x08a076314c3d8155u, 0x98b67bfb3ed40929u},
        {{48000, 8000, 3, Preset::high, 1000, -250}, 0xd774af10bb3a947du, 0x815880cd0ab5fdc3u},
        {{44100, 30011, 1, Preset::very_high, 1000}, 0x61c153ccdfdc77aeu, 0x250bad0cbb7c0464u},
        {{8000, 44100, 4, Preset::very_high, 1000, 100}, 0x9fabd031e9662a3du, 0x91e9c4fd31fdbd6fu},
        // Through the half-band stages.
        {{48000, 8000, 2, Preset::high, 1000}, 0x9b55532362f506b7u, 0x86386425f459d880u},
        {{192000, 44100, 1, Preset::very_high, 1000}, 0x9680945ed74f6b78u, 0x27b2afb31d5cdf5au},
        {{96000, 8000, 1, Preset::low, 1000}, 0x196819650eaffbd0u, 0xe3c94b1a71e9109fu},
        {{192000, 11025, 5, Preset::medium, 1000}, 0x342549b0bde5f26fu, 0xcaa8dc658411a1c1u},
    };
    for (const Pin &p : pins) {
        const auto y16 = run(p.c, zt::random_s16(size_t{3000} * p.c.channels, 77u));
        const auto y32 = run(p.c, zt::random_s32(size_t{3000} * p.c.channels, 78u));
        const uint64_t h16 = fnv1a(y16.data(), y16.size() * 2);
        const uint64_t h32 = fnv1a(y32.data(), y32.size() * 4);
        EXPECT_EQ(h16, p.s16) << p.c.in << " -> " << p.c.out;
        EXPECT_EQ(h32, p.s32) << p.c.in << " -> " << p.c.out;
    }
}

}  // namespace
