// The zuresample element under GstHarness: caps strings, runs of input
// buffers with their timestamps, the output collected with its stamps.
#ifndef ZU_GST_TEST_UTIL_H
#define ZU_GST_TEST_UTIL_H

#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gst_env.h"
#include "stream_harness.h"
#include "zu_stream.h"

namespace zg {

struct Format {
    const char *caps;  // GStreamer's name
    int32_t zu;        // ZU_STREAM_*
    int bytes;         // per sample
};

inline constexpr Format kS16{"S16LE", ZU_STREAM_S16, 2};
inline constexpr Format kS32{"S32LE", ZU_STREAM_S32, 4};
inline constexpr Format kF32{"F32LE", ZU_STREAM_F32, 4};

// Unpositioned channels above two (GStreamer wants a mask there).
inline std::string caps(const Format &f, int rate, int channels)
{
    std::string s = std::string("audio/x-raw,format=") + f.caps + ",rate=" + std::to_string(rate) +
                    ",channels=" + std::to_string(channels) + ",layout=interleaved";
    if (channels > 2) {
        s += ",channel-mask=(bitmask)0x0";
    }
    return s;
}

inline std::string out_caps(int rate) { return "audio/x-raw,rate=" + std::to_string(rate); }

// The quality nick of a ZU_STREAM_QUALITY_*.
inline const char *quality_nick(int32_t q)
{
    static const char *const nicks[] = {"exact", "low", "medium", "high", "very-high"};
    return nicks[q];
}

// The element's stream: aligned mode at the quality.
inline zu_stream_config element_config(int in_rate, int out_rate, int channels, int32_t format, int32_t quality)
{
    zu_stream_config c = zt::make_config(in_rate, out_rate, channels, format, ZU_STREAM_ALIGNED);
    c.quality = quality;
    return c;
}

// Whether this build's stream layer serves the configuration.
inline bool stream_serves(const zu_stream_config &c)
{
    zu_stream *s = zu_stream_create(&c, nullptr);
    zu_stream_free(s);
    return s != nullptr;
}

class GstTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        use_build_registry(false);
        gst_init(nullptr, nullptr);
    }
};

// A harness around a new zuresample, its quality set before any caps.
struct Harness {
    GstHarness *h;

    explicit Harness(int32_t quality = -1)
    {
        h = gst_harness_new("zuresample");
        if (quality >= 0) {
            gst_util_set_object_arg(G_OBJECT(h->element), "quality", quality_nick(quality));
        }
    }
    Harness(const std::string &in, const std::string &out, int32_t quality = -1) : Harness(quality)
    {
        gst_harness_set_caps_str(h, in.c_str(), out.c_str());
    }
    ~Harness() { gst_harness_teardown(h); }
    Harness(const Harness &) = delete;
    Harness &operator=(const Harness &) = delete;

    std::string engine() const
    {
        gchar *name = nullptr;
        g_object_get(h->element, "engine", &name, nullptr);
        std::string s = name ? name : "";
        g_free(name);
        return s;
    }

    int out_rate() const
    {
        GstCaps *c = gst_pad_get_current_caps(h->sinkpad);
        int rate = 0;
        if (c != nullptr) {
            gst_structure_get_int(gst_caps_get_structure(c, 0), "rate", &rate);
            gst_caps_unref(c);
        }
        return rate;
    }
};

// One output buffer's stamps.
struct Stamp {
    GstClockTime pts;
    GstClockTime duration;
    guint64 offset;
    guint64 offset_end;
    uint64_t frames;
    bool discont;
};

struct Output {
    std::vector<uint8_t> bytes;
    std::vector<Stamp> stamps;

    uint64_t frames() const
    {
        uint64_t n = 0;
        for (const Stamp &s : stamps) {
            n += s.frames;
        }
        return n;
    }
};

inline void collect(GstHarness *h, int bpf, Output &out)
{
    while (GstBuffer *b = gst_harness_try_pull(h)) {
        GstMapInfo map;
        EXPECT_TRUE(gst_buffer_map(b, &map, GST_MAP_READ));
        EXPECT_EQ(map.size % static_cast<gsize>(bpf), 0u);
        out.bytes.insert(out.bytes.end(), map.data, map.data + map.size);
        out.stamps.push_back({GST_BUFFER_PTS(b), GST_BUFFER_DURATION(b), GST_BUFFER_OFFSET(b),
                              GST_BUFFER_OFFSET_END(b), map.size / static_cast<gsize>(bpf),
                              GST_BUFFER_FLAG_IS_SET(b, GST_BUFFER_FLAG_DISCONT)});
        gst_buffer_unmap(b, &map);
        gst_buffer_unref(b);
    }
}

inline GstBuffer *make_buffer(const uint8_t *data, size_t bytes, GstClockTime pts, GstClockTime duration,
                              bool discont)
{
    GstBuffer *b = gst_buffer_new_memdup(data, bytes);
    GST_BUFFER_PTS(b) = pts;
    GST_BUFFER_DURATION(b) = duration;
    if (discont) {
        GST_BUFFER_FLAG_SET(b, GST_BUFFER_FLAG_DISCONT);
    }
    return b;
}

// Pushes frames [0, n) of data in blocks whose sizes cycle through blocks,
// stamped from start at rate; the first buffer carries DISCONT if asked.
inline void push_run(GstHarness *h, const std::vector<uint8_t> &data, int bpf, int rate, GstClockTime start,
                     const std::vector<int> &blocks, bool discont_first = true)
{
    const uint64_t n = data.size() / static_cast<size_t>(bpf);
    uint64_t at = 0;
    for (size_t i = 0; at < n; ++i) {
        const uint64_t len = std::min<uint64_t>(static_cast<uint64_t>(blocks[i % blocks.size()]), n - at);
        const GstClockTime t0 = start + gst_util_uint64_scale_int_round(at, GST_SECOND, rate);
        const GstClockTime t1 = start + gst_util_uint64_scale_int_round(at + len, GST_SECOND, rate);
        GstBuffer *b = make_buffer(data.data() + at * static_cast<uint64_t>(bpf), len * static_cast<uint64_t>(bpf),
                                   t0, t1 - t0, discont_first && i == 0);
        ASSERT_EQ(gst_harness_push(h, b), GST_FLOW_OK) << "buffer " << i;
        at += len;
    }
}

inline void push_eos(GstHarness *h) { ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_eos())); }

// Seeded full-scale samples of the format (floats with the odd NaN and infinity).
inline std::vector<uint8_t> noise(const Format &f, int channels, uint64_t frames, uint32_t seed)
{
    return zt::random_input(f.zu, channels, static_cast<int64_t>(frames), seed).bytes;
}

// round(n * out / in), halves up.
inline uint64_t rounded_length(uint64_t n, int in, int out)
{
    return static_cast<uint64_t>(zt::expected_frames(static_cast<int64_t>(n), in, out));
}

// The stamps form one run from start at rate: each buffer starts where the
// last ended (timestamps from the frame count, offsets likewise), the first
// alone marked DISCONT.
inline void expect_run(const std::vector<Stamp> &stamps, size_t first, size_t end, GstClockTime start, int rate)
{
    ASSERT_LT(first, end);
    const guint64 offset0 = stamps[first].offset;
    uint64_t k = 0;
    for (size_t i = first; i < end; ++i) {
        const Stamp &s = stamps[i];
        const GstClockTime t0 = start + gst_util_uint64_scale_int_round(k, GST_SECOND, rate);
        const GstClockTime t1 = start + gst_util_uint64_scale_int_round(k + s.frames, GST_SECOND, rate);
        ASSERT_EQ(s.pts, t0) << "buffer " << i;
        ASSERT_EQ(s.duration, t1 - t0) << "buffer " << i;
        ASSERT_EQ(s.offset, offset0 + k) << "buffer " << i;
        ASSERT_EQ(s.offset_end, offset0 + k + s.frames) << "buffer " << i;
        ASSERT_EQ(s.discont, i == first) << "buffer " << i;
        k += s.frames;
    }
}

}  // namespace zg

#endif  // ZU_GST_TEST_UTIL_H
