// The band-limited presets through the stream, on the real engine: in
// latency mode the stream gives the engine's own bits (made here with the
// engine's own calls), in aligned mode exactly round(n * out / in) frames;
// the delay, reset, name and in-place ratio changes are the engine's.
#include <cmath>
#include <cstring>
#include <vector>

#include "bl_engine.h"
#include "stream_harness.h"

namespace {

// Runs the stream at quality HIGH and checks it against zu::bl, driven directly through its own
// create, process and destroy calls. The first test converts the same random input both ways and
// compares bytes and frame counts; the second compares delay, name and output after a reset; the
// third changes the ratio while running and checks the total length. Each test gets its
// configuration from this helper, so the engine made beside a stream must be given the same rates,
// channels, preset and sample width.
zu_stream_config config(int32_t in, int32_t out, int32_t ch, int32_t format, int32_t mode)
{
    zu_stream_config c = zt::make_config(in, out, ch, format, mode);
    c.quality = ZU_STREAM_QUALITY_HIGH;
    return c;
}

constexpr int32_t kFormats[] = {ZU_STREAM_S16, ZU_STREAM_S32, ZU_STREAM_F32};

// Rates in Hz and the channel count. The kPairs rows cover a ratio above one, one below, one that
// is almost 1:1, and an 8:1 reduction with 32 channels.
struct Pair {
    int32_t in, out, channels;
};
constexpr Pair kPairs[] = {{44100, 48000, 2}, {48000, 44100, 1}, {8000, 8001, 3}, {96000, 12000, 32}};

// The engine's own latency-mode output for the input followed by silence,
// as many frames as `frames`, in the stream's sample form (S32 words; F32 is
// left to the float tests).
zt::Samples engine_own(const zu_stream_config &c, const zt::Samples &in, int64_t frames)
{
    // S32 and F32 both select the wide path here; the caller leaves F32 out, so the wide buffers
    // hold integer words.
    const bool wide = c.format != ZU_STREAM_S16;
    zu::bl::Engine *e = zu::bl::create(c.in_rate, c.out_rate, c.channels, static_cast<zu::bl::Preset>(c.quality),
                                       wide, false);
    EXPECT_NE(e, nullptr);
    zt::Samples out{c.format, c.channels, {}};
    const size_t ch = static_cast<size_t>(c.channels);
    // Both sample widths get a buffer, though a run uses one of them. A call passes in one frame
    // and has room for 64, well above the 1.09 output frames per input frame of the steepest ratio
    // in kPairs.
    std::vector<int16_t> i16(ch), o16(64 * ch);
    std::vector<int32_t> i32(ch), o32(64 * ch);
    // The loop is bounded by output, not input: once the input is used up it goes on with silence
    // until enough frames are out. The last call can overshoot, which is why the caller slices the
    // result.
    for (int64_t pos = 0; out.frames() < frames; ++pos) {
        for (size_t k = 0; k < ch; ++k) {
            const size_t i = static_cast<size_t>(pos) * ch + k;
            // The position is tested before the read, so in.at() is not called beyond the last
            // input frame.
            const int32_t v = pos < in.frames() ? in.at(i) : 0;
            i16[k] = static_cast<int16_t>(v);
            // Wide samples carry 24 bits in the top of the word, so the low byte is cleared:
            // 0x123456FF goes in as 0x12345600. The stream's bits can match only if it drops that
            // byte as well.
            i32[k] = static_cast<int32_t>(static_cast<uint32_t>(v) & ~0xFFu);
        }
        int32_t used = 0;
        int32_t written = 0;
        // The casts give both arms of each conditional a common void pointer type; int32_t and
        // int16_t pointers would not compile together.
        zu::bl::process(e, wide ? static_cast<const void *>(i32.data()) : i16.data(), 1,
                        wide ? static_cast<void *>(o32.data()) : o16.data(), 64, &used, &written);
        for (size_t k = 0; k < static_cast<size_t>(written) * ch; ++k) {
            out.push(wide ? o32[k] : o16[k]);
        }
    }
    zu::bl::destroy(e);
    return out;
}

TEST(StreamBandLimited, AlignedTotalAndLatencyOutput)
{
    for (const Pair &p : kPairs) {
        for (int32_t f : kFormats) {
            SCOPED_TRACE(testing::Message()
                         << p.in << " -> " << p.out << " x" << p.channels << " " << zt::format_name(f));
            const int64_t n = 3001;
            const zt::Samples in = zt::random_input(f, p.channels, n, 71);
            const zt::Samples ali = zt::convert(config(p.in, p.out, p.channels, f, ZU_STREAM_ALIGNED), in);
            // Aligned mode depends on the frame count alone: 3001 frames at 44100 -> 48000 are
            // 3266.39, so 3266, and at 96000 -> 12000 they are 375.125, so 375.
            EXPECT_EQ(ali.frames(), zt::expected_frames(n, p.in, p.out));
            const zu_stream_config lc = config(p.in, p.out, p.channels, f, ZU_STREAM_LATENCY);
            const zt::Samples lat = zt::convert(lc, in);
            // Through the tail: output up to input time n - 1 + 2 * lag.
            int64_t num = 0;
            int64_t den = 1;
            zu_stream *st = zu_stream_create(&lc, nullptr);
            zu_stream_delay(st, &num, &den, nullptr);
            zu_stream_free(st);
            // The delay num / den is in output frames; multiplying by in / out turns it into input
            // frames. The next check multiplies back to prove that the division left no remainder.
            const int64_t lag = num * p.in / (den * p.out);
            EXPECT_EQ(num * p.in, lag * den * p.out);
            // Output frame k lies at input time k * in / out, so this counts the k up to the end
            // time, plus one for frame 0. Were the lag 10 at 8:1, the end would be 3020, 3020 / 8
            // = 377.5, and the count 378.
            EXPECT_EQ(lat.frames(), static_cast<int64_t>(std::floor((n - 1 + 2.0 * lag) * p.out / p.in)) + 1);
            if (f != ZU_STREAM_F32) {
                const zt::Samples own = engine_own(lc, in, lat.frames());
                EXPECT_TRUE(own.slice(0, lat.frames()).bytes == lat.bytes);
            }
            const zu_stream_config ac = config(p.in, p.out, p.channels, f, ZU_STREAM_ALIGNED);
            const auto blocks = zt::random_blocks(static_cast<size_t>(n), 0, 5000, 73);
            const auto caps = zt::random_blocks(100000, 1, 300, 79);
            // Cutting the input and the output room differently must not change a byte in either
            // mode.
            EXPECT_TRUE(zt::convert(ac, in, blocks, caps).bytes == ali.bytes);
            EXPECT_TRUE(zt::convert(lc, in, blocks, caps).bytes == lat.bytes);
        }
    }
}

TEST(StreamBandLimited, DelayResetAndName)
{
    const zu_stream_config c = config(44100, 48000, 2, ZU_STREAM_S32, ZU_STREAM_LATENCY);
    zu_stream *st = zu_stream_create(&c, nullptr);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(zu_stream_engine(st), ZU_STREAM_ENGINE_BANDLIMITED);
    zu::bl::Engine *e = zu::bl::create(44100, 48000, 2, zu::bl::Preset::high, true, false);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(zu_stream_engine_name(st), zu::bl::name(e));
    int64_t num = 0;
    int64_t den = 0;
    ASSERT_EQ(zu_stream_delay(st, &num, &den, nullptr), ZU_STREAM_OK);
    // Cross-multiplied to stay in integers: the engine's latency is in input frames, the stream's
    // in output frames. A latency of 147 would have to be reported as 160.
    EXPECT_EQ(num * 44100, den * zu::bl::latency_frames(e) * 48000);
    zu::bl::destroy(e);
    const zt::Samples in = zt::random_input(ZU_STREAM_S32, 2, 2000, 83);
    const zt::Samples fresh = zt::run_stream(st, in, {}, {});
    // run_stream leaves the stream drained, so the second run needs this reset; equal bytes then
    // show that no history survived it.
    ASSERT_EQ(zu_stream_reset(st), ZU_STREAM_OK);
    EXPECT_TRUE(zt::run_stream(st, in, {}, {}).bytes == fresh.bytes);
    // S32 output words have their low byte clear.
    for (size_t i = 0; i < static_cast<size_t>(fresh.frames() * 2); ++i) {
        ASSERT_EQ(fresh.at(i) & 0xFF, 0);
    }
    zu_stream_free(st);
}

TEST(StreamBandLimited, RatesAndDriftMoveTheRatioOrMakeANewEngine)
{
    const zu_stream_config c = config(44100, 48000, 1, ZU_STREAM_S16, ZU_STREAM_ALIGNED);
    zu_stream *st = zu_stream_create(&c, nullptr);
    ASSERT_NE(st, nullptr);
    std::vector<int16_t> in(4000, 1000), out(30000);
    int32_t used = 0;
    int32_t w = 0;
    int64_t total = 0;
    // Aligned output can lag behind its input, so the single counts are not checked, just their
    // sum after the drain.
    ASSERT_EQ(zu_stream_process(st, in.data(), 4000, &used, out.data(), 20000, &w), ZU_STREAM_OK);
    total += w;
    ASSERT_EQ(zu_stream_set_drift(st, 1000), ZU_STREAM_OK);  // in place
    EXPECT_EQ(zu_stream_engine(st), ZU_STREAM_ENGINE_BANDLIMITED);
    ASSERT_EQ(zu_stream_process(st, in.data(), 4000, &used, out.data(), 20000, &w), ZU_STREAM_OK);
    total += w;
    ASSERT_EQ(zu_stream_set_rates(st, 8000, 48000),
              ZU_STREAM_OK);  // 6:1, in place: an upsampler's filter serves it
    // This stretch needs the larger room: 4000 frames at 6:1 with the trim make 24024.
    ASSERT_EQ(zu_stream_process(st, in.data(), 4000, &used, out.data(), 30000, &w), ZU_STREAM_OK);
    total += w;
    while (zu_stream_drain(st, out.data(), 1000, &w) == ZU_STREAM_OK && w > 0) {
        total += w;
    }
    EXPECT_EQ(zu_stream_engine(st), ZU_STREAM_ENGINE_BANDLIMITED);
    // Each stretch at its own ratio (the trim stays), rounded once.
    const double want = 4000.0 * 48000 / 44100 + (4000.0 * 48000 / 44100 + 4000.0 * 6) * 1.001;
    EXPECT_EQ(static_cast<double>(total), std::floor(want + 0.5));
    zu_stream_free(st);
}

}  // namespace
