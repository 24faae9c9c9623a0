// Floats in and out: the documented rounding and saturation on chosen
// values, and the float path giving the word path's bits.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

#include "stream_harness.h"

namespace {

// One step of a 24-bit word read as a float: 2 to the power of 23 is 8388608. Words run from
// -8388608 to 8388607, so -1.0 can be reached and 1.0 cannot.
constexpr float kLsb = 1.0f / 8388608.0f;

// Through a pass-through stream: the conversion alone.
float round_trip(float x)
{
    const zu_stream_config c = zt::make_config(48000, 48000, 1, ZU_STREAM_F32, ZU_STREAM_LATENCY);
    zu_stream *st = zu_stream_create(&c, nullptr);
    float out[8] = {};
    int32_t used = 0;
    int32_t w = 0;
    EXPECT_EQ(zu_stream_process(st, &x, 1, &used, out, 8, &w), ZU_STREAM_OK);
    // With equal rates one frame in gives one frame out at once, so no drain is needed.
    EXPECT_EQ(w, 1);
    zu_stream_free(st);
    return out[0];
}

TEST(StreamFloat, RoundsToEvenAndSaturates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The largest value that can come out, 8388607 / 8388608, which a float holds exactly.
    const float top = 1.0f - kLsb;
    // Halves go to the even step, so 1.5 and 2.5 both give 2. Rounding comes before the limit: top
    // plus half a step is 8388607.5, rounds to 8388608 and is then cut back to 8388607.
    const struct {
        float in, out;
    } kRows[] = {
        {0.0f, 0.0f},
        {0.5f, 0.5f},
        {-1.0f, -1.0f},
        {1.0f, top},
        {2.0f, top},
        {-2.0f, -1.0f},
        {1e30f, top},
        {nan, 0.0f},
        {-nan, 0.0f},
        {inf, top},
        {-inf, -1.0f},
        {1e-10f, 0.0f},
        {0.5f * kLsb, 0.0f},
        {1.5f * kLsb, 2 * kLsb},
        {2.5f * kLsb, 2 * kLsb},
        {-0.5f * kLsb, 0.0f},
        {-1.5f * kLsb, -2 * kLsb},
        {0.75f * kLsb, kLsb},
        {top + 0.5f * kLsb, top},
        {-1.0f - kLsb, -1.0f},
    };
    for (const auto &r : kRows) {
        EXPECT_EQ(round_trip(r.in), r.out) << r.in;
    }
}

// Any pair: the float stream is the word stream of the rounded input, read
// back as floats.
TEST(StreamFloat, FollowsTheWordPath)
{
    // nearbyint follows the current rounding mode, so the expected words are right only under this
    // one.
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    const struct {
        int32_t in, out, channels;
    } kPairs[] = {{44100, 48000, 2}, {8000, 12000, 1}, {48000, 44100, 6}, {22050, 7000, 1}};
    for (const auto &p : kPairs) {
        for (int32_t mode : {ZU_STREAM_LATENCY, ZU_STREAM_ALIGNED}) {
            const zt::Samples fin = zt::random_input(ZU_STREAM_F32, p.channels, 3001, 91);
            zt::Samples win{ZU_STREAM_S32, p.channels, {}};
            for (size_t i = 0; i < static_cast<size_t>(fin.frames() * p.channels); ++i) {
                // at() gives the float's 32 bits as an integer, and memcpy turns them back into
                // the float without changing them.
                const int32_t bits = fin.at(i);
                float f;
                std::memcpy(&f, &bits, 4);
                // NaN is sorted out first, because clamp would not turn it into a number. The
                // product is taken in double, so scaling adds no rounding of its own.
                const double v = std::isnan(f)
                                     ? 0.0
                                     : std::clamp<double>(std::nearbyint(f * 8388608.0), -8388608.0, 8388607.0);
                // The 24-bit value goes into the top of the 32-bit word: 0.5 becomes 4194304 and
                // then 1073741824. The lowest value, -8388608, lands exactly on INT32_MIN, so
                // nothing overflows.
                win.push(static_cast<int32_t>(v) * 256);
            }
            const zt::Samples fo = zt::convert(zt::make_config(p.in, p.out, p.channels, ZU_STREAM_F32, mode), fin);
            const zt::Samples wo = zt::convert(zt::make_config(p.in, p.out, p.channels, ZU_STREAM_S32, mode), win);
            ASSERT_EQ(fo.frames(), wo.frames());
            for (size_t i = 0; i < static_cast<size_t>(wo.frames() * p.channels); ++i) {
                const int32_t bits = fo.at(i);
                float f;
                std::memcpy(&f, &bits, 4);
                // The way back: the word is divided by 256 to give the 24-bit value, which a float
                // holds exactly, so the comparison needs no tolerance.
                ASSERT_EQ(f, static_cast<float>(wo.at(i) / 256) / 8388608.0f)
                    << p.in << " -> " << p.out << " at " << i;
            }
        }
    }
}

}  // namespace
