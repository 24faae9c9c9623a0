// A clone goes on exactly as its original: taken at any point of a stream on
// each engine, the two give the same bits for the same later calls, the
// original gives what it gives without a clone, and either lives on alone.
// Each refused allocation is reported with nothing left allocated.
#include <set>

#include "host_alloc.h"
#include "stream_driver.h"
#include "stream_harness.h"

namespace {

// What is done to a fresh stream before any input.
enum class Setup { none, drift, ramp };

struct Case {
    int32_t in, out, quality, mode;
    Setup setup;
};

// Integer-ratio (S16 mono and stereo), the linear engine the public calls
// choose for 48000 -> 24000, polyphase (16-bit and wide), linear owned and
// inside the polyphase wrapper, linear under a drift trim, band-limited on a
// set, on a bank (a drift trim) and in the middle of a ratio ramp.
constexpr Case kCases[] = {
    {8000, 16000, ZU_STREAM_QUALITY_EXACT, ZU_STREAM_LATENCY, Setup::none},
    {48000, 24000, ZU_STREAM_QUALITY_EXACT, ZU_STREAM_ALIGNED, Setup::none},
    {44100, 48000, ZU_STREAM_QUALITY_EXACT, ZU_STREAM_ALIGNED, Setup::none},
    {44100, 30011, ZU_STREAM_QUALITY_EXACT, ZU_STREAM_ALIGNED, Setup::none},
    {7000, 48000, ZU_STREAM_QUALITY_EXACT, ZU_STREAM_LATENCY, Setup::none},
    {44100, 48000, ZU_STREAM_QUALITY_EXACT, ZU_STREAM_LATENCY, Setup::drift},
    {44100, 48000, ZU_STREAM_QUALITY_LOW, ZU_STREAM_LATENCY, Setup::none},
    {48000, 44100, ZU_STREAM_QUALITY_HIGH, ZU_STREAM_ALIGNED, Setup::drift},
    {44100, 48000, ZU_STREAM_QUALITY_HIGH, ZU_STREAM_ALIGNED, Setup::ramp},
    {96000, 44100, ZU_STREAM_QUALITY_VERY_HIGH, ZU_STREAM_LATENCY, Setup::none},
};

constexpr int32_t kFormats[] = {ZU_STREAM_S16, ZU_STREAM_S32, ZU_STREAM_F32};
constexpr int32_t kChannels[] = {1, 2, 6};
constexpr int64_t kFrames = 6000;
// Input cut into blocks of this many frames: neither a block of the layer
// nor a divisor of one.
constexpr int32_t kCut = 777;

zu_stream *make_stream(const Case &k, int32_t format, int32_t channels)
{
    const zu_stream_config c = zt::quality_config(k.in, k.out, channels, format, k.mode, k.quality);
    int32_t err = 1;
    zu_stream *st = zu_stream_create(&c, &err);
    EXPECT_NE(st, nullptr) << zu_stream_strerror(err);
    if (st != nullptr && k.setup == Setup::drift) {
        EXPECT_EQ(zu_stream_set_drift(st, 37), ZU_STREAM_OK);
    }
    if (st != nullptr && k.setup == Setup::ramp) {
        EXPECT_EQ(zu_stream_set_ratio(st, int64_t{k.in} * 1000, int64_t{k.out} * 1040, 8000), ZU_STREAM_OK);
    }
    return st;
}

// Feeds frames [first, first + count) in blocks of kCut, and drains when
// asked, appending what the stream writes to out.
void feed(zu_stream *st, const zt::Samples &in, int64_t first, int64_t count, bool drain, zt::Samples *out)
{
    const size_t fb = in.frame_bytes();
    std::vector<unsigned char> buf;
    auto take = [&](int32_t written) {
        out->bytes.insert(out->bytes.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(written * fb));
    };
    for (int64_t pos = first; pos < first + count;) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(kCut, first + count - pos));
        const int32_t cap = zu_stream_max_output(st, n);
        buf.assign(static_cast<size_t>(cap) * fb + 1, 0);
        int32_t used = 0;
        int32_t written = 0;
        ASSERT_EQ(zu_stream_process(st, in.bytes.data() + static_cast<size_t>(pos) * fb, n, &used, buf.data(), cap,
                                    &written),
                  ZU_STREAM_OK);
        ASSERT_GT(used, 0);
        take(written);
        pos += used;
    }
    for (int i = 0; drain && i < 10000; ++i) {
        buf.assign(1000 * fb, 0);
        int32_t written = 0;
        ASSERT_EQ(zu_stream_drain(st, buf.data(), 1000, &written), ZU_STREAM_OK);
        take(written);
        if (written < 1000) {
            break;
        }
    }
}

// The whole input through a stream that is never cloned.
zt::Samples whole_run(const Case &k, const zt::Samples &in)
{
    zt::Samples out{in.format, in.channels, {}};
    zu_stream *st = make_stream(k, in.format, in.channels);
    if (st != nullptr) {
        feed(st, in, 0, in.frames(), true, &out);
    }
    zu_stream_free(st);
    return out;
}

std::string label(const Case &k, int32_t format, int32_t channels)
{
    return std::to_string(k.in) + " -> " + std::to_string(k.out) + " q" + std::to_string(k.quality) + " " +
           zt::format_name(format) + " x" + std::to_string(channels) + " setup " +
           std::to_string(static_cast<int>(k.setup));
}

TEST(StreamClone, GoesOnAsTheOriginalFromAnyPoint)
{
    std::mt19937 g(2027);
    std::set<int32_t> engines;
    for (const Case &k : kCases) {
        for (int32_t f : kFormats) {
            for (int32_t ch : kChannels) {
                SCOPED_TRACE(label(k, f, ch));
                const zt::Samples in = zt::random_input(f, ch, kFrames, g());
                // Anywhere from before the first input to the last frame.
                const auto prefix = static_cast<int64_t>(g() % (kFrames + 1));

                const zt::Samples plain = whole_run(k, in);

                zt::Samples orig{f, ch, {}};
                zu_stream *st = make_stream(k, f, ch);
                feed(st, in, 0, prefix, false, &orig);
                engines.insert(zu_stream_engine(st));
                int32_t err = 1;
                zu_stream *copy = zu_stream_clone(st, &err);
                ASSERT_NE(copy, nullptr) << zu_stream_strerror(err);
                EXPECT_EQ(err, ZU_STREAM_OK);
                EXPECT_EQ(zu_stream_engine(copy), zu_stream_engine(st));
                EXPECT_STREQ(zu_stream_engine_name(copy), zu_stream_engine_name(st));
                int64_t n0 = 0, d0 = 0, n1 = 0, d1 = 0;
                int32_t h0 = 0, h1 = 0;
                zu_stream_delay(st, &n0, &d0, &h0);
                zu_stream_delay(copy, &n1, &d1, &h1);
                EXPECT_EQ(n0, n1);
                EXPECT_EQ(d0, d1);
                EXPECT_EQ(h0, h1);

                // The original runs to the end and is freed before the clone
                // takes its first frame: nothing of it may be shared.
                const size_t at = orig.bytes.size();
                feed(st, in, prefix, kFrames - prefix, true, &orig);
                zu_stream_free(st);
                zt::Samples cloned{f, ch, {}};
                feed(copy, in, prefix, kFrames - prefix, true, &cloned);
                zu_stream_free(copy);

                EXPECT_TRUE(orig.bytes == plain.bytes) << "the clone changed the original, prefix " << prefix;
                const std::vector<unsigned char> rest(orig.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                      orig.bytes.end());
                EXPECT_GT(rest.size(), 0u);
                EXPECT_TRUE(cloned.bytes == rest) << "prefix " << prefix;
            }
        }
    }
    EXPECT_EQ(engines, (std::set<int32_t>{ZU_STREAM_ENGINE_INT_RATIO, ZU_STREAM_ENGINE_POLYPHASE,
                                          ZU_STREAM_ENGINE_LINEAR, ZU_STREAM_ENGINE_BANDLIMITED}));
}

// Drains at most cap frames, appending them to out.
void drain_some(zu_stream *st, int32_t cap, zt::Samples *out)
{
    std::vector<unsigned char> buf(static_cast<size_t>(cap) * out->frame_bytes());
    int32_t written = 0;
    ASSERT_EQ(zu_stream_drain(st, buf.data(), cap, &written), ZU_STREAM_OK);
    out->bytes.insert(out->bytes.end(), buf.begin(),
                      buf.begin() + static_cast<std::ptrdiff_t>(written * out->frame_bytes()));
}

// After a rate change mid-stream (a hand-over or a retune in place) and in
// the middle of the drain, a clone still goes on as the original.
TEST(StreamClone, AfterARateChangeAndInTheDrain)
{
    int mid_drain = 0;
    for (const Case &k : kCases) {
        SCOPED_TRACE(label(k, ZU_STREAM_S16, 2));
        const zt::Samples in = zt::random_input(ZU_STREAM_S16, 2, kFrames, 91);
        const int32_t next_out = k.out == 48000 ? 32000 : 48000;
        auto run = [&](zu_stream *st, zt::Samples *out) {
            feed(st, in, 0, 2000, false, out);
            EXPECT_EQ(zu_stream_set_rates(st, k.in, next_out), ZU_STREAM_OK);
            feed(st, in, 2000, kFrames - 2000, false, out);
            drain_some(st, 3, out);
        };
        zt::Samples plain{ZU_STREAM_S16, 2, {}};
        zu_stream *ref = make_stream(k, ZU_STREAM_S16, 2);
        ASSERT_NE(ref, nullptr);
        run(ref, &plain);
        feed(ref, in, 0, 0, true, &plain);
        zu_stream_free(ref);

        zt::Samples orig{ZU_STREAM_S16, 2, {}};
        zu_stream *st = make_stream(k, ZU_STREAM_S16, 2);
        run(st, &orig);
        zu_stream *copy = zu_stream_clone(st, nullptr);
        ASSERT_NE(copy, nullptr);
        const size_t at = orig.bytes.size();
        feed(st, in, 0, 0, true, &orig);
        zu_stream_free(st);
        zt::Samples cloned{ZU_STREAM_S16, 2, {}};
        feed(copy, in, 0, 0, true, &cloned);
        zu_stream_free(copy);
        EXPECT_TRUE(orig.bytes == plain.bytes);
        // (A latency-mode exact stream may owe nothing past its input: its
        // drain is over at once, and the clone has nothing more to give.)
        mid_drain += orig.bytes.size() > at ? 1 : 0;
        EXPECT_TRUE(cloned.bytes == std::vector<unsigned char>(
                                        orig.bytes.begin() + static_cast<std::ptrdiff_t>(at), orig.bytes.end()));
    }
    EXPECT_GE(mid_drain, 4);
}

// Two clones of one stream, and a clone of a clone, each on its own.
TEST(StreamClone, ClonesOfClonesAgree)
{
    const Case k{44100, 48000, ZU_STREAM_QUALITY_HIGH, ZU_STREAM_LATENCY, Setup::drift};
    const zt::Samples in = zt::random_input(ZU_STREAM_S16, 2, kFrames, 5);
    zu_stream *st = make_stream(k, ZU_STREAM_S16, 2);
    zt::Samples head{ZU_STREAM_S16, 2, {}};
    feed(st, in, 0, 2500, false, &head);
    zu_stream *a = zu_stream_clone(st, nullptr);
    zu_stream *b = zu_stream_clone(a, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    zt::Samples outs[3] = {{ZU_STREAM_S16, 2, {}}, {ZU_STREAM_S16, 2, {}}, {ZU_STREAM_S16, 2, {}}};
    // Interleaved calls: a stream's state must not leak into another's.
    zu_stream *streams[3] = {b, st, a};
    for (int64_t pos = 2500; pos < kFrames; pos += 500) {
        for (int i = 0; i < 3; ++i) {
            feed(streams[i], in, pos, std::min<int64_t>(500, kFrames - pos), false, &outs[i]);
        }
    }
    for (int i = 0; i < 3; ++i) {
        feed(streams[i], in, 0, 0, true, &outs[i]);
        zu_stream_free(streams[i]);
    }
    EXPECT_GT(outs[0].bytes.size(), 0u);
    EXPECT_TRUE(outs[0].bytes == outs[1].bytes);
    EXPECT_TRUE(outs[2].bytes == outs[1].bytes);
}

TEST(StreamClone, NullStream)
{
    int32_t err = 1;
    EXPECT_EQ(zu_stream_clone(nullptr, &err), nullptr);
    EXPECT_EQ(err, ZU_STREAM_E_NULL);
    EXPECT_EQ(zu_stream_clone(nullptr, nullptr), nullptr);
}

// Every allocation of the clone refused in turn, on every engine: NOMEM,
// nothing leaked, and the original goes on as if nothing had been asked.
TEST(StreamClone, EachRefusedAllocationReportsNoMemoryAndLeaksNothing)
{
    for (const Case &k : kCases) {
        for (int32_t ch : {2, 6}) {
            const int32_t f = ch == 2 ? ZU_STREAM_S16 : ZU_STREAM_S32;
            SCOPED_TRACE(label(k, f, ch));
            const zt::Samples in = zt::random_input(f, ch, kFrames, 77);
            const zt::Samples plain = whole_run(k, in);

            zt::Samples orig{f, ch, {}};
            zu_stream *st = make_stream(k, f, ch);
            feed(st, in, 0, 3000, false, &orig);
            const int live = zt::alloc_live();
            const int requests = zt::for_each_alloc_failure([&](int fail) {
                int32_t err = 1;
                zu_stream *copy = zu_stream_clone(st, &err);
                if (fail < 0) {
                    EXPECT_NE(copy, nullptr);
                    EXPECT_EQ(err, ZU_STREAM_OK);
                } else {
                    EXPECT_EQ(copy, nullptr) << "request " << fail;
                    EXPECT_EQ(err, ZU_STREAM_E_NOMEM) << "request " << fail;
                }
                zu_stream_free(copy);
                EXPECT_EQ(zt::alloc_live(), live) << "request " << fail;
            });
            // The record, at least one engine block and the three buffers.
            EXPECT_GE(requests, 5);
            feed(st, in, 3000, kFrames - 3000, true, &orig);
            zu_stream_free(st);
            EXPECT_TRUE(orig.bytes == plain.bytes);
        }
    }
    EXPECT_EQ(zt::alloc_errors(), 0);
}

}  // namespace
