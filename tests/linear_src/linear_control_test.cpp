// Create, destroy, the output bound, the parameter check and update, the
// conversion query and the speed adjustment of the linear engine.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "host_alloc.h"
#include "linear_harness.h"
#include "linear_rates.h"
#include "zu_limits.h"
#include "zu_linear_src.h"
#include "zu_platform.h"

namespace {

using zt::Linear;
using zt::make_linear;

TEST(LinearCreate, StoresParametersAndStartsSilent)
{
    zt::alloc_reset();
    const int live = zt::alloc_live();
    Linear st = make_linear(44100, 48000, 16, 2);
    ASSERT_NE(st, nullptr);
    // One record from ZU_MALLOC (whose garbage the create must overwrite).
    const auto log = zt::alloc_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, zt::AllocKind::Malloc);
    EXPECT_EQ(log[0].module, RES_MODULE_ID);
    EXPECT_EQ(log[0].size, sizeof(RES_LinearSRC_State));
    EXPECT_EQ(sizeof(RES_LinearSRC_State), 19u * 4u);

    EXPECT_EQ(st->s32BitWidth, 16);
    EXPECT_EQ(st->s32Channels, 2);
    EXPECT_EQ(st->s32Step, 44100);
    EXPECT_EQ(st->s32InRate, 44100);
    EXPECT_EQ(st->s32OutRate, 48000);
    EXPECT_EQ(st->s32Pos, 0);
    EXPECT_EQ(st->bRefresh, 0);
    EXPECT_EQ(st->s32SpeedAdjust, 0);
    EXPECT_EQ(st->s32IvtSf, 22369);
    for (int32_t slot : st->as32LastFrame) {
        EXPECT_EQ(slot, 0);
    }
    EXPECT_EQ(zt::alloc_live(), live + 1);
    st.reset();
    EXPECT_EQ(zt::alloc_live(), live);
    EXPECT_EQ(zt::alloc_errors(), 0);
}

// The reciprocal belongs to the output rate: the listed value for a standard
// rate, floor(2^30 / rate) for any other (176400 Hz among them).
TEST(LinearCreate, ReciprocalOfOutputRate)
{
    struct Case {
        int32_t out;
        int32_t inv;
    };
    // clang-format off
    const Case cases[] = {
        {8000, 134217}, {11025, 97391}, {12000, 89478}, {16000, 67109}, {22050, 48696},
        {24000, 44739}, {32000, 33554}, {44100, 24348}, {48000, 22369}, {88200, 12174},
        {96000, 11185}, {192000, 5592},
        {176400, 6086},           // not in the table: computed, not 0
        {1, 1 << 30},             // the largest reciprocal
        {7, 153391689},
        {ZU_LINEAR_MAX_RATE, 550},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out);
        // An input rate that is itself a table rate with another reciprocal.
        Linear st = make_linear(8000, c.out, 16, 1);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->s32IvtSf, c.inv);
    }
    for (size_t i = 0; i < zu::kLinearRateCount; ++i) {
        EXPECT_EQ(zu::linear_ivt_sf_q30(zu::RES_g_s32SampleRateTab[i]), zu::RES_g_s32IvtSfTab[i]);
    }
}

// Refused parameters leave the slot null and ask for no memory; the edges of
// the accepted ranges are taken.
TEST(LinearCreate, RefusesChannelsAndRatesOutOfRange)
{
    struct Case {
        int32_t in, out, channels;
        bool accepted;
    };
    // clang-format off
    const Case cases[] = {
        {44100, 48000, 0, false},  {44100, 48000, 11, false},  {44100, 48000, -1, false},
        {44100, 48000, INT32_MAX, false},
        {0, 48000, 2, false},      {-44100, 48000, 2, false},  {INT32_MIN, 48000, 2, false},
        {ZU_LINEAR_MAX_RATE + 1, 48000, 2, false}, {INT32_MAX, 48000, 2, false},
        {44100, 0, 2, false},      {44100, -48000, 2, false},  {44100, ZU_LINEAR_MAX_RATE + 1, 2, false},
        {44100, 48000, 1, true},   {44100, 48000, 10, true},
        {1, 1, 1, true},           {ZU_LINEAR_MAX_RATE, ZU_LINEAR_MAX_RATE, 1, true}, {1, ZU_LINEAR_MAX_RATE, 10, true},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << ", " << c.channels << " ch");
        zt::alloc_reset();
        const int live = zt::alloc_live();
        RES_LinearSRC_State dummy{};
        RES_LinearSRC_State *st = &dummy;
        RES_LinearSRC_Create(&st, c.in, c.out, 16, c.channels);
        if (c.accepted) {
            ASSERT_NE(st, nullptr);
            EXPECT_NE(st, &dummy);
            RES_LinearSRC_Destroy(st);
        } else {
            EXPECT_EQ(st, nullptr);
            EXPECT_EQ(zt::alloc_requests(), 0);
        }
        EXPECT_EQ(zt::alloc_live(), live);
    }
    zt::alloc_reset();
    RES_LinearSRC_Create(nullptr, 44100, 48000, 16, 2);
    EXPECT_EQ(zt::alloc_requests(), 0);
}

TEST(LinearCreate, AllocationFailureLeavesSlotNullAndNothingLive)
{
    const int live = zt::alloc_live();
    const int requests = zt::for_each_alloc_failure([&](int failing) {
        RES_LinearSRC_State dummy{};
        RES_LinearSRC_State *st = &dummy;
        RES_LinearSRC_Create(&st, 44100, 48000, 24, 10);
        if (failing >= 0) {
            EXPECT_EQ(st, nullptr);
        } else {
            EXPECT_NE(st, nullptr);
        }
        RES_LinearSRC_Destroy(st);
        EXPECT_EQ(zt::alloc_live(), live);
    });
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(zt::alloc_errors(), 0);
}

// frames * out / in + 1 without a 32-bit wrap while step >= in, otherwise
// ceil(frames * out / step) + 1; saturated at 0xFFFFFFFE.
TEST(LinearBound, CoversEveryCallAndNeverWraps)
{
    struct Case {
        int32_t in, out, adjust;
        uint32_t frames, bound;
    };
    const Case cases[] = {
        {44100, 48000, 0, 1024, 1115},
        {44100, 48000, 0, 0, 1},
        {44100, 48000, 100, 1024, 1115},  // positive adjustment: the nominal bound
        {48000, 48000, 0, 1024, 1025},
        {48000, 48000, -100, 1024, 1139},  // ceil(1024 * 48000 / 43200) + 1, not 1025
        {48000, 48000, -100, 0, 1},
        {44100, 48000, -1, 1024, 1117},     // step 44055: ceil(1115.70) + 1
        {44100, 48000, 0, 100000, 108844},  // 100000 * 48000 exceeds 2^32
        {44100, 48000, 0, 100000000, 108843538},
        {8000, 192000, 0, 0xFFFFFFFFu, 0xFFFFFFFEu},
        {1, ZU_LINEAR_MAX_RATE, 0, 3000, 0xFFFFFFFEu},
        {ZU_LINEAR_MAX_RATE, 1, 0, 0xFFFFFFFFu, 2201},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " adj " << c.adjust << ", " << c.frames);
        Linear st = make_linear(c.in, c.out, 16, 1);
        ASSERT_NE(st, nullptr);
        RES_LinearSRC_SetSpeedAdjust(st.get(), c.adjust);
        EXPECT_EQ(RES_LinearSRC_GetMaxOutputNum(st.get(), c.frames), c.bound);
    }
    EXPECT_EQ(RES_LinearSRC_GetMaxOutputNum(nullptr, 1024), 0xFFFFFFFFu);
}

TEST(LinearCheckUpdate, OneForAnyDifferenceZeroForTheSame)
{
    Linear st = make_linear(44100, 48000, 16, 2);
    ASSERT_NE(st, nullptr);
    RES_LinearSRC_SetSpeedAdjust(st.get(), 50);  // not compared
    EXPECT_EQ(RES_LinearSRC_CheckUpdate(st.get(), 44100, 48000, 16, 2), 0);
    EXPECT_EQ(RES_LinearSRC_CheckUpdate(st.get(), 48000, 48000, 16, 2), 1);
    EXPECT_EQ(RES_LinearSRC_CheckUpdate(st.get(), 44100, 44100, 16, 2), 1);
    EXPECT_EQ(RES_LinearSRC_CheckUpdate(st.get(), 44100, 48000, 24, 2), 1);
    EXPECT_EQ(RES_LinearSRC_CheckUpdate(st.get(), 44100, 48000, 16, 1), 1);
    EXPECT_EQ(RES_LinearSRC_CheckUpdate(st.get(), 8000, 16000, 32, 6), 1);
}

// A state in mid-stream: adjustment 50, a position and a stored frame.
Linear midstream_state()
{
    Linear st = make_linear(44100, 48000, 16, 2);
    RES_LinearSRC_SetSpeedAdjust(st.get(), 50);
    zt::process<int16_t>(st.get(), {1000, -1000, 2000, -2000, 3000, -3000});
    return st;
}

TEST(LinearUpdate, SameParametersKeepEverything)
{
    Linear st = midstream_state();
    ASSERT_NE(st, nullptr);
    ASSERT_NE(st->s32Pos, 0);
    ASSERT_EQ(st->as32LastFrame[0], 3000);
    const RES_LinearSRC_State before = *st;
    RES_LinearSRC_UpdateChange(st.get(), 44100, 48000, 16, 2);
    EXPECT_TRUE(zt::same_record(*st, before));
    EXPECT_EQ(st->s32SpeedAdjust, 50);
}

TEST(LinearUpdate, ChangedParametersResetAsNew)
{
    Linear st = midstream_state();
    ASSERT_NE(st, nullptr);
    RES_LinearSRC_SetSpeedAdjust(st.get(), 0);  // leaves a refresh pending
    ASSERT_EQ(st->bRefresh, 1);
    RES_LinearSRC_UpdateChange(st.get(), 44100, 48000, 32, 2);
    EXPECT_EQ(st->s32BitWidth, 32);
    EXPECT_EQ(st->s32Channels, 2);
    EXPECT_EQ(st->s32Step, 44100);
    EXPECT_EQ(st->s32InRate, 44100);
    EXPECT_EQ(st->s32OutRate, 48000);
    EXPECT_EQ(st->s32Pos, 0);
    EXPECT_EQ(st->bRefresh, 0);
    EXPECT_EQ(st->s32SpeedAdjust, 0);
    EXPECT_EQ(st->s32IvtSf, 22369);
    EXPECT_EQ(st->as32LastFrame[0], 0);
    EXPECT_EQ(st->as32LastFrame[1], 0);

    // More channels: all of the new ones are silent.
    RES_LinearSRC_UpdateChange(st.get(), 8000, 16000, 16, 10);
    EXPECT_EQ(st->s32IvtSf, 67109);
    for (int32_t slot : st->as32LastFrame) {
        EXPECT_EQ(slot, 0);
    }
}

// An output rate outside the table gets its computed reciprocal at an
// update, not the previous rate's: otherwise the weights sum to 3.7 and a
// constant signal comes out clamped.
TEST(LinearUpdate, OutputRateOutsideTableGetsItsOwnReciprocal)
{
    Linear st = make_linear(192000, 48000, 16, 1);
    ASSERT_NE(st, nullptr);
    RES_LinearSRC_UpdateChange(st.get(), 192000, 176400, 16, 1);
    EXPECT_EQ(st->s32IvtSf, 6086);

    Linear fresh = make_linear(192000, 176400, 16, 1);
    ASSERT_NE(fresh, nullptr);
    const std::vector<int16_t> in(400, 8000);
    const auto got = zt::process(st.get(), in);
    EXPECT_EQ(got, zt::process(fresh.get(), in));
    ASSERT_GT(got.size(), 300u);
    // After the first interval (from the silent frame) the constant stays,
    // within the rounding of the Q30 weights.
    for (size_t i = 2; i < got.size(); ++i) {
        EXPECT_GE(got[i], 7990) << i;
        EXPECT_LE(got[i], 8000) << i;
    }
}

TEST(LinearUpdate, RefusedParametersChangeNothing)
{
    Linear st = midstream_state();
    ASSERT_NE(st, nullptr);
    const RES_LinearSRC_State before = *st;
    const int32_t refused[][3] = {
        {44100, 48000, 0},
        {44100, 48000, 11},
        {0, 48000, 2},
        {-1, 48000, 2},
        {ZU_LINEAR_MAX_RATE + 1, 48000, 2},
        {44100, 0, 2},
        {44100, INT32_MIN, 2},
        {44100, ZU_LINEAR_MAX_RATE + 1, 2},
    };
    for (const auto &r : refused) {
        RES_LinearSRC_UpdateChange(st.get(), r[0], r[1], 16, r[2]);
        EXPECT_TRUE(zt::same_record(*st, before)) << r[0] << " -> " << r[1] << ", " << r[2];
    }
}

TEST(LinearSpeedAdjust, StepAndRefreshSequence)
{
    Linear st = make_linear(44100, 48000, 16, 1);
    ASSERT_NE(st, nullptr);
    struct Stage {
        int32_t adjust;
        int32_t step, stored_adjust, refresh;
        bool consume;  // run a processing call afterwards, clearing the refresh
    };
    const Stage stages[] = {
        {5, 44320, 5, 1, false},       // 44320.5 truncated; zero to non-zero
        {-100, 39690, -100, 1, true},  // between two non-zero values: left as it was
        {100, 48510, 100, 0, false},   // ... also when it was clear
        {101, 48510, 100, 0, false},   // ignored
        {-101, 48510, 100, 0, false},  // ignored
        {0, 44100, 0, 1, true},        // back to zero
        {0, 44100, 0, 0, false},       // the same again: nothing
    };
    for (const Stage &s : stages) {
        SCOPED_TRACE(s.adjust);
        RES_LinearSRC_SetSpeedAdjust(st.get(), s.adjust);
        EXPECT_EQ(st->s32Step, s.step);
        EXPECT_EQ(st->s32SpeedAdjust, s.stored_adjust);
        EXPECT_EQ(st->bRefresh, s.refresh);
        if (s.consume) {
            zt::process<int16_t>(st.get(), {1, 2, 3});
            EXPECT_EQ(st->bRefresh, 0);
        }
    }
    // Position and stored frame are not the adjustment's business.
    const int32_t pos = st->s32Pos;
    RES_LinearSRC_SetSpeedAdjust(st.get(), -37);
    EXPECT_EQ(st->s32Step, 44100 * 963 / 1000);
    EXPECT_EQ(st->s32Pos, pos);
    EXPECT_EQ(st->as32LastFrame[0], 3);
}

// At 1 Hz a negative adjustment would give a step of 0, which never ends an
// interval: it is ignored.  A positive one is fine (step stays 1).
TEST(LinearSpeedAdjust, IgnoresAdjustmentThatStopsThePosition)
{
    Linear st = make_linear(1, 8000, 16, 1);
    ASSERT_NE(st, nullptr);
    for (int32_t v : {-1, -50, -100}) {
        RES_LinearSRC_SetSpeedAdjust(st.get(), v);
        EXPECT_EQ(st->s32Step, 1);
        EXPECT_EQ(st->s32SpeedAdjust, 0);
        EXPECT_EQ(st->bRefresh, 0);
    }
    RES_LinearSRC_SetSpeedAdjust(st.get(), 100);
    EXPECT_EQ(st->s32Step, 1);
    EXPECT_EQ(st->s32SpeedAdjust, 100);
    // From a non-zero adjustment too.
    RES_LinearSRC_SetSpeedAdjust(st.get(), -100);
    EXPECT_EQ(st->s32SpeedAdjust, 100);
    // 2 Hz at -100 is still 1 Hz.
    Linear two = make_linear(2, 8000, 16, 1);
    RES_LinearSRC_SetSpeedAdjust(two.get(), -100);
    EXPECT_EQ(two->s32Step, 1);
    // The largest rate at +100 does not overflow.
    Linear big = make_linear(ZU_LINEAR_MAX_RATE, 48000, 16, 1);
    RES_LinearSRC_SetSpeedAdjust(big.get(), 100);
    EXPECT_EQ(big->s32Step, 2147482);
}

TEST(LinearCheckDoSRC, EqualRatesFollowTheAdjustmentAndTheRefresh)
{
    Linear st = make_linear(48000, 48000, 16, 1);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(RES_LinearSRC_CheckDoSRC(st.get()), 0);
    RES_LinearSRC_SetSpeedAdjust(st.get(), 10);
    EXPECT_EQ(st->s32Step, 48480);
    EXPECT_EQ(RES_LinearSRC_CheckDoSRC(st.get()), 1);
    zt::process<int16_t>(st.get(), {1, 2});
    RES_LinearSRC_SetSpeedAdjust(st.get(), 0);
    EXPECT_EQ(RES_LinearSRC_CheckDoSRC(st.get()), 1);
    zt::process<int16_t>(st.get(), {});  // no frame: the refresh stays
    EXPECT_EQ(RES_LinearSRC_CheckDoSRC(st.get()), 1);
    zt::process<int16_t>(st.get(), {3});
    EXPECT_EQ(RES_LinearSRC_CheckDoSRC(st.get()), 0);

    Linear up = make_linear(44100, 48000, 16, 1);
    EXPECT_EQ(RES_LinearSRC_CheckDoSRC(up.get()), 1);
}

// A null state: every call does nothing and gives 0, the bound excepted.
TEST(LinearNullState, EveryCallIsHarmless)
{
    int16_t in[4] = {1, 2, 3, 4};
    int16_t out[8] = {};
    RES_LinearSRC_Destroy(nullptr);
    EXPECT_EQ(RES_LinearSRC_GetMaxOutputNum(nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(RES_LinearSRC_CheckUpdate(nullptr, 44100, 48000, 16, 2), 0);
    RES_LinearSRC_UpdateChange(nullptr, 44100, 48000, 16, 2);
    EXPECT_EQ(RES_LinearSRC_CheckDoSRC(nullptr), 0);
    RES_LinearSRC_SetSpeedAdjust(nullptr, 10);
    EXPECT_EQ(RES_LinearSRC_ProcessFrame(nullptr, in, out, 4), 0);
    for (int16_t s : out) {
        EXPECT_EQ(s, 0);
    }
}

}  // namespace
