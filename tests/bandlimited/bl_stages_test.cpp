// A steep fall's half-band stages: every twin the machine offers gives the
// reference's bits for every channel count and rounding, and an engine with
// stages copies and resets as one without.
#include <gtest/gtest.h>

#include <random>

#include "bl_halfband.h"
#include "bl_measure.h"
#include "kernel_sets.h"
#include "random_stream.h"

namespace {

using zt::Preset;

// Samples within 28 bits, the extremes sprinkled in: they saturate the
// 24-bit roundings.
std::vector<int32_t> samples28(size_t n, uint32_t seed)
{
    std::mt19937 g(seed);
    std::vector<int32_t> v(n);
    for (auto &s : v) {
        const uint32_t r = g();
        switch (r & 15u) {
        case 0: s = -(1 << 27); break;
        case 1: s = (1 << 27) - 1; break;
        default: s = static_cast<int32_t>(g()) >> 4; break;
        }
    }
    return v;
}

std::vector<int32_t> run_halfband(const zu::bl::HalfBand &hb, const std::vector<int32_t> &x, int32_t count,
                                  int32_t channels, int32_t shift, int32_t bits, int32_t at)
{
    std::vector<int32_t> y(static_cast<size_t>(count) * channels + 1, 0x5a5a5a5a);
    zu::isa_pick(zu::bl::kHalfBandSets)
        .run(x.data() + static_cast<size_t>(at) * channels, count, channels, hb, shift, bits, y.data());
    return y;
}

TEST(BandlimitedStages, HalfBandTwinsMatchTheReference)
{
    const auto sets = zt::fast_sets(zu::bl::kHalfBandSets);
    if (sets.empty()) {
        GTEST_SKIP() << (zt::builds_fast_set(zu::bl::kHalfBandSets) ? "no fast set offered on this machine"
                                                                    : "no fast set on this target");
    }
    // The first stage (24 bits in, 28 out), a middle one, the last (28 in,
    // 24 out) and the only one (24 in and out).
    const int32_t roundings[][2] = {{26, 28}, {30, 28}, {34, 24}, {30, 24}};
    for (int32_t channels = 1; channels <= 32; ++channels) {
        for (const zu::bl::HalfBands &bands : zu::bl::kHalfBands) {
            for (const zu::bl::HalfBand *hb : {&bands.last, &bands.early}) {
                const int32_t span = 2 * hb->m - 1;
                for (const int32_t count : {1, 2, 3, 5, 8, 37}) {
                    // Frames for count outputs, and the slack a wide load may read.
                    const int32_t frames = 2 * (count - 1) + 2 * span + 1 + 8;
                    const auto x = samples28(static_cast<size_t>(frames) * channels,
                                             static_cast<uint32_t>(channels * 97 + count));
                    for (const auto &[shift, bits] : roundings) {
                        ASSERT_TRUE(zu::isa_force(zu::Isa::scalar));
                        const auto ref = run_halfband(*hb, x, count, channels, shift, bits, span);
                        for (const zt::KernelSet &set : sets) {
                            ASSERT_TRUE(zu::isa_force(set.isa));
                            ASSERT_EQ(run_halfband(*hb, x, count, channels, shift, bits, span), ref)
                                << set.name << " x" << channels << " m " << hb->m << " count " << count
                                << " shift " << shift;
                        }
                    }
                }
            }
        }
    }
    zu::isa_force_best();
}

// Part of a stream, then a copy and the engine go on alike; a reset engine
// gives a fresh one's bits.  Each pair has stages (the fall is 4 or more).
TEST(BandlimitedStages, CopyAndResetGoOnAsTheEngine)
{
    struct Case {
        int32_t in, out, channels;
        Preset preset;
        bool aligned;
    };
    const Case cases[] = {
        {48000, 8000, 2, Preset::high, false},
        {768000, 1000, 1, Preset::very_high, true},
        {192000, 11025, 5, Preset::medium, false},
        {10000000, 44100, 1, Preset::low, true},
    };
    for (const Case &c : cases) {
        const int64_t frames = 40000;
        const auto x = zt::random_s32(static_cast<size_t>(frames) * c.channels, 31u + static_cast<uint32_t>(c.in));
        const int64_t total = frames * c.out / c.in;
        const auto fresh = [&] {
            zu::bl::Engine *e = zu::bl::create(c.in, c.out, c.channels, c.preset, true, c.aligned);
            EXPECT_NE(e, nullptr);
            return e;
        };
        zu::bl::Engine *ref = fresh();
        const auto whole = zt::convert(ref, x, c.channels, total, 1000, 1000);
        zu::bl::destroy(ref);

        // A third of the input in, what it gave out, then the copy goes on.
        zu::bl::Engine *e = fresh();
        const int64_t part = frames / 3;
        std::vector<int32_t> head(static_cast<size_t>(zu::bl::max_output(e, static_cast<int32_t>(part))) *
                                  c.channels);
        int32_t used = 0;
        int32_t wrote = 0;
        zu::bl::process(e, x.data(), static_cast<int32_t>(part), head.data(), static_cast<int32_t>(head.size()),
                        &used, &wrote);
        ASSERT_EQ(used, part);
        EXPECT_GT(zu::bl::held_frames(e), 0);
        zu::bl::Engine *twin = zu::bl::copy(*e);
        ASSERT_NE(twin, nullptr);
        const std::vector<int32_t> rest(x.begin() + part * c.channels, x.end());
        for (zu::bl::Engine *which : {e, twin}) {
            auto y = zt::convert(which, rest, c.channels, total - wrote, 777, 333);
            y.insert(y.begin(), head.begin(), head.begin() + static_cast<int64_t>(wrote) * c.channels);
            EXPECT_EQ(y, whole) << c.in << " -> " << c.out << (which == twin ? " copy" : " engine");
        }
        zu::bl::destroy(twin);
        zu::bl::reset(e);
        EXPECT_EQ(zt::convert(e, x, c.channels, total, 4096, 64), whole) << c.in << " -> " << c.out << " reset";
        zu::bl::destroy(e);
    }
}

}  // namespace
