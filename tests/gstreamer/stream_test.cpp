// zuresample over buffers and time: lengths after EOS, contiguous stamps,
// alignment with the input, flush, discontinuities and rate changes.
#include <cmath>

#include "gst_test_util.h"
#include "sine_fit.h"

namespace {

using namespace zg;

// A whole run through a new element: data pushed in blocks from start, then
// EOS; everything it gave.
Output convert(const std::string &in_caps, int out_rate, int32_t quality, const std::vector<uint8_t> &data,
               int bpf, int in_rate, GstClockTime start, const std::vector<int> &blocks)
{
    Harness t(in_caps, out_caps(out_rate), quality);
    push_run(t.h, data, bpf, in_rate, start, blocks);
    push_eos(t.h);
    Output out;
    collect(t.h, bpf, out);
    return out;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct LengthCase {
    int in_rate;
    int out_rate;
    Format format;
    int channels;
    int32_t quality;
    std::vector<int> blocks;
};

std::string length_case_name(const ::testing::TestParamInfo<LengthCase> &info)
{
    const LengthCase &c = info.param;
    return std::string(quality_nick(c.quality)) + "_" + std::to_string(c.in_rate) + "_" +
           std::to_string(c.out_rate) + "_" + c.format.caps + "_" + std::to_string(c.channels) + "ch";
}

class Lengths : public GstTest, public ::testing::WithParamInterface<LengthCase> {};

// After EOS a run of n frames has given round(n * out / in) frames, stamped
// contiguously from the first input timestamp: the stream's own output,
// whatever the buffer sizes.
TEST_P(Lengths, RoundedAfterEosContiguousAndCutInvariant)
{
    const LengthCase &c = GetParam();
    const zu_stream_config config = element_config(c.in_rate, c.out_rate, c.channels, c.format.zu, c.quality);
    if (!stream_serves(config)) {
        GTEST_SKIP() << "this build's stream layer does not serve the quality";
    }
    const int bpf = c.format.bytes * c.channels;
    const uint64_t n = static_cast<uint64_t>(c.in_rate / 5 + 17);
    const std::vector<uint8_t> data = noise(c.format, c.channels, n,
                                            static_cast<uint32_t>(c.in_rate + c.out_rate));
    const GstClockTime start = GST_SECOND + 3 * GST_MSECOND;
    const std::string in = caps(c.format, c.in_rate, c.channels);

    const Output cut = convert(in, c.out_rate, c.quality, data, bpf, c.in_rate, start, c.blocks);
    EXPECT_EQ(cut.frames(), rounded_length(n, c.in_rate, c.out_rate));
    expect_run(cut.stamps, 0, cut.stamps.size(), start, c.out_rate);

    // The stream's own output, through the element.
    const zt::Samples own = zt::convert(config, zt::Samples{c.format.zu, c.channels, data});
    EXPECT_TRUE(cut.bytes == own.bytes);
}

const int32_t kExact = ZU_STREAM_QUALITY_EXACT;
const int32_t kHigh = ZU_STREAM_QUALITY_HIGH;

INSTANTIATE_TEST_SUITE_P(
    GstElement, Lengths,
    ::testing::Values(
        // Polyphase, odd and single-frame buffers.
        LengthCase{44100, 48000, kS16, 2, kExact, {1, 7, 331, 1000, 2049}},
        LengthCase{48000, 44100, kS16, 1, kExact, {4096, 13}},
        // Integer ratio up by 6 and down by 2.
        LengthCase{8000, 48000, kS16, 2, kExact, {160, 3}}, LengthCase{96000, 48000, kS16, 2, kExact, {997}},
        // The wide forms.
        LengthCase{44100, 96000, kS32, 2, kExact, {511, 2}}, LengthCase{22050, 11025, kF32, 1, kExact, {1, 2, 3}},
        LengthCase{32000, 44100, kF32, 6, kExact, {777}}, LengthCase{48000, 8000, kS32, 10, kExact, {333}},
        // Rates outside the standard ones.
        LengthCase{37000, 44100, kS16, 2, kExact, {1023}},
        // The ends of the rate range.
        LengthCase{1000, 768000, kS16, 1, kExact, {50, 1}}, LengthCase{768000, 1000, kS16, 1, kExact, {7000}},
        // Band-limited, where this build has it.
        LengthCase{44100, 48000, kS16, 2, kHigh, {1, 7, 331, 1000, 2049}},
        LengthCase{48000, 44100, kF32, 2, kHigh, {4096, 13}}, LengthCase{22050, 48000, kS32, 32, kHigh, {441}},
        LengthCase{1000, 768000, kS16, 1, kHigh, {50, 1}}),
    length_case_name);

struct PhaseCase {
    int in_rate;
    int out_rate;
    Format format;
    int32_t quality;
    double max_delay;  // output frames
};

std::string phase_case_name(const ::testing::TestParamInfo<PhaseCase> &info)
{
    return std::string(quality_nick(info.param.quality)) + "_" + std::to_string(info.param.in_rate) + "_" +
           std::to_string(info.param.out_rate) + "_" + info.param.format.caps;
}

class Alignment : public GstTest, public ::testing::WithParamInterface<PhaseCase> {};

// A tone comes out where the input put it: output frame k at input time
// k * in / out from the first timestamp, within what the quality removes
// (the exact engines' delay to the nearest output frame).
TEST_P(Alignment, ToneSitsAtTheInputsTime)
{
    const PhaseCase &c = GetParam();
    if (!stream_serves(element_config(c.in_rate, c.out_rate, 2, c.format.zu, c.quality))) {
        GTEST_SKIP() << "this build's stream layer does not serve the quality";
    }
    const double f = 997;
    const int64_t n = c.in_rate / 2;
    const int bits = c.format.zu == ZU_STREAM_S16 ? 16 : 24;
    const std::vector<int32_t> words = zt::sine_words(n, 2, f, c.in_rate, 0.5, bits);
    std::vector<uint8_t> data(words.size() * static_cast<size_t>(c.format.bytes));
    for (size_t i = 0; i < words.size(); ++i) {
        const int16_t s16 = static_cast<int16_t>(words[i] >> 16);
        std::memcpy(&data[i * static_cast<size_t>(c.format.bytes)],
                    c.format.zu == ZU_STREAM_S16 ? static_cast<const void *>(&s16) : &words[i],
                    static_cast<size_t>(c.format.bytes));
    }
    const int bpf = 2 * c.format.bytes;
    const Output out = convert(caps(c.format, c.in_rate, 2), c.out_rate, c.quality, data, bpf, c.in_rate, 0,
                               {1024});
    ASSERT_EQ(out.frames(), rounded_length(static_cast<uint64_t>(n), c.in_rate, c.out_rate));
    std::vector<int32_t> y(out.frames() * 2);
    for (size_t i = 0; i < y.size(); ++i) {
        int16_t s16 = 0;
        std::memcpy(c.format.zu == ZU_STREAM_S16 ? static_cast<void *>(&s16) : &y[i],
                    &out.bytes[i * static_cast<size_t>(c.format.bytes)], static_cast<size_t>(c.format.bytes));
        if (c.format.zu == ZU_STREAM_S16) {
            y[i] = int32_t{s16} * 65536;
        }
    }
    for (int ch = 0; ch < 2; ++ch) {
        const zt::SineFit fit = zt::fit_sine(y, 2, ch, f / c.out_rate);
        EXPECT_NEAR(fit.amplitude, 0.5, 0.02) << "channel " << ch;
        EXPECT_LE(std::abs(fit.delay), c.max_delay) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(GstElement, Alignment,
                         ::testing::Values(PhaseCase{44100, 48000, kS16, kExact, 0.52},  // polyphase
                                           PhaseCase{44100, 48000, kS32, kExact, 0.52},  // its wide path
                                           PhaseCase{48000, 44100, kS16, kExact, 0.52},  // linear
                                           PhaseCase{8000, 48000, kS16, kExact, 0.52},   // integer ratio up
                                           PhaseCase{48000, 16000, kS32, kExact, 0.52},
                                           PhaseCase{44100, 48000, kS16, kHigh, 0.02},
                                           PhaseCase{48000, 44100, kS32, kHigh, 0.02}),
                         phase_case_name);

class Runs : public GstTest {};

// FLUSH_STOP forgets the stream: what follows comes out as from a new
// element, first timestamp and DISCONT included, and nothing of before.
TEST_F(Runs, FlushStartsAfresh)
{
    const std::string in = caps(kS16, 44100, 2);
    const std::vector<uint8_t> a = noise(kS16, 2, 5003, 1);
    const std::vector<uint8_t> b = noise(kS16, 2, 7001, 2);
    const GstClockTime b_start = 10 * GST_SECOND;

    Harness t(in, out_caps(48000));
    push_run(t.h, a, 4, 44100, 0, {1000});
    Output before;
    collect(t.h, 4, before);
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_flush_start()));
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_flush_stop(TRUE)));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_segment(&segment)));
    while (GstBuffer *stale = gst_harness_try_pull(t.h)) {
        gst_buffer_unref(stale);
    }
    push_run(t.h, b, 4, 44100, b_start, {1000});
    push_eos(t.h);
    Output after;
    collect(t.h, 4, after);

    const Output fresh = convert(in, 48000, -1, b, 4, 44100, b_start, {1000});
    EXPECT_TRUE(after.bytes == fresh.bytes);
    EXPECT_EQ(after.frames(), rounded_length(b.size() / 4, 44100, 48000));
    expect_run(after.stamps, 0, after.stamps.size(), b_start, 48000);
}

struct DiscontCase {
    bool segment;  // a new segment before the second run
    bool flag;
    GstClockTimeDiff shift;  // of the second run's timestamps from where the first ends
    bool resync;
    const char *why;
};

// A discontinuity or a new segment drains the first run (exact length, its
// stamps) and starts the second as a new element would; jitter within the
// threshold does not.
TEST_F(Runs, DiscontinuityDrainsThenResyncs)
{
    const DiscontCase cases[] = {
        {false, true, 5 * GST_SECOND, true, "DISCONT and a jump"},
        {false, false, 2 * GST_SECOND, true, "a jump alone"},
        {false, false, -GST_SECOND / 2, true, "a jump back"},
        {false, true, 0, true, "DISCONT alone"},
        {false, false, GST_MSECOND, false, "1 ms of jitter"},
        {true, false, 0, true, "a new segment"},
    };
    const std::string in = caps(kS16, 48000, 1);
    const std::vector<uint8_t> a = noise(kS16, 1, 4801, 3);
    const std::vector<uint8_t> b = noise(kS16, 1, 3333, 4);
    const GstClockTime a_start = GST_SECOND;
    const GstClockTime a_end = a_start + gst_util_uint64_scale_int_round(a.size() / 2, GST_SECOND, 48000);
    for (const DiscontCase &c : cases) {
        SCOPED_TRACE(c.why);
        const GstClockTime b_start = static_cast<GstClockTime>(static_cast<GstClockTimeDiff>(a_end) + c.shift);
        Harness t(in, out_caps(44100));
        push_run(t.h, a, 2, 48000, a_start, {480});
        if (c.segment) {
            GstSegment segment;
            gst_segment_init(&segment, GST_FORMAT_TIME);
            segment.base = GST_SECOND;
            ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_segment(&segment)));
        }
        push_run(t.h, b, 2, 48000, b_start, {480}, c.flag);
        push_eos(t.h);
        Output out;
        collect(t.h, 2, out);

        const Output fa = convert(in, 44100, -1, a, 2, 48000, a_start, {480});
        if (c.resync) {
            const Output fb = convert(in, 44100, -1, b, 2, 48000, b_start, {480});
            EXPECT_TRUE(out.bytes == concat(fa.bytes, fb.bytes));
            ASSERT_EQ(out.stamps.size(), fa.stamps.size() + fb.stamps.size());
            expect_run(out.stamps, 0, fa.stamps.size(), a_start, 44100);
            expect_run(out.stamps, fa.stamps.size(), out.stamps.size(), b_start, 44100);
        } else {
            const Output whole = convert(in, 44100, -1, concat(a, b), 2, 48000, a_start, {480});
            EXPECT_TRUE(out.bytes == whole.bytes);
            expect_run(out.stamps, 0, out.stamps.size(), a_start, 44100);
        }
    }
}

// The stream's output for a then b, its rates changed in between.
std::vector<uint8_t> stream_with_rate_change(zu_stream_config c, const std::vector<uint8_t> &a,
                                             const std::vector<uint8_t> &b, int b_in, int b_out)
{
    zu_stream *s = zu_stream_create(&c, nullptr);
    EXPECT_NE(s, nullptr);
    const int bpf = c.channels * (c.format == ZU_STREAM_S16 ? 2 : 4);
    std::vector<uint8_t> out;
    auto run = [&](const std::vector<uint8_t> &in) {
        const int32_t n = static_cast<int32_t>(in.size() / static_cast<size_t>(bpf));
        std::vector<uint8_t> buf(static_cast<size_t>(zu_stream_max_output(s, n)) * static_cast<size_t>(bpf));
        int32_t used = 0;
        int32_t written = 0;
        EXPECT_EQ(zu_stream_process(s, in.data(), n, &used, buf.data(), zu_stream_max_output(s, n), &written),
                  ZU_STREAM_OK);
        EXPECT_EQ(used, n);
        out.insert(out.end(), buf.begin(), buf.begin() + written * bpf);
    };
    run(a);
    EXPECT_EQ(zu_stream_set_rates(s, b_in, b_out), ZU_STREAM_OK);
    run(b);
    std::vector<uint8_t> buf(4096 * static_cast<size_t>(bpf));
    int32_t written = 0;
    do {
        EXPECT_EQ(zu_stream_drain(s, buf.data(), 4096, &written), ZU_STREAM_OK);
        out.insert(out.end(), buf.begin(), buf.begin() + written * bpf);
    } while (written == 4096);
    zu_stream_free(s);
    return out;
}

// A new input rate mid-stream goes on in the same stream: same output caps,
// the stream's own output for the rate change, stamps that go on from where
// they were.
TEST_F(Runs, RateChangeGoesOn)
{
    gint quality = 0;
    Harness t(caps(kS16, 44100, 2), out_caps(48000));
    g_object_get(t.h->element, "quality", &quality, nullptr);
    const std::vector<uint8_t> a = noise(kS16, 2, 8820, 5);  // 0.2 s
    const std::vector<uint8_t> b = noise(kS16, 2, 6400, 6);  // 0.2 s at 32000
    push_run(t.h, a, 4, 44100, 0, {441});
    const std::string before = t.engine();
    gst_harness_set_src_caps_str(t.h, caps(kS16, 32000, 2).c_str());
    if (quality == ZU_STREAM_QUALITY_EXACT) {
        EXPECT_NE(t.engine(), before);  // another table; the band-limited engine keeps its name
    }
    push_run(t.h, b, 4, 32000, GST_SECOND / 5, {320}, false);
    push_eos(t.h);
    EXPECT_EQ(t.out_rate(), 48000);
    Output out;
    collect(t.h, 4, out);

    const zu_stream_config c = element_config(44100, 48000, 2, ZU_STREAM_S16, quality);
    EXPECT_TRUE(out.bytes == stream_with_rate_change(c, a, b, 32000, 48000));
    EXPECT_NEAR(static_cast<double>(out.frames()), 9600.0 + 9600.0, 10.0);
    expect_run(out.stamps, 0, out.stamps.size(), 0, 48000);
}

// Downstream asks for another rate mid-stream: the same stream, the new
// output caps, stamps and offsets that go on.
TEST_F(Runs, DownstreamRateChangeGoesOn)
{
    gint quality = 0;
    Harness t(caps(kS16, 44100, 2), out_caps(48000));
    g_object_get(t.h->element, "quality", &quality, nullptr);
    const std::vector<uint8_t> a = noise(kS16, 2, 8820, 9);
    const std::vector<uint8_t> b = noise(kS16, 2, 8820, 10);
    push_run(t.h, a, 4, 44100, 0, {441});
    Output out;
    collect(t.h, 4, out);
    const size_t before = out.stamps.size();
    gst_harness_set_sink_caps_str(t.h, out_caps(32000).c_str());
    push_run(t.h, b, 4, 44100, GST_SECOND / 5, {441}, false);
    push_eos(t.h);
    EXPECT_EQ(t.out_rate(), 32000);
    collect(t.h, 4, out);

    const zu_stream_config c = element_config(44100, 48000, 2, ZU_STREAM_S16, quality);
    EXPECT_TRUE(out.bytes == stream_with_rate_change(c, a, b, 44100, 32000));
    ASSERT_GT(out.stamps.size(), before);
    for (size_t i = 1; i < out.stamps.size(); ++i) {
        const Stamp &p = out.stamps[i - 1];
        EXPECT_EQ(out.stamps[i].pts, p.pts + p.duration) << "buffer " << i;
        EXPECT_EQ(out.stamps[i].offset, p.offset_end) << "buffer " << i;
        EXPECT_FALSE(out.stamps[i].discont) << "buffer " << i;
    }
}

// Into equal rates mid-stream: the stream's tail goes out first, exactly,
// then buffers pass untouched.
TEST_F(Runs, RateChangeIntoPassthroughDrainsFirst)
{
    Harness t(caps(kS16, 44100, 2), out_caps(48000));
    const std::vector<uint8_t> a = noise(kS16, 2, 8821, 7);
    push_run(t.h, a, 4, 44100, 0, {1024});
    gst_harness_set_src_caps_str(t.h, caps(kS16, 48000, 2).c_str());
    Output tail;
    collect(t.h, 4, tail);
    EXPECT_EQ(tail.frames(), rounded_length(8821, 44100, 48000));
    expect_run(tail.stamps, 0, tail.stamps.size(), 0, 48000);
    EXPECT_EQ(t.engine(), "passthrough");

    const std::vector<uint8_t> b = noise(kS16, 2, 480, 8);
    GstBuffer *in = make_buffer(b.data(), b.size(), GST_SECOND, GST_MSECOND * 10, false);
    gst_buffer_ref(in);
    ASSERT_EQ(gst_harness_push(t.h, in), GST_FLOW_OK);
    GstBuffer *out = gst_harness_pull(t.h);
    EXPECT_EQ(out, in);
    gst_buffer_unref(out);
    gst_buffer_unref(in);
}

// Without timestamps the run has none either, but its offsets and length.
TEST_F(Runs, UntimedInputGivesUntimedOutput)
{
    Harness t(caps(kS16, 44100, 1), out_caps(48000));
    const std::vector<uint8_t> a = noise(kS16, 1, 4410, 11);
    for (size_t at = 0; at < a.size(); at += 882) {
        ASSERT_EQ(gst_harness_push(
                      t.h, make_buffer(a.data() + at, 882, GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, at == 0)),
                  GST_FLOW_OK);
    }
    push_eos(t.h);
    Output out;
    collect(t.h, 2, out);
    EXPECT_EQ(out.frames(), rounded_length(4410, 44100, 48000));
    guint64 offset = 0;
    for (const Stamp &s : out.stamps) {
        EXPECT_EQ(s.pts, GST_CLOCK_TIME_NONE);
        EXPECT_EQ(s.offset, offset);
        offset = s.offset_end;
    }
}

// A buffer that is not whole frames is an error, not a guess.
TEST_F(Runs, PartialFrameIsAnError)
{
    Harness t(caps(kS16, 44100, 2), out_caps(48000));
    const uint8_t bytes[6] = {};
    EXPECT_EQ(gst_harness_push(t.h, make_buffer(bytes, sizeof bytes, 0, GST_MSECOND, true)), GST_FLOW_ERROR);
}

// Downstream proposes a pool of 2048-byte buffers, smaller than what a
// buffer of input makes: every push goes through and the output is that of
// an element left to size its own buffers.
TEST_F(Runs, AnyDownstreamPoolSize)
{
    const std::string in = caps(kS16, 44100, 2);
    Harness t;
    const gulong probe = gst_pad_add_probe(
        t.h->sinkpad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM,
        [](GstPad *, GstPadProbeInfo *info, gpointer) {
            GstQuery *q = GST_PAD_PROBE_INFO_QUERY(info);
            if (GST_QUERY_TYPE(q) != GST_QUERY_ALLOCATION) {
                return GST_PAD_PROBE_OK;
            }
            GstCaps *c = nullptr;
            gst_query_parse_allocation(q, &c, nullptr);
            GstBufferPool *pool = gst_buffer_pool_new();
            GstStructure *config = gst_buffer_pool_get_config(pool);
            gst_buffer_pool_config_set_params(config, c, 2048, 2, 0);
            gst_buffer_pool_set_config(pool, config);
            gst_query_add_allocation_pool(q, pool, 2048, 2, 0);
            gst_object_unref(pool);
            return GST_PAD_PROBE_HANDLED;
        },
        nullptr, nullptr);
    // The pool is asked for with the output caps.
    gst_harness_set_caps_str(t.h, in.c_str(), out_caps(48000).c_str());
    const std::vector<uint8_t> data = noise(kS16, 2, 30 * 1500 + 7, 12);
    push_run(t.h, data, 4, 44100, 0, {1500});
    push_eos(t.h);
    Output out;
    collect(t.h, 4, out);
    gst_pad_remove_probe(t.h->sinkpad, probe);
    EXPECT_EQ(out.frames(), rounded_length(data.size() / 4, 44100, 48000));
    EXPECT_TRUE(out.bytes == convert(in, 48000, -1, data, 4, 44100, 0, {1500}).bytes);
    expect_run(out.stamps, 0, out.stamps.size(), 0, 48000);
}

// A GAP comes after the tail of what went before it, which ends where the
// gap begins; input after the gap starts a new run at its own time.
TEST_F(Runs, GapFollowsTheDrainedTail)
{
    struct Seen {
        bool gap;
        GstClockTime start, end;
    };
    std::vector<Seen> seen;
    Harness t(caps(kS16, 44100, 2), out_caps(48000));
    gst_pad_add_probe(
        t.h->sinkpad,
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        [](GstPad *, GstPadProbeInfo *info, gpointer log) {
            auto *s = static_cast<std::vector<Seen> *>(log);
            if ((info->type & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
                GstBuffer *b = GST_PAD_PROBE_INFO_BUFFER(info);
                s->push_back({false, GST_BUFFER_PTS(b), GST_BUFFER_PTS(b) + GST_BUFFER_DURATION(b)});
            } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_GAP) {
                GstClockTime ts, duration;
                gst_event_parse_gap(GST_PAD_PROBE_INFO_EVENT(info), &ts, &duration);
                s->push_back({true, ts, ts + duration});
            }
            return GST_PAD_PROBE_OK;
        },
        &seen, nullptr);
    const std::vector<uint8_t> a = noise(kS16, 2, 8820, 13);  // 200 ms
    push_run(t.h, a, 4, 44100, 0, {1024});
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_gap(200 * GST_MSECOND, 100 * GST_MSECOND)));
    push_run(t.h, a, 4, 44100, 300 * GST_MSECOND, {1024}, false);
    push_eos(t.h);
    const auto gap = std::find_if(seen.begin(), seen.end(), [](const Seen &s) { return s.gap; });
    ASSERT_NE(gap, seen.end());
    uint64_t before = 0;
    for (auto it = seen.begin(); it != gap; ++it) {
        EXPECT_LE(it->end, 200 * GST_MSECOND);
        before += gst_util_uint64_scale_int_round(it->end - it->start, 48000, GST_SECOND);
    }
    EXPECT_EQ(before, rounded_length(8820, 44100, 48000));
    EXPECT_EQ(gap->start, 200 * GST_MSECOND);
    ASSERT_NE(gap + 1, seen.end());
    EXPECT_EQ((gap + 1)->start, 300 * GST_MSECOND);
    EXPECT_EQ(seen.back().end, 500 * GST_MSECOND);
}

TEST_F(Runs, EosWithoutInputGivesNothing)
{
    Harness t(caps(kS16, 44100, 2), out_caps(48000));
    push_eos(t.h);
    EXPECT_EQ(gst_harness_buffers_in_queue(t.h), 0u);
}

}  // namespace
