// Worked examples of the linear engine's frame processing: interpolation in
// both sample forms, pass-through, clamping and the hand-over.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "linear_harness.h"
#include "random_stream.h"
#include "zu_linear_src.h"

namespace {

using zt::Linear;
using zt::make_linear;
using S16 = std::vector<int16_t>;
using S32 = std::vector<int32_t>;

TEST(LinearProcess, UpByTwoContinuesAcrossCalls)
{
    Linear st = make_linear(8000, 16000, 16, 1);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(zt::process<int16_t>(st.get(), {1000, 2000, 3000, 4000}),
              (S16{0, 500, 1000, 1500, 2000, 2500, 3000, 3500}));
    EXPECT_EQ(st->s32Pos, 0);
    EXPECT_EQ(st->as32LastFrame[0], 4000);
    EXPECT_EQ(zt::process<int16_t>(st.get(), {5000, 6000}), (S16{4000, 4500, 5000, 5500}));
}

// One output per 48000 / 44100 of an input interval; weights rounded down.
TEST(LinearProcess, DownFrom48000To44100)
{
    Linear st = make_linear(48000, 44100, 16, 1);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(zt::process<int16_t>(st.get(), {1001, 1001, 1001, 1001}), (S16{0, 1000, 996, 996}));
    EXPECT_EQ(st->s32Pos, 15600);
}

// Six input frames per output frame; 8000 * 134217 < 2^30 makes each 4 low.
TEST(LinearProcess, DownBySixSkipsIntervals)
{
    Linear st = make_linear(48000, 8000, 16, 1);
    ASSERT_NE(st, nullptr);
    S16 in;
    for (int i = 0; i < 24; ++i) {
        in.push_back(static_cast<int16_t>(100 * i));
    }
    EXPECT_EQ(zt::process(st.get(), in), (S16{0, 496, 1096, 1696}));
    EXPECT_EQ(st->s32Pos, 0);
    EXPECT_EQ(st->as32LastFrame[0], 2300);
}

// Rounding toward minus infinity: negative samples come out larger in size.
TEST(LinearProcess, StereoUpFrom44100To48000)
{
    Linear st = make_linear(44100, 48000, 16, 2);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(zt::process<int16_t>(st.get(), {1000, -1000, 2000, -2000, 3000, -3000}),
              (S16{0, 0, 916, -920, 1832, -1840, 2752, -2760}));
    EXPECT_EQ(st->s32Pos, 32400);
    EXPECT_EQ(st->as32LastFrame[0], 3000);
    EXPECT_EQ(st->as32LastFrame[1], -3000);
}

// 32-bit words keep 16 significant bits in the upper half when interpolated.
TEST(LinearProcess, WordsCarry16BitsInTheUpperHalf)
{
    Linear st = make_linear(8000, 16000, 32, 1);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(
        zt::process<int32_t>(st.get(), {0x12345678, 0x12345678, -0x12345678}),
        (S32{0x00000000, 0x091A0000, 0x12340000, 0x12340000, 0x12340000, static_cast<int32_t>(0xFFFF0000u)}));
    EXPECT_EQ(st->as32LastFrame[0], -0x12345678);
}

// Equal rates copy every bit, in both widths and with any bit width but 16
// taken as 32-bit words; nothing of the state moves.
TEST(LinearProcess, EqualRatesPassThroughUnchanged)
{
    Linear st = make_linear(44100, 44100, 32, 2);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(zt::process<int32_t>(st.get(), {0x12345678, -5}), (S32{0x12345678, -5}));
    EXPECT_EQ(st->s32Pos, 0);
    EXPECT_EQ(st->as32LastFrame[0], 0);

    Linear wide = make_linear(96000, 96000, 24, 3);
    const S32 w = zt::random_s32(3 * 777, 11);
    EXPECT_EQ(zt::process(wide.get(), w), w);
    Linear narrow = make_linear(8000, 8000, 16, 10);
    const S16 n = zt::random_s16(10 * 333, 12);
    EXPECT_EQ(zt::process(narrow.get(), n), n);
}

// Any bit width other than 16 interpolates 32-bit words.
TEST(LinearProcess, OtherBitWidthsAreWords)
{
    for (int32_t bw : {18, 20, 24, 32, 0, -16}) {
        Linear st = make_linear(8000, 16000, bw, 1);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(zt::process<int32_t>(st.get(), {0x12345678}), (S32{0, 0x091A0000})) << bw;
    }
}

// 16000 -> 16000 at -50 (step 15200), three frames a call: full-scale input
// stays in range at the clamp, where an unclamped word would turn negative.
// The first call (positions 0, 15200, 14400) gives the listed value each
// time; later positions of 32767 round down to 32760 at some positions, the
// clamped cases stay exact.
TEST(LinearProcess, ClampsAtFullScale)
{
    struct Case {
        int32_t bit_width;
        int32_t in, expected, later_min;
    };
    const Case cases[] = {
        {32, INT32_MAX, 0x7FFF0000, 0x7FFF0000},
        {32, INT32_MIN, INT32_MIN, INT32_MIN},
        {16, -32768, -32768, -32768},
        {16, 32767, 32764, 32760},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bit_width << ": " << c.in);
        Linear st = make_linear(16000, 16000, c.bit_width, 1);
        ASSERT_NE(st, nullptr);
        RES_LinearSRC_SetSpeedAdjust(st.get(), -50);
        ASSERT_EQ(st->s32Step, 15200);
        std::vector<int64_t> got;
        for (int call = 0; call < 4; ++call) {
            if (c.bit_width == 16) {
                const auto y = zt::process(st.get(), S16(3, static_cast<int16_t>(c.in)));
                got.insert(got.end(), y.begin(), y.end());
            } else {
                const auto y = zt::process(st.get(), S32(3, c.in));
                got.insert(got.end(), y.begin(), y.end());
            }
            if (call == 0) {
                EXPECT_EQ(got, std::vector<int64_t>(3, c.expected));
            }
        }
        EXPECT_EQ(got.size(), 12u);
        for (int64_t v : got) {
            EXPECT_GE(v, c.later_min);
            EXPECT_LE(v, c.expected);
        }
    }
}

// 48000 -> 48000: pass-through, interpolation after an adjustment of 10, and
// back: the stored frame comes out first, then the block unchanged.
TEST(LinearHandOver, EqualRatesIntoInterpolationAndBack)
{
    Linear st = make_linear(48000, 48000, 16, 2);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(zt::process<int16_t>(st.get(), {1, -1, 2, -2, 3, -3}), (S16{1, -1, 2, -2, 3, -3}));

    RES_LinearSRC_SetSpeedAdjust(st.get(), 10);
    EXPECT_EQ(zt::process<int16_t>(st.get(), {100, -100, 200, -200, 300, -300, 400, -400}),
              (S16{96, -100, 196, -204, 296, -304}));
    EXPECT_EQ(st->s32Pos, 1440);
    EXPECT_EQ(st->as32LastFrame[0], 400);
    EXPECT_EQ(st->as32LastFrame[1], -400);
    EXPECT_EQ(st->bRefresh, 0);

    RES_LinearSRC_SetSpeedAdjust(st.get(), 0);
    EXPECT_EQ(zt::process<int16_t>(st.get(), {500, -500, 600, -600}), (S16{400, -400, 500, -500, 600, -600}));
    EXPECT_EQ(zt::process<int16_t>(st.get(), {700, -700}), (S16{700, -700}));
}

// The hand-over back to pass-through writes the low 16 bits of each stored
// slot, or the whole word.
TEST(LinearHandOver, BackToPassThroughWritesStoredFrameInEitherWidth)
{
    Linear st = make_linear(48000, 48000, 32, 1);
    ASSERT_NE(st, nullptr);
    RES_LinearSRC_SetSpeedAdjust(st.get(), 10);
    zt::process<int32_t>(st.get(), {5, 6, -0x12345678});
    RES_LinearSRC_SetSpeedAdjust(st.get(), 0);
    EXPECT_EQ(zt::process<int32_t>(st.get(), {7}), (S32{-0x12345678, 7}));
}

// Unequal rates, switch to a non-zero adjustment: re-seed from the block's
// first frame, dropping the stored one; the position goes on.
TEST(LinearHandOver, ReseedDropsStoredFrame)
{
    Linear st = make_linear(44100, 48000, 16, 1);
    ASSERT_NE(st, nullptr);
    zt::process<int16_t>(st.get(), {1000, 1000});
    EXPECT_EQ(st->s32Pos, 36300);
    RES_LinearSRC_SetSpeedAdjust(st.get(), 20);
    EXPECT_EQ(zt::process<int16_t>(st.get(), {2000, 3000, 4000}), (S16{2752, 3688}));
    EXPECT_EQ(st->s32Pos, 30264);
    EXPECT_EQ(st->as32LastFrame[0], 4000);
}

// 48000 -> 48000 at -100: the first call re-seeds and interpolates 1023
// frames; both calls exceed the nominal bound of 1025.
TEST(LinearHandOver, NegativeAdjustmentYieldsMoreThanNominal)
{
    Linear st = make_linear(48000, 48000, 16, 1);
    ASSERT_NE(st, nullptr);
    RES_LinearSRC_SetSpeedAdjust(st.get(), -100);
    ASSERT_EQ(st->s32Step, 43200);
    const S16 in = zt::random_s16(2048, 5);
    EXPECT_EQ(zt::process(st.get(), S16(in.begin(), in.begin() + 1024)).size(), 1137u);
    EXPECT_EQ(zt::process(st.get(), S16(in.begin() + 1024, in.end())).size(), 1138u);
}

// A 0-frame call leaves a pending refresh; the next single frame on equal
// rates gives the stored frame and itself.
TEST(LinearHandOver, EmptyCallKeepsRefreshPending)
{
    Linear st = make_linear(48000, 48000, 16, 1);
    ASSERT_NE(st, nullptr);
    RES_LinearSRC_SetSpeedAdjust(st.get(), 30);
    zt::process<int16_t>(st.get(), {10, 20, 30});
    RES_LinearSRC_SetSpeedAdjust(st.get(), 0);
    const RES_LinearSRC_State before = *st;
    EXPECT_EQ(zt::process<int16_t>(st.get(), {}), S16{});
    EXPECT_TRUE(zt::same_record(*st, before));
    EXPECT_EQ(zt::process<int16_t>(st.get(), {40}), (S16{30, 40}));
}

// With interpolation ahead, a single frame is only stored; the next call
// interpolates from it.
TEST(LinearHandOver, SingleFrameReseedOnlyStores)
{
    Linear st = make_linear(8000, 16000, 16, 1);
    ASSERT_NE(st, nullptr);
    RES_LinearSRC_SetSpeedAdjust(st.get(), 100);  // step 8800
    EXPECT_EQ(zt::process<int16_t>(st.get(), {1000}), S16{});
    EXPECT_EQ(st->as32LastFrame[0], 1000);
    EXPECT_EQ(st->bRefresh, 0);
    // Positions 0 and 8800 of the interval from the stored 1000 to 2000.
    EXPECT_EQ(zt::process<int16_t>(st.get(), {2000}), (S16{1000, 1548}));
}

// Nothing to do: no frames, or a null buffer.  Nothing is read or written and
// a pending refresh stays.
TEST(LinearProcess, RefusedCallsChangeNothing)
{
    Linear st = make_linear(44100, 48000, 16, 2);
    ASSERT_NE(st, nullptr);
    RES_LinearSRC_SetSpeedAdjust(st.get(), 10);
    const RES_LinearSRC_State before = *st;
    int16_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int16_t out[16] = {};
    for (int32_t n : {0, -1, INT32_MIN}) {
        EXPECT_EQ(RES_LinearSRC_ProcessFrame(st.get(), in, out, n), 0) << n;
    }
    EXPECT_EQ(RES_LinearSRC_ProcessFrame(st.get(), nullptr, out, 4), 0);
    EXPECT_EQ(RES_LinearSRC_ProcessFrame(st.get(), in, nullptr, 4), 0);
    EXPECT_TRUE(zt::same_record(*st, before));
    for (int16_t s : out) {
        EXPECT_EQ(s, 0);
    }
}

}  // namespace
