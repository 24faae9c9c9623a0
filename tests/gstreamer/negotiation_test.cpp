// zuresample's caps: passthrough first, the nearest rate when downstream is
// free, refused caps, the latency it reports and its properties.
#include <cmath>

#include "gst_test_util.h"

namespace {

using namespace zg;

class Negotiation : public GstTest {};

TEST_F(Negotiation, ChoosesPassthroughThenTheNearestRate)
{
    struct Case {
        int in_rate;
        const char *downstream;
        int out_rate;
        const char *why;
    };
    // For the list row, 22050 is 22050 Hz away from 44100 while 96000 is 51900 away, so the lower
    // rate wins. Only the first two rows leave both rates equal and so take the passthrough branch
    // below.
    const Case cases[] = {
        {44100, "audio/x-raw", 44100, "free downstream: the input's own rate"},
        {48000, "audio/x-raw,rate=[8000,96000]", 48000, "a range holding the input rate"},
        {44100, "audio/x-raw,rate=48000", 48000, "one rate downstream"},
        {44100, "audio/x-raw,rate=[8000,32000]", 32000, "a range below: its top"},
        {11025, "audio/x-raw,rate=[16000,192000]", 16000, "a range above: its bottom"},
        {44100, "audio/x-raw,rate={22050,96000}", 22050, "a list: the nearer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Harness t(caps(kS16, c.in_rate, 2), c.downstream);
        const std::vector<uint8_t> data = noise(kS16, 2, 1000, 1);
        GstBuffer *in = make_buffer(data.data(), data.size(), 0, GST_SECOND / 10, true);
        // The push takes over one reference. The extra one keeps the input alive, so its address
        // cannot be reused by an output buffer and the pointer comparisons below mean something.
        gst_buffer_ref(in);
        ASSERT_EQ(gst_harness_push(t.h, in), GST_FLOW_OK);
        EXPECT_EQ(t.out_rate(), c.out_rate);
        GstBuffer *out = gst_harness_pull(t.h);
        if (c.out_rate == c.in_rate) {
            // Passthrough hands on the very buffer.
            EXPECT_EQ(out, in);
            EXPECT_EQ(t.engine(), "passthrough");
        } else {
            EXPECT_NE(out, in);
            EXPECT_NE(t.engine(), "passthrough");
        }
        // Two references are dropped, the pulled one and the extra one taken before the push, even
        // when both names point at the same buffer.
        gst_buffer_unref(out);
        gst_buffer_unref(in);
    }
}

TEST_F(Negotiation, KeepsFormatChannelsAndMask)
{
    // The mask 0x3f has six bits set, one for each of the six channels. Downstream fixes nothing
    // but the rate, so every other field of the output caps has to come from here.
    const char *in =
        "audio/x-raw,format=F32LE,rate=44100,channels=6,layout=interleaved,channel-mask=(bitmask)0x3f";
    Harness t(in, "audio/x-raw,rate=48000");
    GstCaps *out = gst_pad_get_current_caps(t.h->sinkpad);
    ASSERT_NE(out, nullptr);
    GstCaps *want = gst_caps_from_string(
        "audio/x-raw,format=F32LE,rate=48000,channels=6,layout=interleaved,channel-mask=(bitmask)0x3f");
    // Equality covers the whole caps, so a lost mask or an added field fails as surely as a wrong
    // rate.
    EXPECT_TRUE(gst_caps_is_equal(out, want)) << gst_caps_to_string(out);
    gst_caps_unref(want);
    gst_caps_unref(out);
}

TEST_F(Negotiation, RefusesWhatNoStreamServes)
{
    const int32_t exact = ZU_STREAM_QUALITY_EXACT;
    struct Case {
        std::string caps;
        int32_t quality;
        const char *why;
    };
    // Several rows sit just past a limit: 10000001 is one above 10000000, and 11 and 33 channels
    // are one more than the 10 (exact) and 32 (high) that stream_test.cpp runs.
    const Case cases[] = {
        {caps(kS16, 10000001, 2), -1, "rate above 10000000"},
        {caps(kS16, 44100, 11), exact, "11 channels at the exact quality"},
        {caps(kS16, 44100, 12), exact, "12 channels at the exact quality"},
        {caps(kS16, 44100, 33), -1, "33 channels"},
        {caps(kS16, 2000000, 2), exact, "rate above what exact serves"},
        {"audio/x-raw,format=U16LE,rate=44100,channels=2,layout=interleaved", -1, "unsigned 16-bit"},
        {"audio/x-raw,format=S20LE,rate=44100,channels=2,layout=interleaved", -1, "packed 20-bit"},
        {"audio/x-alaw,rate=8000,channels=1", -1, "not raw audio"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Harness t(c.quality);
        // No row has an input rate of 48000, so fixing it downstream means passthrough can never
        // be the answer.
        gst_harness_set_sink_caps_str(t.h, "audio/x-raw,rate=48000");
        GstCaps *refused = gst_caps_from_string(c.caps.c_str());
        GstPad *sink = gst_element_get_static_pad(t.h->element, "sink");
        // The query asks the pad without changing its state, so the caps event that follows still
        // meets an element that has no caps.
        EXPECT_FALSE(gst_pad_query_accept_caps(sink, refused));
        gst_object_unref(sink);
        // Pushed anyway, the caps do not take and data is not negotiated.
        gst_pad_push_event(t.h->srcpad, gst_event_new_caps(refused));
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        // Data needs a segment ahead of it. With one sent, the caps are what is left to make the
        // push fail.
        gst_pad_push_event(t.h->srcpad, gst_event_new_segment(&segment));
        const uint8_t bytes[64] = {};
        EXPECT_EQ(gst_harness_push(t.h, make_buffer(bytes, sizeof bytes, 0, GST_MSECOND, true)),
                  GST_FLOW_NOT_NEGOTIATED);
    }
}

// Upstream's latency plus the stream's delay at the output rate, rounded up
// to a nanosecond; passthrough adds nothing.
TEST_F(Negotiation, LatencyIsUpstreamsPlusTheStreamsDelay)
{
    struct Case {
        int in_rate;
        int out_rate;
        Format format;
        int channels;
    };
    const Case cases[] = {
        {44100, 48000, kS16, 2},  // polyphase
        {48000, 8000, kS16, 1},   // integer ratio, down by 6
        {96000, 44100, kS32, 2},  // linear
        {48000, 48000, kS16, 2},  // passthrough
    };
    // A nonzero upstream value makes the passthrough row count too: an element that reported just
    // its own delay would answer 0 there, not 7 ms.
    const GstClockTime upstream = 7 * GST_MSECOND;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.in_rate) + " -> " + std::to_string(c.out_rate));
        Harness t;
        GstBus *bus = gst_bus_new();
        // The bus goes in before the caps are set, because the latency message is looked for as a
        // result of negotiation and would be lost without a bus to hold it.
        gst_element_set_bus(t.h->element, bus);
        gst_harness_set_caps_str(t.h, caps(c.format, c.in_rate, c.channels).c_str(), out_caps(c.out_rate).c_str());
        gst_harness_set_upstream_latency(t.h, upstream);
        // A stream with a delay says so on the bus.
        GstMessage *m = gst_bus_pop_filtered(bus, GST_MESSAGE_LATENCY);
        EXPECT_EQ(m != nullptr, c.in_rate != c.out_rate);
        if (m != nullptr) {
            gst_message_unref(m);
        }
        gst_element_set_bus(t.h->element, nullptr);
        gst_object_unref(bus);

        GstClockTime own = 0;
        if (c.in_rate != c.out_rate) {
            gint quality = 0;
            // The quality is read back from the element so that the reference stream is built with
            // the same default, whichever one this build has.
            g_object_get(t.h->element, "quality", &quality, nullptr);
            const zu_stream_config config = element_config(c.in_rate, c.out_rate, c.channels, c.format.zu,
                                                           quality);
            zu_stream *s = zu_stream_create(&config, nullptr);
            ASSERT_NE(s, nullptr);
            int64_t num = 0;
            int64_t den = 1;
            ASSERT_EQ(zu_stream_delay(s, &num, &den, nullptr), ZU_STREAM_OK);
            zu_stream_free(s);
            ASSERT_GT(num, 0);
            // num / den counts output frames, so dividing by the output rate gives seconds. A
            // delay of 24 frames at 48000 would be 0.0005 s, or 500000 ns.
            const long double seconds = static_cast<long double>(num) / static_cast<long double>(den) / c.out_rate;
            // The small subtraction absorbs floating-point error before rounding up:
            // 500000.0000001 must stay 500000 and not become 500001.
            own = static_cast<GstClockTime>(std::ceil(seconds * GST_SECOND - 1e-6L));
        }
        const GstClockTime got = gst_harness_query_latency(t.h);
        EXPECT_NEAR(static_cast<double>(got), static_cast<double>(upstream + own), 1.0);
    }
}

TEST_F(Negotiation, QualityDefaultAndEngineName)
{
    // High once this build's stream layer makes high-quality streams, exact before.
    const bool high = stream_serves(element_config(44100, 48000, 2, ZU_STREAM_S16, ZU_STREAM_QUALITY_HIGH));
    Harness fresh;
    gint quality = -1;
    g_object_get(fresh.h->element, "quality", &quality, nullptr);
    EXPECT_EQ(quality, high ? ZU_STREAM_QUALITY_HIGH : ZU_STREAM_QUALITY_EXACT);
    // No caps have been set on this element, so it has no engine to name yet.
    EXPECT_EQ(fresh.engine(), "");

    // Asking for exact by name keeps this half of the test independent of the default checked
    // above.
    Harness t(caps(kS16, 44100, 2), out_caps(48000), ZU_STREAM_QUALITY_EXACT);
    const zu_stream_config config = element_config(44100, 48000, 2, ZU_STREAM_S16, ZU_STREAM_QUALITY_EXACT);
    zu_stream *s = zu_stream_create(&config, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(t.engine(), zu_stream_engine_name(s));
    zu_stream_free(s);
}

}  // namespace
