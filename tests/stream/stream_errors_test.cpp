// Every row of the header's error list: the code, nothing written, nothing
// consumed, and the stream going on as if the call had not been made.
#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

#include "stream_harness.h"

namespace {

// Provokes the stream calls' error codes and checks that a refusal has no side effects. The create
// tests start from this valid configuration and edit it until one rule is broken; the call tests
// put a stream in mid-flow, make a table of bad calls on it, then finish the stream and compare it
// with an undisturbed run. The order matters there: the drained-state checks need the stream run
// to its end, and the reset after them makes it usable again. The last test covers the texts and
// the null-tolerant queries.
zu_stream_config good() { return zt::make_config(44100, 48000, 2, ZU_STREAM_S16, ZU_STREAM_ALIGNED); }

TEST(StreamErrors, CreateNamesWhatIsWrong)
{
    // The edit is a plain function pointer, so the lambdas in the table cannot capture anything;
    // each works on the configuration it is handed.
    struct Row {
        const char *what;
        void (*edit)(zu_stream_config &);
        int32_t code;
    };
    // Each row breaks one rule, so the expected code does not depend on the order in which create
    // checks its fields. Rows marked high also change the quality because the limits on channels
    // and rates differ between the exact and the band-limited engines.
    const Row kRows[] = {
        {"size", [](zu_stream_config &c) { c.size = 4; }, ZU_STREAM_E_CONFIG},
        {"size + 4", [](zu_stream_config &c) { c.size += 4; }, ZU_STREAM_E_CONFIG},
        {"format 3", [](zu_stream_config &c) { c.format = 3; }, ZU_STREAM_E_FORMAT},
        {"format -1", [](zu_stream_config &c) { c.format = -1; }, ZU_STREAM_E_FORMAT},
        {"mode 2", [](zu_stream_config &c) { c.mode = 2; }, ZU_STREAM_E_MODE},
        {"quality 5", [](zu_stream_config &c) { c.quality = 5; }, ZU_STREAM_E_QUALITY},
        {"quality -1", [](zu_stream_config &c) { c.quality = -1; }, ZU_STREAM_E_QUALITY},
        {"channels 0", [](zu_stream_config &c) { c.channels = 0; }, ZU_STREAM_E_CHANNELS},
        {"channels 11", [](zu_stream_config &c) { c.channels = 11; }, ZU_STREAM_E_CHANNELS},
        {"channels 33, high",
         [](zu_stream_config &c) {
             // Channel limits depend on the quality: 11 is already refused under the default of
             // good(), while the high preset is tested just above 32.
             c.channels = 33;
             c.quality = ZU_STREAM_QUALITY_HIGH;
         },
         ZU_STREAM_E_CHANNELS},
        {"in rate 0", [](zu_stream_config &c) { c.in_rate = 0; }, ZU_STREAM_E_RATE},
        {"out rate -48000", [](zu_stream_config &c) { c.out_rate = -48000; }, ZU_STREAM_E_RATE},
        {"in rate 1952258", [](zu_stream_config &c) { c.in_rate = 1952258; }, ZU_STREAM_E_RATE},
        {"out rate INT32_MAX", [](zu_stream_config &c) { c.out_rate = INT32_MAX; }, ZU_STREAM_E_RATE},
        {"in rate 10000001, high",
         [](zu_stream_config &c) {
             c.in_rate = 10000001;
             c.quality = ZU_STREAM_QUALITY_HIGH;
         },
         ZU_STREAM_E_RATE},
        {"rates more than 1024 times apart, high",
         [](zu_stream_config &c) {
             // Neither rate is out of range by itself; it is their 1025:1 ratio that passes 1024,
             // hence UNSUPPORTED and not RATE.
             c.in_rate = 1025;
             c.out_rate = 1;
             c.quality = ZU_STREAM_QUALITY_HIGH;
         },
         ZU_STREAM_E_UNSUPPORTED},
    };
    for (const Row &r : kRows) {
        zu_stream_config c = good();
        r.edit(c);
        // The codes run up to ZU_STREAM_OK at the top, so 1 is no code at all and would show that
        // create left err unwritten.
        int32_t err = 1;
        EXPECT_EQ(zu_stream_create(&c, &err), nullptr) << r.what;
        EXPECT_EQ(err, r.code) << r.what;
        // The error pointer is optional: the same refusal must work without one.
        EXPECT_EQ(zu_stream_create(&c, nullptr), nullptr) << r.what;
    }
    int32_t err = 1;
    EXPECT_EQ(zu_stream_create(nullptr, &err), nullptr);
    EXPECT_EQ(err, ZU_STREAM_E_NULL);
    // The edges themselves are served.
    for (auto [in, out, ch] :
         {std::tuple{1, ZU_LINEAR_MAX_RATE, 1}, std::tuple{ZU_LINEAR_MAX_RATE, 1, ZU_LINEAR_MAX_CHANNELS}}) {
        // The two cases pair the extreme rates in both directions, once with one channel and once
        // with the most channels, so the limits are tried together.
        zu_stream_config c = zt::make_config(in, out, ch, ZU_STREAM_S32, ZU_STREAM_LATENCY);
        zu_stream *st = zu_stream_create(&c, &err);
        EXPECT_NE(st, nullptr) << zu_stream_strerror(err);
        zu_stream_free(st);
    }
}

// The band-limited presets: a stream of that engine, or refused as a whole.
TEST(StreamErrors, OtherPresetsRunTheBandLimitedEngineOrAreRefused)
{
    for (int32_t q :
         {ZU_STREAM_QUALITY_LOW, ZU_STREAM_QUALITY_MEDIUM, ZU_STREAM_QUALITY_HIGH, ZU_STREAM_QUALITY_VERY_HIGH}) {
        zu_stream_config c = good();
        c.quality = q;
        int32_t err = 1;
        zu_stream *st = zu_stream_create(&c, &err);
        // Either outcome passes, but nothing in between: no stream and UNSUPPORTED, or a stream
        // that really runs the band-limited engine and has not fallen back to another.
        if (st == nullptr) {
            EXPECT_EQ(err, ZU_STREAM_E_UNSUPPORTED);
        } else {
            EXPECT_EQ(zu_stream_engine(st), ZU_STREAM_ENGINE_BANDLIMITED);
        }
        // This also runs after a refusal; freeing a null stream is allowed.
        zu_stream_free(st);
    }
}

// A call that fails leaves the stream as it was: the whole stream, run after
// the failing calls, gives the output of one that never saw them.
TEST(StreamErrors, FailingCallsChangeNothing)
{
    const zt::Samples in = zt::random_input(ZU_STREAM_S16, 2, 4001, 31);
    // The reference run: the same input through a stream that meets no failing call.
    const zt::Samples fresh = zt::convert(good(), in);
    const zu_stream_config c = good();
    zu_stream *st = zu_stream_create(&c, nullptr);
    // Some input and output inside first.
    std::vector<int16_t> out(2 * 64, 0x7A7A);
    int32_t used = 0;
    int32_t written = 0;
    // Offering 1001 frames with room for 10 stops the stream in the middle of its work, so a
    // failing call that disturbed its position or buffers would change the later output.
    ASSERT_EQ(zu_stream_process(st, in.bytes.data(), 1001, &used, out.data(), 10, &written), ZU_STREAM_OK);
    zt::Samples got{ZU_STREAM_S16, 2, {}};
    // Four bytes per frame: two channels of 16-bit samples. This part of the output is kept and
    // joined to the tail further down.
    got.bytes.assign(reinterpret_cast<unsigned char *>(out.data()),
                     reinterpret_cast<unsigned char *>(out.data()) + written * 4);
    // Continues from the count actually taken, which may be less than the 1001 offered; otherwise
    // input would be skipped.
    const zt::Samples rest = in.slice(used, in.frames());
    // The held-frame count is the one inner figure that can be read without moving the stream; the
    // other outputs of the delay call may be null.
    const int64_t before_held = [&] {
        int32_t h = 0;
        zu_stream_delay(st, nullptr, nullptr, &h);
        return h;
    }();

    struct Row {
        const char *what;
        int32_t code;
        // These calls capture the stream, the source and the sink by reference, so a plain
        // function pointer would not do as it does in the create table.
        std::function<int32_t(int32_t *, int32_t *)> call;  // (in_used, out_written)
    };
    // Filled with a pattern so that a single sample written by a refused call stands out.
    std::vector<int16_t> sink(2 * 64, 0x7A7A);
    const auto *src = rest.bytes.data();
    // Rows with a null stream test that check alone; the others use the live stream with one bad
    // argument. The null input and output rows pass non-zero counts, since that is when a buffer
    // is needed. The drift rows go one step past the limit on either side.
    const Row kRows[] = {
        {"process null stream", ZU_STREAM_E_NULL,
         [&](int32_t *u, int32_t *w) { return zu_stream_process(nullptr, src, 10, u, sink.data(), 64, w); }},
        {"process negative frames", ZU_STREAM_E_COUNT,
         [&](int32_t *u, int32_t *w) { return zu_stream_process(st, src, -1, u, sink.data(), 64, w); }},
        {"process negative capacity", ZU_STREAM_E_COUNT,
         [&](int32_t *u, int32_t *w) { return zu_stream_process(st, src, 10, u, sink.data(), -5, w); }},
        {"process null input", ZU_STREAM_E_NULL,
         [&](int32_t *u, int32_t *w) { return zu_stream_process(st, nullptr, 10, u, sink.data(), 64, w); }},
        {"process null output", ZU_STREAM_E_NULL,
         [&](int32_t *u, int32_t *w) { return zu_stream_process(st, src, 10, u, nullptr, 64, w); }},
        {"drain null stream", ZU_STREAM_E_NULL,
         [&](int32_t *, int32_t *w) { return zu_stream_drain(nullptr, sink.data(), 64, w); }},
        {"drain negative capacity", ZU_STREAM_E_COUNT,
         [&](int32_t *, int32_t *w) { return zu_stream_drain(st, sink.data(), -1, w); }},
        {"drain null output", ZU_STREAM_E_NULL,
         [&](int32_t *, int32_t *w) { return zu_stream_drain(st, nullptr, 64, w); }},
        {"reset null", ZU_STREAM_E_NULL, [&](int32_t *, int32_t *) { return zu_stream_reset(nullptr); }},
        {"delay null", ZU_STREAM_E_NULL,
         [&](int32_t *, int32_t *) { return zu_stream_delay(nullptr, nullptr, nullptr, nullptr); }},
        {"rates null", ZU_STREAM_E_NULL,
         [&](int32_t *, int32_t *) { return zu_stream_set_rates(nullptr, 8000, 16000); }},
        {"rates 0", ZU_STREAM_E_RATE, [&](int32_t *, int32_t *) { return zu_stream_set_rates(st, 0, 48000); }},
        {"rates negative", ZU_STREAM_E_RATE,
         [&](int32_t *, int32_t *) { return zu_stream_set_rates(st, 44100, -1); }},
        {"rates beyond linear", ZU_STREAM_E_RATE,
         [&](int32_t *, int32_t *) { return zu_stream_set_rates(st, 1952258, 48000); }},
        {"drift null", ZU_STREAM_E_NULL, [&](int32_t *, int32_t *) { return zu_stream_set_drift(nullptr, 5); }},
        {"drift above", ZU_STREAM_E_DRIFT,
         [&](int32_t *, int32_t *) { return zu_stream_set_drift(st, ZU_STREAM_MAX_DRIFT_PPM + 1); }},
        {"drift below", ZU_STREAM_E_DRIFT,
         [&](int32_t *, int32_t *) { return zu_stream_set_drift(st, -ZU_STREAM_MAX_DRIFT_PPM - 1); }},
    };
    for (const Row &r : kRows) {
        // 77 marks a counter the call did not touch. A refused call may clear its counters or
        // leave them, and rows without counters leave both at 77; any other value would claim
        // progress.
        int32_t u = 77;
        int32_t w = 77;
        EXPECT_EQ(r.call(&u, &w), r.code) << r.what;
        EXPECT_TRUE(u == 0 || u == 77) << r.what;
        EXPECT_TRUE(w == 0 || w == 77) << r.what;
        EXPECT_TRUE(std::all_of(sink.begin(), sink.end(), [](int16_t v) { return v == 0x7A7A; })) << r.what;
    }
    int32_t held = 0;
    EXPECT_EQ(zu_stream_delay(st, nullptr, nullptr, &held), ZU_STREAM_OK);
    EXPECT_EQ(held, before_held);
    // This function returns a frame count and has no way to report a code, so bad arguments give
    // 0.
    EXPECT_EQ(zu_stream_max_output(nullptr, 10), 0);
    EXPECT_EQ(zu_stream_max_output(st, -1), 0);

    // Feeds what was left and drains. The first output plus this tail must equal the undisturbed
    // run, which is the real proof that the refused calls changed nothing.
    const zt::Samples tail = zt::run_stream(st, rest, {}, {});
    got.bytes.insert(got.bytes.end(), tail.bytes.begin(), tail.bytes.end());
    EXPECT_TRUE(got.bytes == fresh.bytes);

    // Drained: only reset or free.
    int32_t u = 77;
    int32_t w = 77;
    EXPECT_EQ(zu_stream_process(st, src, 10, &u, sink.data(), 64, &w), ZU_STREAM_E_DRAINED);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(w, 0);
    // Even an empty call is refused after the drain. The null buffers are not the cause: with zero
    // counts the answer is DRAINED, not NULL.
    EXPECT_EQ(zu_stream_process(st, nullptr, 0, nullptr, nullptr, 0, nullptr), ZU_STREAM_E_DRAINED);
    EXPECT_EQ(zu_stream_set_rates(st, 8000, 16000), ZU_STREAM_E_DRAINED);
    EXPECT_EQ(zu_stream_set_drift(st, 10), ZU_STREAM_E_DRAINED);
    EXPECT_EQ(zu_stream_reset(st), ZU_STREAM_OK);
    // Equality with the first run also shows that the refused rate and drift changes were not
    // stored for use after the reset.
    EXPECT_TRUE(zt::run_stream(st, in, {}, {}).bytes == fresh.bytes);
    zu_stream_free(st);
    zu_stream_free(nullptr);
}

TEST(StreamErrors, EveryCodeHasItsText)
{
    std::set<std::string> seen;
    // Walks the codes upward from the lowest, so they must be contiguous. A new code below
    // E_UNSUPPORTED needs a new start here, or its text goes unchecked.
    for (int32_t code = ZU_STREAM_E_UNSUPPORTED; code <= ZU_STREAM_OK; ++code) {
        const char *t = zu_stream_strerror(code);
        ASSERT_NE(t, nullptr);
        // insert() reports false for a text already in the set, so two codes sharing one message
        // fail.
        EXPECT_TRUE(seen.insert(t).second) << code;
    }
    EXPECT_STREQ(zu_stream_strerror(-13), "unknown error code");
    EXPECT_STREQ(zu_stream_strerror(INT32_MIN), "unknown error code");
    // Queries on a null stream have fixed answers: engine 0 and a name that can still be printed.
    // The init call has nothing to return and just has to come back without touching memory.
    EXPECT_EQ(zu_stream_engine(nullptr), 0);
    EXPECT_NE(zu_stream_engine_name(nullptr), nullptr);
    zu_stream_config_init(nullptr);
}

}  // namespace
