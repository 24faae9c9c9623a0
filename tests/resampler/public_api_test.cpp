// The three public calls: the engine every one of the 169 rate pairs gets,
// the refusals, dispatch of process and free, and the output size promise.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host_alloc.h"
#include "random_stream.h"
#include "res_config_table.h"
#include "zu_handle_kind.h"
#include "zu_rate_pairs.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"

namespace {

using Pair = std::pair<int32_t, int32_t>;
using zu::kStandardRates;

// Owns one resampler for a scope, so a fatal assertion that leaves the test early still frees it.
// Copying is deleted because two owners would free the same state twice. A null handle is
// acceptable, since the free call takes null.
struct Handle {
    RES_ResamplerState *p;
    explicit Handle(RES_ResamplerState *s) : p(s) {}
    ~Handle() { ZU_Resampler_Free(p); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
};

// The integer-ratio pairs are the shared table's; the polyphase engine keeps
// the upward pairs its row search serves (the rows of every pair are pinned
// in tests/resample_rom/config_table_test.cpp) and the linear engine the rest.
TEST(PublicCreate, EveryRatePairGetsItsEngine)
{
    // Three source rates with four targets each plus three with two each give the 12 + 6 = 18
    // expected at the end.
    int linear_upward = 0;
    for (int32_t channels : {1, 2}) {
        for (int32_t in : kStandardRates) {
            for (int32_t out : kStandardRates) {
                SCOPED_TRACE(testing::Message() << in << "->" << out << " c" << channels);
                Handle h(ZU_Resampler_Create(in, out, channels));
                ASSERT_NE(h.p, nullptr);
                // Index 0 is a valid kernel, so only a negative result means the pair has no
                // integer-ratio engine.
                const int32_t kernel = zu::int_ratio_kernel(in, out);
                if (kernel >= 0) {
                    ASSERT_TRUE(zu::is_int_ratio(*h.p));
                    EXPECT_EQ(h.p->s32ProcIndex, kernel);
                    EXPECT_EQ(h.p->s32Channels, channels);
                    continue;
                }
                ASSERT_FALSE(zu::is_int_ratio(*h.p));
                // Rows are looked up for upward pairs only; a downward pair leaves the pointer
                // null and must therefore land on the linear wrapper.
                const RES_ResampleInfo *row = in < out ? zu::find_resample_info(in, out, true) : nullptr;
                if (row == nullptr) {
                    EXPECT_TRUE(zu::is_linear_wrapper(*h.p));
                    // Counted in the mono pass alone, otherwise the stereo pass would double the
                    // total to 36.
                    if (in < out && channels == 1) {
                        ++linear_upward;
                    }
                    continue;
                }
                ASSERT_TRUE(zu::is_polyphase(*h.p));
                // The tables are compared by address: the state must point at the row's own
                // tables, not at a copy with equal contents.
                EXPECT_EQ(h.p->ps16CoefTab, row->ps16CoefTab);
                EXPECT_EQ(h.p->pu32PhaseTab, row->pu32PhaseTab);
                EXPECT_EQ(h.p->s32Taps, row->s32Taps);
                EXPECT_EQ(h.p->s32BitWidth, 16);
                EXPECT_EQ(h.p->bWide16, 0);
            }
        }
    }
    // 8000, 11025, 12000 to 88200 and up, and 16000, 22050, 24000 to 176400 and 192000.
    EXPECT_EQ(linear_upward, 18);
}

TEST(PublicCreate, RefusesOtherRatesAndChannelCountsWithoutAllocating)
{
    for (int32_t bad : {64000, 7999, 0, -8000, 44101, INT32_MIN}) {
        // Resetting per rate makes the zero below cover just these two calls, which put the bad
        // rate first on the input side and then on the output side.
        zt::alloc_reset();
        EXPECT_EQ(ZU_Resampler_Create(bad, 48000, 1), nullptr) << bad;
        EXPECT_EQ(ZU_Resampler_Create(48000, bad, 2), nullptr) << bad;
        EXPECT_EQ(zt::alloc_requests(), 0);
    }
    for (int32_t channels : {0, 3, -1, 10}) {
        for (int32_t in : kStandardRates) {
            // Equal rates need no conversion, yet the channel count must still be refused.
            EXPECT_EQ(ZU_Resampler_Create(in, in, channels), nullptr);
            EXPECT_EQ(ZU_Resampler_Create(in, 48000, channels), nullptr);
        }
    }
}

TEST(PublicCreate, EngineFailureIsNullAndNothingLeaks)
{
    const int live = zt::alloc_live();
    // In order: pass-through, integer ratio, polyphase and linear.
    for (const Pair &pair : {Pair{48000, 48000}, Pair{8000, 48000}, Pair{44100, 48000}, Pair{48000, 44100}}) {
        zt::for_each_alloc_failure([&](int failing) {
            RES_ResamplerState *s = ZU_Resampler_Create(pair.first, pair.second, 2);
            // A negative index marks a run without an injected failure, where creation has to
            // succeed. In the other runs the result goes straight to the free call, and anything a
            // half-finished creation left behind shows up in the live count after the loop.
            if (failing < 0) {
                EXPECT_NE(s, nullptr);
            }
            ZU_Resampler_Free(s);
        });
    }
    EXPECT_EQ(zt::alloc_live(), live);
    EXPECT_EQ(zt::alloc_errors(), 0);
}

TEST(PublicProcess, PassThroughAndNullArguments)
{
    Handle h(ZU_Resampler_Create(48000, 48000, 2));
    // 200 samples are 100 stereo frames; the process call counts frames, not samples.
    const auto in = zt::random_s16(200, 1);
    std::vector<int16_t> out(200);
    EXPECT_EQ(ZU_Resampler_Process(h.p, in.data(), 100, out.data()), 100);
    EXPECT_EQ(out, in);
    // Null arguments are 0 for every engine, even where the engine would
    // answer with an error code.
    for (auto [a, b] : {Pair{48000, 48000}, Pair{44100, 48000}, Pair{48000, 44100}}) {
        Handle e(ZU_Resampler_Create(a, b, 1));
        // Two frames is a count these engines accept, so the 0 comes from the null pointer and not
        // from a refused block size.
        EXPECT_EQ(ZU_Resampler_Process(e.p, nullptr, 2, out.data()), 0);
        EXPECT_EQ(ZU_Resampler_Process(e.p, in.data(), 2, nullptr), 0);
    }
    EXPECT_EQ(ZU_Resampler_Process(nullptr, in.data(), 2, out.data()), 0);
    ZU_Resampler_Free(nullptr);
}

TEST(PublicProcess, EngineRefusalsPassThroughUnchanged)
{
    std::vector<int16_t> in(2 * 4100), out(2 * 9000);
    Handle ir(ZU_Resampler_Create(8000, 16000, 1));
    // One frame over the 2048 limit. The integer-ratio engine answers 0 here, while the polyphase
    // engine below reports an error code, and the public call must keep that difference.
    EXPECT_EQ(ZU_Resampler_Process(ir.p, in.data(), 2049, out.data()), 0);
    Handle poly(ZU_Resampler_Create(44100, 48000, 2));
    // 7 is refused for being odd; 2050 is even but exceeds 2048.
    EXPECT_EQ(ZU_Resampler_Process(poly.p, in.data(), 7, out.data()), RES_NEW_ERR_FRAMES);
    EXPECT_EQ(ZU_Resampler_Process(poly.p, in.data(), 2050, out.data()), RES_NEW_ERR_FRAMES);
    // A linear wrapper takes any count.
    Handle lin(ZU_Resampler_Create(48000, 44100, 2));
    // 4099 * 44100 / 48000 is about 3766 frames, so the bound leaves some room for the start of
    // the stream.
    EXPECT_GT(ZU_Resampler_Process(lin.p, in.data(), 4099, out.data()), 3700);
}

// ceil(frames * out / in) + 1 output frames suffice for any block on any pair.
TEST(PublicProcess, OutputStaysWithinThePromisedSize)
{
    const auto x = zt::random_s16(2 * 2048, 9);
    // Sized for the worst case: two channels, 2048 frames and the largest ratio, 192000 / 8000 =
    // 24, with 64 spare samples for the extra frame in the promise.
    std::vector<int16_t> out(2 * 2048 * 24 + 64);
    for (int32_t channels : {1, 2}) {
        for (int32_t in : kStandardRates) {
            for (int32_t outr : kStandardRates) {
                Handle h(ZU_Resampler_Create(in, outr, channels));
                // One handle takes all the blocks, so the bound must also hold with state carried
                // from earlier calls. The counts stay even and at most 2048 because the polyphase
                // engine refuses others.
                for (int32_t n : {2048, 2, 1000, 2046, 0, 1024}) {
                    const int32_t got = ZU_Resampler_Process(h.p, x.data(), n, out.data());
                    // Adding in - 1 before dividing rounds up. For 1000 frames from 44100 to 48000
                    // the quotient 1088.4 becomes 1089, and the promise is 1090. An empty block
                    // still allows one frame.
                    const int64_t promise = (int64_t{n} * outr + in - 1) / in + 1;
                    ASSERT_GE(got, 0) << in << "->" << outr;
                    ASSERT_LE(got, promise) << in << "->" << outr << " n=" << n;
                }
            }
        }
    }
}

TEST(PublicFree, ReleasesEveryEnginesMemory)
{
    const int live = zt::alloc_live();
    for (auto [in, out] : {Pair{48000, 48000}, Pair{48000, 8000}, Pair{44100, 48000}, Pair{192000, 176400}}) {
        RES_ResamplerState *s = ZU_Resampler_Create(in, out, 2);
        ASSERT_NE(s, nullptr);
        // Each of these engines holds exactly two live allocations after creation, so a change in
        // how an engine lays out its memory has to update this number.
        EXPECT_EQ(zt::alloc_live(), live + 2);
        ZU_Resampler_Free(s);
        EXPECT_EQ(zt::alloc_live(), live);
    }
}

}  // namespace
