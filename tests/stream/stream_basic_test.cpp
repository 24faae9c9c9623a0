// The stream against its engine on chosen pairs, in each format and mode.
#include "stream_harness.h"

namespace {

struct Pair {
    int32_t in, out, channels;
};

// One pair of each engine and path: integer-ratio up and down, pass-through,
// polyphase 8 and 16 taps (16-bit and wide), linear (downward, many
// channels, odd rates).
constexpr Pair kPairs[] = {
    {8000, 16000, 1},  {48000, 8000, 2},  {44100, 44100, 2}, {44100, 48000, 2}, {8000, 12000, 1},
    {16000, 48000, 2}, {48000, 44100, 2}, {44100, 48000, 6}, {7000, 48000, 3},  {44100, 22050, 1},
};

constexpr int32_t kFormats[] = {ZU_STREAM_S16, ZU_STREAM_S32, ZU_STREAM_F32};

// Both modes run on the same input and are compared with one reference taken straight from the
// engine. Latency output must equal the reference from its first frame, and aligned output must
// equal it from frame d on.
TEST(StreamBasic, LatencyIsTheEngineAndAlignedIsItShifted)
{
    const int64_t n = 5001;
    for (const Pair &p : kPairs) {
        for (int32_t f : kFormats) {
            SCOPED_TRACE(testing::Message()
                         << p.in << " -> " << p.out << " x" << p.channels << " " << zt::format_name(f));
            const zt::Samples in = zt::random_input(f, p.channels, n, 7);
            const zu_stream_config lat = zt::make_config(p.in, p.out, p.channels, f, ZU_STREAM_LATENCY);
            const zu_stream_config ali = zt::make_config(p.in, p.out, p.channels, f, ZU_STREAM_ALIGNED);
            const zt::Samples got_lat = zt::convert(lat, in);
            const zt::Samples got_ali = zt::convert(ali, in);
            // The length follows from the rates alone: 5001 frames at 8000 -> 16000 give 10002.
            // Aligned output must have just this length, while latency output may be longer, as it
            // begins with the delay and still has to bring out the last input.
            const int64_t total = zt::expected_frames(n, p.in, p.out);
            EXPECT_EQ(got_ali.frames(), total);
            EXPECT_GE(got_lat.frames(), total);
            if (f == ZU_STREAM_F32) {
                continue;  // the float path is checked against the word path elsewhere
            }
            const int32_t kind = zt::engine_kind(lat);
            const int64_t d = zt::delay_frames(lat);
            // The two slices below end at got_lat.frames() and at d + total. Asking for the sum of
            // all three covers both, whichever is longer.
            const zt::Samples ref = zt::engine_output(lat, kind, in, got_lat.frames() + d + total);
            EXPECT_TRUE(got_lat.bytes == ref.slice(0, got_lat.frames()).bytes)
                << "latency output is not the engine's";
            EXPECT_TRUE(got_ali.bytes == ref.slice(d, total).bytes)
                << "aligned output is not the engine's shifted by " << d;
        }
    }
}

// The run without block lists is the reference. Any other cut of the same input, with any room for
// output, must give the same bytes, so no state may depend on where a call ends.
TEST(StreamBasic, BlocksAndCapacitiesDoNotChangeTheOutput)
{
    const int64_t n = 9000;
    for (const Pair &p : kPairs) {
        for (int32_t f : kFormats) {
            for (int32_t mode : {ZU_STREAM_LATENCY, ZU_STREAM_ALIGNED}) {
                SCOPED_TRACE(testing::Message() << p.in << " -> " << p.out << " x" << p.channels << " "
                                                << zt::format_name(f) << " mode " << mode);
                const zt::Samples in = zt::random_input(f, p.channels, n, 11);
                const zu_stream_config c = zt::make_config(p.in, p.out, p.channels, f, mode);
                const zt::Samples one = zt::convert(c, in);
                const auto blocks = zt::random_blocks(static_cast<size_t>(n), 0, 5000, 3);
                // The 100000 passed for the capacities is more than the longest output here: 9000
                // frames at 7000 -> 48000 make about 61714.
                const auto caps = zt::random_blocks(100000, 1, 5000, 5);
                EXPECT_TRUE(zt::convert(c, in, blocks, caps).bytes == one.bytes);
                // The second pass uses bounds of 0 and 7 for the input and 0 and 3 for the room,
                // so output often has to wait for a later call.
                const auto small = zt::random_blocks(static_cast<size_t>(n), 0, 7, 9);
                const auto tiny = zt::random_blocks(100000, 0, 3, 13);
                EXPECT_TRUE(zt::convert(c, in, small, tiny).bytes == one.bytes);
            }
        }
    }
}

TEST(StreamBasic, ResetIsFreshAndDrainIsIdempotent)
{
    const zu_stream_config c = zt::make_config(44100, 48000, 2, ZU_STREAM_S16, ZU_STREAM_ALIGNED);
    const zt::Samples in = zt::random_input(ZU_STREAM_S16, 2, 3001, 17);
    const zt::Samples fresh = zt::convert(c, in);
    zu_stream *st = zu_stream_create(&c, nullptr);
    // Other input of another length goes through first, so that reset has real history to clear.
    // The run ends with the stream drained, which the next two calls rely on.
    zt::run_stream(st, zt::random_input(ZU_STREAM_S16, 2, 777, 19), {}, {});
    int16_t out[64];
    // Starting at -1 shows that drain itself wrote the 0.
    int32_t w = -1;
    EXPECT_EQ(zu_stream_drain(st, out, 32, &w), ZU_STREAM_OK);
    EXPECT_EQ(w, 0);
    // A drained stream refuses input until it is reset, even with room for output. Both count
    // pointers are null here, and the code must still come back.
    EXPECT_EQ(zu_stream_process(st, in.bytes.data(), 1, nullptr, out, 32, nullptr), ZU_STREAM_E_DRAINED);
    ASSERT_EQ(zu_stream_reset(st), ZU_STREAM_OK);
    // Equal bytes mean that reset cleared both the filter's history and the drained state.
    EXPECT_TRUE(zt::run_stream(st, in, {}, {}).bytes == fresh.bytes);
    zu_stream_free(st);
}

TEST(StreamBasic, NamesTheEngine)
{
    const zu_stream_config c = zt::make_config(44100, 48000, 2, ZU_STREAM_S16, ZU_STREAM_LATENCY);
    zu_stream *st = zu_stream_create(&c, nullptr);
    EXPECT_EQ(zu_stream_engine(st), ZU_STREAM_ENGINE_POLYPHASE);
    EXPECT_STREQ(zu_stream_engine_name(st), "polyphase, 8 taps per wing, RES_res_11_12_mid_filttab");
    int64_t num = 0;
    int64_t den = 0;
    EXPECT_EQ(zu_stream_delay(st, &num, &den, nullptr), ZU_STREAM_OK);
    // With T = 8 taps per wing, U = 160 and D = 147 (48000 / 44100 reduced), this is 2559 / 294.
    // Both divide by 3, which leaves 853 / 98, about 8.7 output frames.
    EXPECT_EQ(num, (2 * 8 * 160 - 1) / 3);  // (2TU - 1) / 2D, reduced
    EXPECT_EQ(den, 2 * 147 / 3);
    zu_stream_free(st);
}

}  // namespace

// A capacity of max_output(n) always takes all n frames, also where it is 0
// (the first frames of an aligned stream only fill the filter's look-ahead).
TEST(StreamBasic, TheOutputBoundTakesTheWholeBlock)
{
    for (int32_t quality : {ZU_STREAM_QUALITY_EXACT, ZU_STREAM_QUALITY_HIGH}) {
        for (const Pair &p : kPairs) {
            for (int32_t mode : {ZU_STREAM_LATENCY, ZU_STREAM_ALIGNED}) {
                SCOPED_TRACE(testing::Message() << p.in << " -> " << p.out << " x" << p.channels << " quality "
                                                << quality << " mode " << mode);
                zu_stream_config c = zt::make_config(p.in, p.out, p.channels, ZU_STREAM_S32, mode);
                c.quality = quality;
                zu_stream *st = zu_stream_create(&c, nullptr);
                // The stream must exist before its bound is asked for, since max_output gives 0
                // for a null stream and the cause would be hidden.
                ASSERT_NE(st, nullptr);
                const zt::Samples in = zt::random_input(ZU_STREAM_S32, p.channels, 400, 23);
                std::vector<int32_t> out;
                int64_t pos = 0;
                for (int32_t n : zt::random_blocks(400, 1, 7, 29)) {
                    // The bound is asked for again before each block, because it depends on how
                    // far the stream has come: it can be 0 at the start and not later.
                    const int32_t cap = zu_stream_max_output(st, n);
                    // The extra frame keeps out.data() pointing at real storage when cap is 0. The
                    // call is still told cap, not cap + 1.
                    out.assign(static_cast<size_t>(cap + 1) * static_cast<size_t>(p.channels), 0);
                    int32_t used = -1;
                    ASSERT_EQ(zu_stream_process(st, in.bytes.data() + pos * in.frame_bytes(), n, &used, out.data(),
                                                cap, nullptr),
                              ZU_STREAM_OK);
                    // A short count means the bound was too low. It would also put pos, and with
                    // it the next input address, out of step with the blocks.
                    ASSERT_EQ(used, n) << "at frame " << pos << ", capacity " << cap;
                    pos += n;
                }
                zu_stream_free(st);
            }
        }
    }
}
