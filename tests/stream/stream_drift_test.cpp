// Drift trim: the ratio moves by what it says, to about 1 ppm, trims go on
// without a break, and 0 hands back to the exact engine.
#include <cmath>

#include "stream_harness.h"

namespace {

// Feeds n frames in blocks of up to 4096 and returns the number of frames that came out. The
// stream is neither reset nor drained, so a second call goes on where the first stopped, which
// lets a caller run past the start and then measure.
int64_t frames_out(zu_stream *st, int32_t channels, int64_t n)
{
    // A constant level is enough, since only the frame counts are used.
    std::vector<int16_t> in(static_cast<size_t>(4096 * channels), 1000);
    // Room for all a call makes, so that nothing waits inside between the runs.
    std::vector<int16_t> out(static_cast<size_t>(zu_stream_max_output(st, 4096) * channels));
    int64_t total = 0;
    for (int64_t done = 0; done < n;) {
        // The last block is cut to what is left: 100000 frames are 24 blocks of 4096 and one of
        // 1696.
        const int32_t take = static_cast<int32_t>(std::min<int64_t>(4096, n - done));
        int32_t used = 0;
        int32_t written = 0;
        EXPECT_EQ(
            zu_stream_process(st, in.data(), take, &used, out.data(), zu_stream_max_output(st, take), &written),
            ZU_STREAM_OK);
        // Progress follows the frames really taken, so input left over by one call is counted in
        // the next.
        done += used;
        total += written;
    }
    return total;
}

// Counts output over a long run and compares it with the rate ratio times the trim. The length is
// what makes a trim of a few ppm visible: 1 ppm of 4000000 frames is only 4 frames.
TEST(StreamDrift, MovesTheRatioByWhatItSays)
{
    const struct {
        int32_t in, out, ppm;
    } kCases[] = {
        {48000, 48000, 1}, {48000, 48000, -1},  {44100, 48000, 1000},   {48000, 44100, -1000},
        {8000, 48000, 37}, {192000, 8000, 250}, {48000, 48000, 100000}, {48000, 48000, -100000},
    };
    for (const auto &c : kCases) {
        const zu_stream_config cfg = zt::make_config(c.in, c.out, 2, ZU_STREAM_S16, ZU_STREAM_LATENCY);
        zu_stream *st = zu_stream_create(&cfg, nullptr);
        ASSERT_EQ(zu_stream_set_drift(st, c.ppm), ZU_STREAM_OK);
        // Any trim other than 0 must run on the linear engine, even 1 ppm on a pair of equal
        // rates.
        EXPECT_EQ(zu_stream_engine(st), ZU_STREAM_ENGINE_LINEAR);
        // Past the start (and its delay), over 4M input frames.
        frames_out(st, 2, 100000);
        const int64_t n = 4000000;
        // A positive trim makes more output. For 44100 -> 48000 at 1000 ppm, 4000000 frames give
        // 4353741.5 untrimmed and about 4358095 with the trim.
        const double want = static_cast<double>(n) * c.out / c.in * (1.0 + c.ppm * 1e-6);
        const double got = static_cast<double>(frames_out(st, 2, n));
        // Within 1 ppm where the input rate dominates the scaled pair, else
        // 10^6 / step ppm (8000 -> 48000: 4 ppm).
        const double tol = want * (c.in < c.out ? 1e6 / (c.in * (ZU_LINEAR_MAX_RATE / (c.out))) : 1.0) * 1e-6 + 3;
        // For 48000 -> 44100 at -1000 ppm the wanted count is 3671325, and the tolerance is 1 ppm
        // of that plus 3 frames, so about 6.7.
        EXPECT_NEAR(got, want, tol) << c.in << " -> " << c.out << " at " << c.ppm << " ppm";
        ASSERT_EQ(zu_stream_set_drift(st, 0), ZU_STREAM_OK);
        zu_stream_free(st);
    }
}

TEST(StreamDrift, ZeroHandsBackToTheExactEngine)
{
    const zu_stream_config c = zt::make_config(44100, 48000, 2, ZU_STREAM_S16, ZU_STREAM_LATENCY);
    zu_stream *st = zu_stream_create(&c, nullptr);
    // The name is copied into a string, so that the comparison at the end is by text and does not
    // depend on a pointer from before the engine changed.
    const std::string exact = zu_stream_engine_name(st);
    ASSERT_EQ(zu_stream_set_drift(st, 500), ZU_STREAM_OK);
    EXPECT_EQ(zu_stream_engine(st), ZU_STREAM_ENGINE_LINEAR);
    // Going from one trim to another, even across 0, stays on the linear engine. Only a trim of
    // exactly 0 leaves it.
    ASSERT_EQ(zu_stream_set_drift(st, -500), ZU_STREAM_OK);
    EXPECT_EQ(zu_stream_engine(st), ZU_STREAM_ENGINE_LINEAR);
    ASSERT_EQ(zu_stream_set_drift(st, 0), ZU_STREAM_OK);
    EXPECT_EQ(zu_stream_engine(st), ZU_STREAM_ENGINE_POLYPHASE);
    EXPECT_EQ(zu_stream_engine_name(st), exact);
    zu_stream_free(st);
}

// A live host trims every few thousand frames: the stream stays one
// signal (a sine's step stays its own) and cutting it differently changes
// nothing.
TEST(StreamDrift, TrimsOnTheWayKeepTheSignalWhole)
{
    for (int32_t format : {ZU_STREAM_S16, ZU_STREAM_F32}) {
        const zu_stream_config c = zt::make_config(48000, 48000, 1, format, ZU_STREAM_LATENCY);
        // Makes the whole signal with input blocks of cut frames. The trims fall at the same input
        // frames only if cut divides 3000, as 1000 and 3000 do, and without that the two runs
        // could not be compared.
        auto run = [&](int32_t cut) {
            zu_stream *st = zu_stream_create(&c, nullptr);
            std::vector<double> out;
            // The zeros in the middle take the stream off the linear engine and the next trim puts
            // it back on, so the changes of engine are tested as well as the changes of ratio.
            const int32_t kTrims[] = {20, -35, 0, 1000, -1000, 0, 7};
            // The time runs on over blocks and trims, so the input is one unbroken sine, and any
            // step in the output comes from the stream. Both runs add up the same sequence of
            // steps, which makes their input identical to the bit.
            double t = 0;
            for (int32_t ppm : kTrims) {
                EXPECT_EQ(zu_stream_set_drift(st, ppm), ZU_STREAM_OK);
                for (int32_t done = 0; done < 3000; done += cut) {
                    std::vector<float> fin(static_cast<size_t>(cut));
                    std::vector<int16_t> sin(static_cast<size_t>(cut));
                    for (int32_t i = 0; i < cut; ++i, t += 1.0 / 48000) {
                        fin[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 100 * t));
                        sin[static_cast<size_t>(i)] = static_cast<int16_t>(
                            std::lround(16384 * std::sin(2 * M_PI * 100 * t)));
                    }
                    // At the largest trim, 1000 ppm, 3000 frames make about 3003, so 4096 leaves
                    // room for all the output of a call.
                    std::vector<float> fo(4096);
                    std::vector<int16_t> so(4096);
                    int32_t used = 0;
                    int32_t w = 0;
                    if (format == ZU_STREAM_F32) {
                        zu_stream_process(st, fin.data(), cut, &used, fo.data(), 4096, &w);
                    } else {
                        zu_stream_process(st, sin.data(), cut, &used, so.data(), 4096, &w);
                    }
                    // Each block is built anew, so a frame that was not taken would be lost from
                    // the signal.
                    EXPECT_EQ(used, cut);
                    for (int32_t k = 0; k < w; ++k) {
                        // Floats are scaled to 16-bit units: 0.5 * 32768 is the 16384 of the
                        // integer sine, so one limit serves both formats.
                        out.push_back(format == ZU_STREAM_F32 ? fo[static_cast<size_t>(k)] * 32768.0
                                                              : so[static_cast<size_t>(k)]);
                    }
                }
            }
            zu_stream_free(st);
            return out;
        };
        const std::vector<double> a = run(1000);
        const std::vector<double> b = run(3000);
        // The comparison is exact, in length and in each value, for floats too.
        EXPECT_EQ(a, b);
        double largest = 0;
        // The first frames are left out, because the signal starts there from silence through the
        // filter.
        for (size_t k = 100; k < a.size(); ++k) {
            largest = std::max(largest, std::abs(a[k] - a[k - 1]));
        }
        // 100 Hz at half scale: 214 a frame.
        EXPECT_LT(largest, 300) << zt::format_name(format);
    }
}

}  // namespace

namespace {

// The linear engine's own speed adjustment, as the command-line tool ran
// it: aligned output is the engine's shifted by its rounded delay, and n
// frames give round(n * out / step).
TEST(StreamSpeed, IsTheLinearEnginesAdjustment)
{
    const struct {
        int32_t in, out, channels, permille;
    } kCases[] = {{44100, 44100, 2, 50}, {44100, 48000, 1, -100}, {8000, 48000, 6, 7}, {48000, 8000, 2, 100}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " at " << c.permille);
        const int64_t n = 5001;
        const zt::Samples in = zt::random_input(ZU_STREAM_S16, c.channels, n, 101);
        // The stream is aligned, so its output has to be compared with the engine's from the delay
        // on, worked out below.
        zu_stream_config cfg = zt::make_config(c.in, c.out, c.channels, ZU_STREAM_S16, ZU_STREAM_ALIGNED);
        zu_stream *st = zu_stream_create(&cfg, nullptr);
        ASSERT_EQ(zu_stream_set_speed(st, c.permille), ZU_STREAM_OK);
        EXPECT_EQ(zu_stream_engine(st), ZU_STREAM_ENGINE_LINEAR);
        const zt::Samples got = zt::run_stream(st, in, {}, {});
        zu_stream_free(st);

        // The reference is the bare engine with the same adjustment, fed by hand in blocks of
        // 2048.
        RES_LinearSRC_State *lin = nullptr;
        RES_LinearSRC_Create(&lin, c.in, c.out, 16, c.channels);
        RES_LinearSRC_SetSpeedAdjust(lin, c.permille);
        // The adjustment shows up as a changed step, which stands in for the input rate in all
        // that follows, the output length included.
        const int32_t step = lin->s32Step;
        const bool pass = step == lin->s32OutRate;
        // The delay is one input frame when bRefresh and pass are both true or both false, and
        // none when they differ.
        const double delay_in = lin->bRefresh != 0 ? (pass ? 1 : 0) : (pass ? 0 : 1);
        // The delay is turned into output frames and rounded. With a step near 8000 and 48000 out,
        // one input frame is about 6 frames to drop; for 48000 -> 8000 it is about a sixth and
        // rounds to 0.
        const int64_t drop = std::llround(delay_in * c.out / step);
        const int64_t total = zt::expected_frames(n, step, c.out);
        std::vector<int16_t> all;
        std::vector<int16_t> buf(static_cast<size_t>(RES_LinearSRC_GetMaxOutputNum(lin, 2048)) * c.channels);
        // Goes on past the end of the input until there are enough frames for the dropped delay
        // and the compared part.
        for (int64_t pos = 0; static_cast<int64_t>(all.size()) < (total + drop) * c.channels; pos += 2048) {
            std::vector<int16_t> block(2048 * static_cast<size_t>(c.channels), 0);
            for (size_t i = 0; i < block.size(); ++i) {
                const size_t k = static_cast<size_t>(pos) * c.channels + i;
                // Past the 5001 input frames the engine gets zeros, which push out what it still
                // holds.
                block[i] = k < static_cast<size_t>(n * c.channels) ? static_cast<int16_t>(in.at(k)) : 0;
            }
            const int32_t w = RES_LinearSRC_ProcessFrame(lin, block.data(), buf.data(), 2048);
            all.insert(all.end(), buf.begin(), buf.begin() + w * c.channels);
        }
        RES_LinearSRC_Destroy(lin);
        // The length is settled first, so the loop below cannot index past the end of got.
        ASSERT_EQ(got.frames(), total);
        for (int64_t k = 0; k < total * c.channels; ++k) {
            ASSERT_EQ(got.at(static_cast<size_t>(k)), all[static_cast<size_t>(drop * c.channels + k)]) << k;
        }
    }
}

TEST(StreamSpeed, OnlyFromTheStart)
{
    const zu_stream_config c = zt::make_config(44100, 48000, 2, ZU_STREAM_S16, ZU_STREAM_LATENCY);
    zu_stream *st = zu_stream_create(&c, nullptr);
    // The limit is 100 to either side: 101 is refused here, while 100 and -100 are used in the
    // test above.
    EXPECT_EQ(zu_stream_set_speed(st, 101), ZU_STREAM_E_DRIFT);
    EXPECT_EQ(zu_stream_set_speed(st, -101), ZU_STREAM_E_DRIFT);
    EXPECT_EQ(zu_stream_set_speed(nullptr, 5), ZU_STREAM_E_NULL);
    ASSERT_EQ(zu_stream_set_speed(st, 20), ZU_STREAM_OK);
    // Speed and drift both steer the linear engine, so drift is refused while a speed is set.
    EXPECT_EQ(zu_stream_set_drift(st, 20), ZU_STREAM_E_UNSUPPORTED);
    int16_t in[64] = {};
    int16_t out[256];
    int32_t used = 0;
    int32_t w = 0;
    // Once a block has gone in, the speed can no longer be changed. Before that, and again after a
    // reset, it can.
    ASSERT_EQ(zu_stream_process(st, in, 32, &used, out, 128, &w), ZU_STREAM_OK);
    EXPECT_EQ(zu_stream_set_speed(st, 30), ZU_STREAM_E_UNSUPPORTED);
    ASSERT_EQ(zu_stream_reset(st), ZU_STREAM_OK);
    EXPECT_EQ(zu_stream_set_speed(st, 0), ZU_STREAM_OK);
    // A speed of 0 gives the pair back to its exact engine, as a drift of 0 does.
    EXPECT_EQ(zu_stream_engine(st), ZU_STREAM_ENGINE_POLYPHASE);
    zu_stream_free(st);
}

}  // namespace
