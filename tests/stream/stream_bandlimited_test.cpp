// The band-limited adapter against a stand-in engine with the interface's
// semantics (this executable defines zu::bl, so the library's placeholder is
// not linked): a sample-and-hold on the exact time scale, latency 5 frames.
// The stream must carry its aligned and latency modes, drain, reset, delay
// and ratio changes through that interface unchanged.
#include <cmath>
#include <cstring>
#include <vector>

#include "bl_engine.h"
#include "stream_harness.h"

namespace zu::bl {

struct Engine {
    int32_t in_rate, out_rate, channels;
    int32_t form;
    bool aligned;
    int64_t in_units, out_units;
    std::vector<int32_t> input;  // every frame so far, widened (words: low byte cleared; floats: their bits)
    double next = 0;             // input time of the next output, before the lag
    int64_t made = 0;
    int refusals = 0;  // set_ratio calls refused
};

constexpr int32_t kLag = 5;

Engine *create(int32_t in_rate, int32_t out_rate, int32_t channels, Preset, int32_t form, bool aligned)
{
    if (in_rate < kMinRate || in_rate > kMaxRate || out_rate < kMinRate || out_rate > kMaxRate || channels < 1 ||
        channels > kMaxChannels) {
        return nullptr;
    }
    return new Engine{in_rate, out_rate, channels, form, aligned, in_rate, out_rate, {}, 0, 0, 0};
}

void destroy(Engine *e) { delete e; }

void reset(Engine *e)
{
    e->input.clear();
    e->next = 0;
    e->made = 0;
    e->in_units = e->in_rate;
    e->out_units = e->out_rate;
}

// Serves ratios within 20 % of the one made at create; others need a new engine.
bool set_ratio(Engine *e, int64_t in_units, int64_t out_units)
{
    const double made = static_cast<double>(e->out_rate) / e->in_rate;
    const double asked = static_cast<double>(out_units) / static_cast<double>(in_units);
    if (asked > made * 1.2 || asked < made / 1.2) {
        ++e->refusals;
        return false;
    }
    e->in_units = in_units;
    e->out_units = out_units;
    return true;
}

bool make_bank(Engine *) { return true; }  // no bank to make

bool set_ratio_after_input(Engine *e, int64_t in_units, int64_t out_units)
{
    return set_ratio(e, in_units, out_units);
}

void process(Engine *e, const void *input, int32_t in_frames, void *output, int32_t out_capacity,
             int32_t *consumed, int32_t *written)
{
    const size_t ch = static_cast<size_t>(e->channels);
    for (size_t i = 0; i < static_cast<size_t>(in_frames) * ch; ++i) {
        int32_t v = 0;
        if (e->form == kS16) {
            v = static_cast<const int16_t *>(input)[i];
        } else {
            std::memcpy(&v, static_cast<const unsigned char *>(input) + 4 * i, 4);
            v = e->form == kWords ? v & ~0xff : v;
        }
        e->input.push_back(v);
    }
    *consumed = in_frames;
    const double lag = e->aligned ? 0 : kLag;
    const auto n = static_cast<double>(e->input.size() / ch);
    int32_t k = 0;
    while (k < out_capacity && e->next < n) {
        const double t = e->next - lag;
        const int64_t at = static_cast<int64_t>(std::floor(t));
        for (size_t c = 0; c < ch; ++c) {
            const int32_t v = at < 0 ? 0 : e->input[static_cast<size_t>(at) * ch + c];
            if (e->form != kS16) {
                std::memcpy(static_cast<unsigned char *>(output) + 4 * (static_cast<size_t>(k) * ch + c), &v, 4);
            } else {
                static_cast<int16_t *>(output)[static_cast<size_t>(k) * ch + c] = static_cast<int16_t>(v);
            }
        }
        e->next += static_cast<double>(e->in_units) / static_cast<double>(e->out_units);
        ++k;
        ++e->made;
    }
    *written = k;
}

int32_t latency_frames(const Engine *) { return kLag; }
int32_t held_frames(const Engine *) { return 0; }

int32_t max_output(const Engine *e, int32_t in_frames)
{
    const double n = static_cast<double>(e->input.size() / static_cast<size_t>(e->channels)) + in_frames;
    return static_cast<int32_t>(std::ceil((n - e->next) * e->out_units / e->in_units)) + 2;
}

const char *name(const Engine *) { return "band-limited, stand-in"; }

}  // namespace zu::bl

namespace {

zu_stream_config config(int32_t in, int32_t out, int32_t ch, int32_t format, int32_t mode)
{
    zu_stream_config c = zt::make_config(in, out, ch, format, mode);
    c.quality = ZU_STREAM_QUALITY_HIGH;
    return c;
}

constexpr int32_t kFormats[] = {ZU_STREAM_S16, ZU_STREAM_S32, ZU_STREAM_F32};

struct Pair {
    int32_t in, out, channels;
};
constexpr Pair kPairs[] = {{44100, 48000, 2}, {48000, 44100, 1}, {8000, 8001, 3}, {96000, 12000, 32}};

TEST(StreamBandLimited, AlignedTotalAndLatencyOutput)
{
    for (const Pair &p : kPairs) {
        for (int32_t f : kFormats) {
            SCOPED_TRACE(testing::Message()
                         << p.in << " -> " << p.out << " x" << p.channels << " " << zt::format_name(f));
            const int64_t n = 3001;
            const zt::Samples in = zt::random_input(f, p.channels, n, 71);
            const zt::Samples ali = zt::convert(config(p.in, p.out, p.channels, f, ZU_STREAM_ALIGNED), in);
            EXPECT_EQ(ali.frames(), zt::expected_frames(n, p.in, p.out));
            const zu_stream_config lc = config(p.in, p.out, p.channels, f, ZU_STREAM_LATENCY);
            const zt::Samples lat = zt::convert(lc, in);
            // Through the tail: output up to input time n - 1 + 2 * lag.
            EXPECT_EQ(lat.frames(),
                      static_cast<int64_t>(std::floor((n - 1 + 2.0 * zu::bl::kLag) * p.out / p.in)) + 1);
            if (f == ZU_STREAM_S16) {
                // The engine's own output: input frame floor(k * in / out) - lag.
                for (int64_t k = 0; k < lat.frames(); k += 97) {
                    const int64_t at = k * p.in / p.out - zu::bl::kLag;
                    const int32_t want = at < 0 || at >= n ? 0 : in.at(static_cast<size_t>(at * p.channels));
                    ASSERT_EQ(lat.at(static_cast<size_t>(k * p.channels)), want) << k;
                }
            }
            const zu_stream_config ac = config(p.in, p.out, p.channels, f, ZU_STREAM_ALIGNED);
            const auto blocks = zt::random_blocks(static_cast<size_t>(n), 0, 5000, 73);
            const auto caps = zt::random_blocks(100000, 1, 300, 79);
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
    EXPECT_STREQ(zu_stream_engine_name(st), "band-limited, stand-in");
    int64_t num = 0;
    int64_t den = 0;
    ASSERT_EQ(zu_stream_delay(st, &num, &den, nullptr), ZU_STREAM_OK);
    EXPECT_EQ(num * 44100, den * 5 * 48000);
    const zt::Samples in = zt::random_input(ZU_STREAM_S32, 2, 2000, 83);
    const zt::Samples fresh = zt::run_stream(st, in, {}, {});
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
    ASSERT_EQ(zu_stream_process(st, in.data(), 4000, &used, out.data(), 20000, &w), ZU_STREAM_OK);
    total += w;
    ASSERT_EQ(zu_stream_set_drift(st, 1000), ZU_STREAM_OK);  // in place
    EXPECT_EQ(zu_stream_engine(st), ZU_STREAM_ENGINE_BANDLIMITED);
    ASSERT_EQ(zu_stream_process(st, in.data(), 4000, &used, out.data(), 20000, &w), ZU_STREAM_OK);
    total += w;
    ASSERT_EQ(zu_stream_set_rates(st, 8000, 48000), ZU_STREAM_OK);  // 6:1, a new engine
    ASSERT_EQ(zu_stream_process(st, in.data(), 4000, &used, out.data(), 30000, &w), ZU_STREAM_OK);
    total += w;
    while (zu_stream_drain(st, out.data(), 1000, &w) == ZU_STREAM_OK && w > 0) {
        total += w;
    }
    // Each stretch at its own ratio (the trim stays), within an input frame or so at each change.
    const double want = 4000.0 * 48000 / 44100 + (4000.0 * 48000 / 44100 + 4000.0 * 6) * 1.001;
    EXPECT_NEAR(static_cast<double>(total), want, 8.0);
    zu_stream_free(st);
}

}  // namespace
