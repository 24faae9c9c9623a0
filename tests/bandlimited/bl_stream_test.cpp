// Stream behaviour: the output does not depend on the cut, a ratio moves
// without a click, create refuses what it cannot serve and cleans up after
// a refused allocation, the 16-bit path is as good as 16 bits allow, and a
// bank of rows made mid-stream leaves the outputs already owed alone.
#include <gtest/gtest.h>

#include "bl_measure.h"
#include "host_alloc.h"
#include "random_stream.h"

namespace {

using zt::Preset;

template <typename Sample>
std::vector<Sample> noise(size_t n, uint32_t seed)
{
    if constexpr (sizeof(Sample) == 2) {
        return zt::random_s16(n, seed);
    } else {
        return zt::random_s32(n, seed);
    }
}

struct CutCase {
    int32_t in;
    int32_t out;
    int32_t channels;
    Preset preset;
    bool aligned;
};

// A seeded full-scale stream cut into calls of 1..n frames and rooms of
// 1..m frames gives the bits of one large call.
template <typename Sample>
void expect_cut_invariant(const CutCase &c)
{
    const int64_t frames = 3000;
    const auto x = noise<Sample>(static_cast<size_t>(frames) * c.channels,
                                 17u + static_cast<uint32_t>(c.channels));
    const int64_t total = frames * c.out / c.in;
    auto run = [&](int32_t block, int32_t room) {
        zu::bl::Engine *e = zu::bl::create(c.in, c.out, c.channels, c.preset, sizeof(Sample) == 4, c.aligned);
        EXPECT_NE(e, nullptr);
        const auto y = zt::convert(e, x, c.channels, total, block, room);
        zu::bl::destroy(e);
        return y;
    };
    const auto whole = run(1 << 20, 1 << 20);
    for (const auto &[block, room] : {std::pair{1, 1}, {7, 3}, {64, 1000}, {1000, 13}, {4096, 1}}) {
        ASSERT_EQ(run(block, room), whole)
            << c.in << " -> " << c.out << " x" << c.channels << " block " << block << " room " << room;
    }
}

TEST(BandlimitedStream, OutputIndependentOfTheCut)
{
    const CutCase cases[] = {
        {44100, 48000, 2, Preset::high, false},
        {48000, 44100, 1, Preset::low, true},
        {96000, 48000, 3, Preset::medium, false},
        {8000, 44100, 6, Preset::low, true},
        {44100, 30011, 2, Preset::very_high, true},
        {48000, 8000, 32, Preset::low, false},
        {1000, 768000, 1, Preset::low, false},
        {768000, 1000, 1, Preset::low, true},
        {101, 99, 2, Preset::high, false},
        {1, 3, 1, Preset::medium, true},
        {3, 1, 1, Preset::high, false},
        {1, 1024, 1, Preset::very_high, true},
        {10000000, 9766, 1, Preset::low, false},
        {9600000, 10000000, 2, Preset::medium, true},
        {192000, 44100, 2, Preset::very_high, false},
        {96000, 11025, 3, Preset::high, true},
        {48000, 8000, 1, Preset::medium, false},
    };
    for (const CutCase &c : cases) {
        expect_cut_invariant<int16_t>(c);
        expect_cut_invariant<int32_t>(c);
    }
}

// A 1 kHz tone while the ratio jumps by up to +-10% every 500 outputs: each
// output matches the tone at its exact instant, so no step or click.
TEST(BandlimitedStream, RatioMovesWithoutAClick)
{
    const int32_t in = 44100;
    const int32_t out = 48000;
    zu::bl::Engine *e = zu::bl::create(in, out, 1, Preset::high, true, true);
    ASSERT_NE(e, nullptr);
    const double hz = 1000;
    const auto x = zt::tone_s32(200000, hz, in, 0.5);
    const int32_t ppms[] = {0, 100000, -100000, 37, -99999, 5000, 0, 12345};
    std::vector<int32_t> y(500);
    int64_t pos = 0;
    double t = 0;  // the instant of the next output, input frames
    double worst = 0;
    for (int seg = 0; seg < 24; ++seg) {
        const int64_t ppm = ppms[seg % 8];
        const int64_t in_units = int64_t{in} * 1000000;
        const int64_t out_units = int64_t{out} * (1000000 + ppm);
        ASSERT_TRUE(zu::bl::set_ratio(e, in_units, out_units));
        int32_t made = 0;
        while (made < 500) {
            int32_t used = 0;
            int32_t wrote = 0;
            zu::bl::process(e, x.data() + pos, 256, y.data() + made, 500 - made, &used, &wrote);
            pos += used;
            made += wrote;
        }
        for (int32_t k = 0; k < 500; ++k, t += static_cast<double>(in_units) / static_cast<double>(out_units)) {
            const double want = 0.5 * std::sin(2 * M_PI * hz * t / in);
            if (seg > 0) {
                worst = std::max(worst, std::abs(y[k] / (8388607.0 * 256) - want));
            }
        }
    }
    zu::bl::destroy(e);
    EXPECT_LT(zt::db(worst / 0.5), -110.0);
}

TEST(BandlimitedStream, RefusesWhatItCannotServe)
{
    struct Bad {
        int32_t in, out, channels, preset;
    };
    for (const Bad &b : {Bad{0, 48000, 1, 3},
                         {48000, 10000001, 1, 3},
                         {48000, 46, 1, 3},  // more than 1024 times apart
                         {46, 48000, 1, 3},
                         {-1, -1, 1, 3},
                         {48000, 44100, 0, 3},
                         {48000, 44100, 33, 3},
                         {48000, 44100, 2, 0},
                         {48000, 44100, 2, 5}}) {
        EXPECT_EQ(zu::bl::create(b.in, b.out, b.channels, static_cast<Preset>(b.preset), false, false), nullptr);
    }
    zu::bl::Engine *e = zu::bl::create(48000, 44100, 2, Preset::high, false, false);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(zu::bl::set_ratio(e, 0, 1));
    EXPECT_FALSE(zu::bl::set_ratio(e, 48000, -1));
    EXPECT_FALSE(zu::bl::set_ratio(e, 48000, 32000));  // the filter is cut for 44100
    EXPECT_FALSE(zu::bl::set_ratio(e, 48000, 53000));
    EXPECT_TRUE(zu::bl::set_ratio(e, 48000, 44100 * 11 / 10));
    zu::bl::destroy(e);
}

TEST(BandlimitedStream, CreateCleansUpAfterARefusedAllocation)
{
    for (const bool exact_set : {true, false}) {
        const int32_t out = exact_set ? 48000 : 30011;
        zt::for_each_alloc_failure([&](int) {
            zu::bl::Engine *e = zu::bl::create(44100, out, 2, Preset::high, true, false);
            zu::bl::destroy(e);
        });
        EXPECT_EQ(zt::alloc_live(), 0);
    }
}

// The 16-bit path at `high`: SINAD of 1 kHz at -6 dBFS within 1 dB of a
// perfect converter's, whose output holds the input's own rounding noise (as
// much as the output band keeps) plus its own.
TEST(BandlimitedStream, SixteenBitHighAsGoodAsSixteenBits)
{
    for (const auto &[in, out] : {std::pair{44100, 48000}, {48000, 44100}, {96000, 48000}}) {
        zu::bl::Engine *e = zu::bl::create(in, out, 1, Preset::high, false, true);
        ASSERT_NE(e, nullptr);
        const int64_t settle = int64_t{zu::bl::latency_frames(e)} * out / in + 8;
        const int64_t span = 16384;
        const int64_t n_in = (2 * settle + span) * in / out + 1;
        const auto x = zt::tone_s16(n_in, 1000, in, 0.5);
        const auto y = zt::convert(e, x, 1, 2 * settle + span);
        zu::bl::destroy(e);
        const zt::ToneFit got = zt::fit_tone(zt::as_double(y, settle, span), 1000.0 / out);
        const zt::ToneFit src = zt::fit_tone(zt::as_double(x, 0, n_in), 1000.0 / in);
        const double lsb = 1.0 / 32767;
        const double kept = std::min(1.0, static_cast<double>(out) / in);
        const double perfect = 10 * std::log10(got.power / (src.residual * kept + lsb * lsb / 12));
        const double sinad = 10 * std::log10(got.power / got.residual);
        EXPECT_GE(sinad, perfect - 1.0) << in << " -> " << out;
        std::printf("%d -> %d 16-bit high: SINAD %.2f dB, perfect %.2f dB\n", in, out, sinad, perfect);
    }
}

}  // namespace

namespace {

// A bank made while an engine runs off its exact set must not change the
// outputs it still owes: the bits cannot depend on whether the caller took
// them before or after.
TEST(BandlimitedStream, ABankLeavesOwedOutputsAlone)
{
    // The line, the parabola, and rows mixed from the bank's (more channels).
    const struct {
        Preset preset;
        int32_t channels;
    } cases[] = {{Preset::medium, 1}, {Preset::very_high, 2}, {Preset::high, 4}};
    for (const auto &c : cases) {
        const int32_t ch = c.channels;
        const auto x = zt::random_s32(size_t{6000} * ch, 31);
        auto run = [&](bool take_first) {
            zu::bl::Engine *e = zu::bl::create(44100, 48000, ch, c.preset, true, false);
            EXPECT_NE(e, nullptr);
            // Off the set (a trim) before any bank: rows made per output.
            EXPECT_TRUE(zu::bl::set_ratio(e, int64_t{44100} * 1000000, int64_t{48000} * 1000100));
            std::vector<int32_t> y(size_t{8000} * ch);
            int32_t made = 0;
            auto feed = [&](size_t from, size_t to, int32_t room) {
                while (from < to) {
                    int32_t used = 0;
                    int32_t wrote = 0;
                    zu::bl::process(e, x.data() + from * ch, static_cast<int32_t>(to - from), y.data() + made * ch,
                                    room, &used, &wrote);
                    from += static_cast<size_t>(used);
                    made += wrote;
                    if (used == 0 && wrote == 0) {
                        break;
                    }
                }
                EXPECT_EQ(from, to);
            };
            feed(0, 1000, take_first ? 2000 : 0);  // the outputs of 1000 frames, taken or owed
            EXPECT_TRUE(zu::bl::make_bank(e));
            feed(1000, 6000, 1000);
            int32_t used = 0;
            int32_t wrote = 0;
            zu::bl::process(e, x.data(), 0, y.data() + made * ch, 8000 - made, &used, &wrote);
            made += wrote;
            zu::bl::destroy(e);
            y.resize(static_cast<size_t>(made) * ch);
            return y;
        };
        const auto early = run(true);
        const auto late = run(false);
        ASSERT_GT(early.size(), size_t{6000} * ch);
        ASSERT_EQ(early.size(), late.size());
        for (size_t i = 0; i < early.size(); ++i) {
            ASSERT_EQ(early[i], late[i]) << i << " x" << ch;
        }
    }
}

}  // namespace
