// The stream's properties over every pair of the 13 standard rates, at 1, 2
// and 6 channels, in the three formats: one table per property.
#include "stream_harness.h"
#include "zu_limits.h"

namespace {

// Each entry expands to the rate and a comma; the comma left after the last one is legal in a
// braced list, so kRates follows the shared list without a count to maintain.
#define ZU_RATE_ENTRY(r) r,
constexpr int32_t kRates[] = {ZU_STANDARD_RATES(ZU_RATE_ENTRY)};
#undef ZU_RATE_ENTRY

constexpr int32_t kChannels[] = {1, 2, 6};
constexpr int32_t kFormats[] = {ZU_STREAM_S16, ZU_STREAM_S32, ZU_STREAM_F32};

// Odd, and over one block of the engines.
constexpr int64_t kFrames = 2501;

// Calls fn with a config and fresh random input for every rate pair, channel count and format. The
// seed starts at 1 in each call, so a case gets the same input in every test and every mode, while
// no two cases in a sweep share a seed.
template <typename Fn>
void for_each_case(int32_t mode, Fn &&fn)
{
    uint32_t seed = 1;
    for (int32_t in : kRates) {
        for (int32_t out : kRates) {
            for (int32_t ch : kChannels) {
                for (int32_t f : kFormats) {
                    // Lives to the end of the loop body, so a failed check inside fn or the
                    // harness also names the case.
                    SCOPED_TRACE(testing::Message()
                                 << in << " -> " << out << " x" << ch << " " << zt::format_name(f));
                    fn(zt::make_config(in, out, ch, f, mode), zt::random_input(f, ch, kFrames, seed++));
                    // HasFailure covers the whole running test, not just this sweep: after a
                    // failure in one mode, the sweep of the next mode stops after its first case.
                    if (testing::Test::HasFailure()) {
                        return;  // one failing case tells; the rest would repeat it
                    }
                }
            }
        }
    }
}

TEST(StreamTable, AlignedTotalIsTheRoundedRatio)
{
    for_each_case(ZU_STREAM_ALIGNED, [](const zu_stream_config &c, const zt::Samples &in) {
        // The odd length brings out the rounding: 16000 to 8000 gives 1250.5 frames, which must
        // come out as 1251, and 44100 to 48000 gives 2722.18, so 2722.
        EXPECT_EQ(zt::convert(c, in).frames(), zt::expected_frames(kFrames, c.in_rate, c.out_rate));
    });
}

TEST(StreamTable, LatencyIsTheEngineOwnAndAlignedIsItShiftedByTheDelay)
{
    for_each_case(ZU_STREAM_LATENCY, [](const zu_stream_config &c, const zt::Samples &in) {
        if (c.format == ZU_STREAM_F32) {
            return;  // StreamFloat: the word path with converted samples
        }
        zu_stream_config a = c;
        a.mode = ZU_STREAM_ALIGNED;
        const zt::Samples lat = zt::convert(c, in);
        const zt::Samples ali = zt::convert(a, in);
        const int64_t d = zt::delay_frames(c);
        // Both modes are compared with one reference, long enough for either slice. It runs on
        // into silence because draining yields frames past the end of the input. A reference that
        // came out short would make slice return fewer bytes and the comparison fail.
        const zt::Samples ref = zt::engine_output(c, zt::engine_kind(c), in, lat.frames() + d + ali.frames());
        EXPECT_TRUE(lat.bytes == ref.slice(0, lat.frames()).bytes) << "latency";
        EXPECT_TRUE(ali.bytes == ref.slice(d, ali.frames()).bytes) << "aligned, shifted by " << d;
    });
}

TEST(StreamTable, AnyBlocksAndCapacitiesGiveTheOneCallOutput)
{
    // Shared by both modes and advanced four times per case, so no two cases are cut from the same
    // seeds.
    uint32_t seed = 100;
    for (int32_t mode : {ZU_STREAM_LATENCY, ZU_STREAM_ALIGNED}) {
        for_each_case(mode, [&](const zu_stream_config &c, const zt::Samples &in) {
            const auto blocks = zt::random_blocks(static_cast<size_t>(kFrames), 0, 5000, seed++);
            const auto caps = zt::random_blocks(1000000, 1, 5000, seed++);
            // Small cuts too, where odd frames and the FIFO carry the stream.
            const auto small = zt::random_blocks(static_cast<size_t>(kFrames), 0, 300, seed++);
            // Zero capacities are allowed here: run_stream then passes a null buffer, and its
            // drain goes on, since it ends only when a call writes less than its capacity.
            const auto tiny = zt::random_blocks(1000000, 0, 40, seed++);
            const zt::Samples one = zt::convert(c, in);
            EXPECT_TRUE(zt::convert(c, in, blocks, caps).bytes == one.bytes);
            EXPECT_TRUE(zt::convert(c, in, small, tiny).bytes == one.bytes);
        });
    }
}

TEST(StreamTable, ResetIsFreshAndDrainIsIdempotent)
{
    for (int32_t mode : {ZU_STREAM_LATENCY, ZU_STREAM_ALIGNED}) {
        for_each_case(mode, [](const zu_stream_config &c, const zt::Samples &in) {
            const zt::Samples fresh = zt::convert(c, in);
            zu_stream *st = zu_stream_create(&c, nullptr);
            // Returns from the lambda only; for_each_case then sees the failure and ends the
            // sweep.
            ASSERT_NE(st, nullptr);
            // Halfway, with output left inside, then reset.
            std::vector<unsigned char> buf(64 * in.frame_bytes());
            int32_t used = 0;
            int32_t w = 0;
            // Room for 64 frames only, so the reset has to discard pending output as well as
            // filter history.
            EXPECT_EQ(zu_stream_process(st, in.bytes.data(), 1001, &used, buf.data(), 64, &w), ZU_STREAM_OK);
            EXPECT_EQ(zu_stream_reset(st), ZU_STREAM_OK);
            EXPECT_TRUE(zt::run_stream(st, in, {}, {}).bytes == fresh.bytes) << "reset after a partial stream";
            // Drained: nothing more, however often asked.
            for (int i = 0; i < 3; ++i) {
                // Set to -1 so that the zero checked below must have been written by the call
                // itself.
                w = -1;
                EXPECT_EQ(zu_stream_drain(st, buf.data(), 64, &w), ZU_STREAM_OK);
                EXPECT_EQ(w, 0);
            }
            EXPECT_EQ(zu_stream_reset(st), ZU_STREAM_OK);
            EXPECT_TRUE(zt::run_stream(st, in, {}, {}).bytes == fresh.bytes) << "reset after the drain";
            zu_stream_free(st);
        });
    }
}

}  // namespace

namespace {

// The delay the command-line tool dropped, in double as it computed it:
// the stream's exact fraction rounds to the same frame on every pair.
double tool_delay_out(RES_ResamplerState *h, int32_t in, int32_t out)
{
    // Indexed by s32ProcIndex. The sign picks the delay formula below, and only positive factors
    // enter it by size: factor 2 with 8 taps gives 9 - 1/4 = 8.75 input frames.
    constexpr int32_t kFactors[] = {0, 2, -2, 4, -4, 6, -6};
    double delay_in = 0;
    if (h->bIntRatio == 1) {
        const int32_t f = kFactors[h->s32ProcIndex];
        delay_in = f > 0 ? h->s32Taps + 1 - 1.0 / (2 * f) : (f < 0 ? h->s32Taps + 0.5 : 0.0);
    } else if (h->bLinear != 0) {
        const RES_LinearSRC_State &l = *h->pstLinear;
        // The delay is one input frame when bRefresh and pass agree and none when they differ. The
        // handle must not have processed anything yet, as this reads its starting state.
        const bool pass = l.s32Step == l.s32OutRate;
        delay_in = l.bRefresh != 0 ? (pass ? 1 : 0) : (pass ? 0 : 1);
    } else {
        // With 8 taps and an up factor of 160 this is 8 - 1/320 = 7.997 input frames, or 8.70
        // output frames from 44100 to 48000, which rounds to 9.
        delay_in = h->s32Taps - 1.0 / (2.0 * h->s32UpFactor);
    }
    return delay_in * out / in;
}

TEST(StreamTable, DelayRoundsAsTheToolDid)
{
    for (int32_t in : kRates) {
        for (int32_t out : kRates) {
            for (int32_t ch : {1, 2}) {
                RES_ResamplerState *h = ZU_Resampler_Create(in, out, ch);
                ASSERT_NE(h, nullptr);
                const zu_stream_config c = zt::make_config(in, out, ch, ZU_STREAM_S16, ZU_STREAM_ALIGNED);
                // llround takes halves away from zero and delay_frames takes them up, which is the
                // same for delays that are not negative.
                EXPECT_EQ(zt::delay_frames(c), std::llround(tool_delay_out(h, in, out))) << in << " -> " << out;
                ZU_Resampler_Free(h);
                RES_ResamplerState *w = RES_NEW_ResamplerCreate(in, out, ch, 24, 0);
                // Wide handles that turn out linear are left out, so the 32-bit check covers only
                // the other engines.
                if (w->bLinear == 0) {
                    const zu_stream_config cw = zt::make_config(in, out, ch, ZU_STREAM_S32, ZU_STREAM_ALIGNED);
                    EXPECT_EQ(zt::delay_frames(cw), std::llround(tool_delay_out(w, in, out)))
                        << in << " -> " << out;
                }
                RES_NEW_ResamplerFree(w);
            }
        }
    }
}

}  // namespace
