// Rate change and drift trim through the stream: a sine goes on across the
// switch, the output does not depend on how the stream is cut, and the trim
// moves the ratio by what it says.
#include <cmath>

#include "stream_harness.h"

namespace {

// A 16000-amplitude 50 Hz sine, phase going on across rate changes.
struct Sine {
    double t = 0;
    zt::Samples frames(int32_t rate, int32_t channels, int32_t format, int64_t n)
    {
        zt::Samples s{format, channels, {}};
        for (int64_t i = 0; i < n; ++i) {
            const double v = 16000.0 * std::sin(2 * M_PI * 50.0 * t);
            for (int32_t c = 0; c < channels; ++c) {
                const int32_t q = static_cast<int32_t>(std::lround(v));
                if (format == ZU_STREAM_S16) {
                    s.push(q);
                } else if (format == ZU_STREAM_S32) {
                    s.push(q * 65536);
                } else {
                    const float f = static_cast<float>(q) / 32768.0f;
                    int32_t w;
                    std::memcpy(&w, &f, 4);
                    s.push(w);
                }
            }
            t += 1.0 / rate;
        }
        return s;
    }
};

struct Plan {
    int32_t in1, out1, in2, out2, channels, format, mode;
    int32_t max_step;  // after the switch, 0 for 4 normal steps and the filters' ripple
    int32_t quality = ZU_STREAM_QUALITY_EXACT;
};

// Runs n1 frames at the first pair, switches, runs n2 at the second and
// drains; cuts as given.  Returns channel 0 in 16-bit units, and where the
// switch fell in the output.
std::vector<int32_t> run_plan(const Plan &p, int64_t n1, int64_t n2, const std::vector<int32_t> &blocks,
                              const std::vector<int32_t> &caps, size_t *switch_at)
{
    Sine sine;
    const zt::Samples a = sine.frames(p.in1, p.channels, p.format, n1);
    const zt::Samples b = sine.frames(p.in2, p.channels, p.format, n2);
    zu_stream_config c = zt::make_config(p.in1, p.out1, p.channels, p.format, p.mode);
    c.quality = p.quality;
    zu_stream *st = zu_stream_create(&c, nullptr);
    EXPECT_NE(st, nullptr);
    // Feed a without draining: run_stream drains, so feed by hand.
    zt::Samples out{p.format, p.channels, {}};
    auto feed = [&](const zt::Samples &in) {
        int64_t pos = 0;
        size_t bi = 0;
        size_t ci = 0;
        std::vector<unsigned char> buf;
        while (pos < in.frames()) {
            const int32_t want = static_cast<int32_t>(
                std::min<int64_t>(blocks.empty() ? in.frames() : blocks[bi++ % blocks.size()], in.frames() - pos));
            int32_t rest = want;
            do {
                const int32_t cap = caps.empty() ? zu_stream_max_output(st, rest) : caps[ci++ % caps.size()];
                buf.assign(static_cast<size_t>(cap) * in.frame_bytes() + 1, 0);
                int32_t used = 0;
                int32_t written = 0;
                EXPECT_EQ(zu_stream_process(st, in.bytes.data() + static_cast<size_t>(pos) * in.frame_bytes(),
                                            rest, &used, buf.data(), cap, &written),
                          ZU_STREAM_OK);
                out.bytes.insert(out.bytes.end(), buf.begin(),
                                 buf.begin() + static_cast<std::ptrdiff_t>(written * in.frame_bytes()));
                pos += used;
                rest -= used;
            } while (rest > 0);
        }
    };
    feed(a);
    EXPECT_EQ(zu_stream_set_rates(st, p.in2, p.out2), ZU_STREAM_OK);
    *switch_at = static_cast<size_t>(out.frames());
    feed(b);
    const zt::Samples tail = zt::run_stream(st, zt::Samples{p.format, p.channels, {}}, {}, caps);
    out.bytes.insert(out.bytes.end(), tail.bytes.begin(), tail.bytes.end());
    zu_stream_free(st);
    std::vector<int32_t> ch0;
    for (int64_t k = 0; k < out.frames(); ++k) {
        const int32_t v = out.at(static_cast<size_t>(k * p.channels));
        float f;
        std::memcpy(&f, &v, 4);
        ch0.push_back(p.format == ZU_STREAM_S16   ? v
                      : p.format == ZU_STREAM_S32 ? v >> 16
                                                  : static_cast<int32_t>(std::lround(f * 32768.0f)));
    }
    return ch0;
}

int32_t largest_step(const std::vector<int32_t> &v, size_t from, size_t to)
{
    int32_t m = 0;
    for (size_t k = std::max<size_t>(from, 1); k < std::min(to, v.size()); ++k) {
        m = std::max(m, std::abs(v[k] - v[k - 1]));
    }
    return m;
}

constexpr Plan kPlans[] = {
    // A new input rate, 8 to 16 taps and back, 16-bit and wide: a new
    // engine from the history read at the new rate.
    {44100, 48000, 16000, 48000, 2, ZU_STREAM_S16, ZU_STREAM_LATENCY, 0},
    {16000, 48000, 44100, 48000, 1, ZU_STREAM_S32, ZU_STREAM_ALIGNED, 0},
    // Hand-overs: polyphase to integer-ratio, integer-ratio to linear, linear to polyphase.
    {44100, 48000, 48000, 48000, 2, ZU_STREAM_S16, ZU_STREAM_LATENCY, 0},
    {24000, 48000, 32000, 16000, 1, ZU_STREAM_S16, ZU_STREAM_ALIGNED, 0},
    {48000, 44100, 44100, 48000, 2, ZU_STREAM_S16, ZU_STREAM_ALIGNED, 0},
    {44100, 48000, 48000, 44100, 2, ZU_STREAM_F32, ZU_STREAM_LATENCY, 0},
    {8000, 16000, 44100, 48000, 6, ZU_STREAM_S32, ZU_STREAM_ALIGNED, 0},
    // The band-limited engine moves its ratio in place.
    {44100, 48000, 32000, 48000, 2, ZU_STREAM_S16, ZU_STREAM_ALIGNED, 0, ZU_STREAM_QUALITY_HIGH},
    {44100, 48000, 22050, 44100, 1, ZU_STREAM_F32, ZU_STREAM_LATENCY, 0, ZU_STREAM_QUALITY_HIGH},
};

TEST(StreamRates, ASineGoesOnAcrossTheSwitch)
{
    for (const Plan &p : kPlans) {
        size_t at = 0;
        const std::vector<int32_t> v = run_plan(p, 5003, 3000, {}, {}, &at);
        // The sine's own step at the output rates, with room for the filters.
        const double normal = 16000.0 * 2 * M_PI * 50.0 / std::min(p.out1, p.out2);
        EXPECT_LT(largest_step(v, at, at + 64), p.max_step != 0 ? p.max_step : 4 * normal + 200)
            << p.in1 << "->" << p.out1 << " then " << p.in2 << "->" << p.out2;
        EXPECT_LT(largest_step(v, 64, at), 2 * normal + 60);
    }
}

TEST(StreamRates, CuttingDoesNotChangeTheOutput)
{
    for (const Plan &p : kPlans) {
        size_t at = 0;
        const std::vector<int32_t> one = run_plan(p, 5003, 3001, {}, {}, &at);
        const auto blocks = zt::random_blocks(100000, 0, 3000, 21);
        const auto caps = zt::random_blocks(100000, 1, 700, 23);
        EXPECT_EQ(run_plan(p, 5003, 3001, blocks, caps, &at), one)
            << p.in1 << "->" << p.out1 << " then " << p.in2 << "->" << p.out2;
    }
}

// The aligned total is the sum of each segment's exact share, rounded once:
// a new engine starts from the time the old one would have given next, so
// the input the old one still held keeps its place, and the band-limited
// engine sends it at the old ratio.
TEST(StreamRates, AlignedTotalCountsEachSegment)
{
    for (const Plan &p : kPlans) {
        if (p.mode != ZU_STREAM_ALIGNED) {
            continue;
        }
        size_t at = 0;
        const std::vector<int32_t> v = run_plan(p, 5003, 3001, {}, {}, &at);
        const double exact = 5003.0 * p.out1 / p.in1 + 3001.0 * p.out2 / p.in2;
        EXPECT_EQ(static_cast<double>(v.size()), std::floor(exact + 0.5))
            << p.in1 << "->" << p.out1 << " then " << p.in2 << "->" << p.out2;
    }
}

}  // namespace
