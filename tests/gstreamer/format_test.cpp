// zuresample in every raw format and layout it takes: each converts at the
// edge to the stream's own samples and back, so that the output is the
// stream's, bit for bit (8-bit output rounded to nearest); and the caps say
// what the chosen quality serves.
#include <gst/audio/audio.h>

#include <bit>
#include <cmath>

#include "gst_test_util.h"
#include "zu_limits.h"

namespace {

using namespace zg;

// Bytes of a sample in either byte order.
void put_bytes(std::vector<uint8_t> &out, uint64_t v, int bytes, bool big)
{
    for (int i = 0; i < bytes; ++i) {
        // For three bytes the shifts run 16, 8, 0 when big and 0, 8, 16 otherwise; the cast then
        // drops everything above the byte wanted.
        const int shift = 8 * (big ? bytes - 1 - i : i);
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// Undoes put_bytes, but the result is zero-extended: a caller that wants a signed sample has to
// restore the sign itself.
uint64_t get_bytes(const uint8_t *p, int bytes, bool big)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        // Widened before the shift, because an eight-byte sample shifts by up to 56 bits, more
        // than a promoted int can hold.
        v |= uint64_t{p[i]} << (8 * (big ? bytes - 1 - i : i));
    }
    return v;
}

// A format as the test writes and reads it, from the stream's samples
// (16-bit values, 24-bit words, float bit patterns) and back.
struct ElementFormat {
    const char *name;
    // Decides what the int32_t passed to put and get means: a 16-bit value, a 32-bit word or the
    // bit pattern of a float.
    int32_t stream;  // ZU_STREAM_*
    int bytes;
    bool big;
    enum Kind { s8, u8, s16, s24, s24_32, s32, f32, f64 } kind;

    void put(std::vector<uint8_t> &out, int32_t v) const
    {
        switch (kind) {
        // Keeps the high byte of the 16-bit value: -256 becomes -1, written as 0xFF. The low byte
        // is lost, which is why input_for clears it first.
        case s8: put_bytes(out, static_cast<uint8_t>(v >> 8), 1, big); break;
        // Unsigned bytes are centred on 128: -32768 gives 0, 0 gives 128 and 32512 gives 255.
        case u8: put_bytes(out, static_cast<uint8_t>((v >> 8) + 128), 1, big); break;
        case s16: put_bytes(out, static_cast<uint16_t>(v), 2, big); break;
        // The 24 bits sit at the top of the word, so 0x12345600 goes out as 0x123456.
        case s24: put_bytes(out, static_cast<uint32_t>(v >> 8) & 0xFFFFFF, 3, big); break;
        // The arithmetic shift fills the fourth byte with the sign: -256 goes out as 0xFFFFFFFF.
        case s24_32: put_bytes(out, static_cast<uint32_t>(v >> 8), 4, big); break;
        case s32:
        case f32: put_bytes(out, static_cast<uint32_t>(v), 4, big); break;
        case f64:
            // A double holds every finite float exactly, so the widening loses nothing and get can
            // narrow it back to the same bits.
            put_bytes(out, std::bit_cast<uint64_t>(static_cast<double>(std::bit_cast<float>(v))), 8, big);
            break;
        }
    }
    int32_t get(const uint8_t *p) const
    {
        const uint64_t v = get_bytes(p, bytes, big);
        switch (kind) {
        // The cast to int8_t brings the sign back: 0xFF reads as -1 and returns -256.
        case s8: return static_cast<int8_t>(v) * 256;
        case u8: return (static_cast<int32_t>(v) - 128) * 256;
        case s16: return static_cast<int16_t>(v);
        // Shifting up by 8 puts the sample's own sign bit in bit 31, so no sign extension is
        // needed: 0xFFFFFF becomes -256.
        case s24: return static_cast<int32_t>(static_cast<uint32_t>(v) << 8);
        // The same shift pushes the padding byte out of the word, so its content does not affect
        // the comparison.
        case s24_32: return static_cast<int32_t>(static_cast<uint32_t>(v) << 8);
        case s32:
        case f32: return static_cast<int32_t>(static_cast<uint32_t>(v));
        case f64: return std::bit_cast<int32_t>(static_cast<float>(std::bit_cast<double>(v)));
        }
        return 0;
    }
    // The stream's output sample as this format holds it.
    int32_t held(int32_t v) const
    {
        if (kind == s8 || kind == u8) {
            // Adding 128 before the shift rounds halves upwards: 127 gives 0 and 128 gives 256.
            // Near the top, 32767 would round to 128, one past the largest byte, hence the cap at
            // 127. The bottom needs none, as -32768 stays -32768.
            return std::min<int32_t>((v + 128) >> 8, 127) * 256;  // to nearest, saturated
        }
        // A 24-bit format always reads back with a zero low byte, so its comparison passes only if
        // the stream's own output word has one too.
        return v;
    }
};

// The bytes column must match the width that put writes for the kind, since get and the strides in
// pull_all rely on it.
const ElementFormat kFormats[] = {
    {"S8", ZU_STREAM_S16, 1, false, ElementFormat::s8},
    {"U8", ZU_STREAM_S16, 1, false, ElementFormat::u8},
    {"S16LE", ZU_STREAM_S16, 2, false, ElementFormat::s16},
    {"S16BE", ZU_STREAM_S16, 2, true, ElementFormat::s16},
    {"S24LE", ZU_STREAM_S32, 3, false, ElementFormat::s24},
    {"S24BE", ZU_STREAM_S32, 3, true, ElementFormat::s24},
    {"S24_32LE", ZU_STREAM_S32, 4, false, ElementFormat::s24_32},
    {"S24_32BE", ZU_STREAM_S32, 4, true, ElementFormat::s24_32},
    {"S32LE", ZU_STREAM_S32, 4, false, ElementFormat::s32},
    {"S32BE", ZU_STREAM_S32, 4, true, ElementFormat::s32},
    {"F32LE", ZU_STREAM_F32, 4, false, ElementFormat::f32},
    {"F32BE", ZU_STREAM_F32, 4, true, ElementFormat::f32},
    {"F64LE", ZU_STREAM_F32, 8, false, ElementFormat::f64},
    {"F64BE", ZU_STREAM_F32, 8, true, ElementFormat::f64},
};

GstAudioFormat audio_format(const char *name) { return gst_audio_format_from_string(name); }

// The stream's input: what each format holds exactly (8-bit values, 24-bit words).
zt::Samples input_for(const ElementFormat &f, int channels, int64_t frames)
{
    // The fixed seed makes a failure repeatable.
    zt::Samples s = zt::random_input(f.stream, channels, frames, 11);
    zt::Samples held{f.stream, channels, {}};
    for (size_t i = 0; i < static_cast<size_t>(frames * channels); ++i) {
        int32_t v = s.at(i);
        if (f.kind == ElementFormat::s8 || f.kind == ElementFormat::u8) {
            // Clears the bits that put would drop, so that the reference conversion and the
            // element start from identical samples: 0x1234 becomes 0x1200.
            v &= ~0xFF;
        } else if (f.kind == ElementFormat::s24 || f.kind == ElementFormat::s24_32) {
            v &= ~0xFF;
        }
        held.push(v);
    }
    return held;
}

// Frames [first, first + count) as one buffer of the format: interleaved,
// or planar with its meta.
GstBuffer *element_buffer(const ElementFormat &f, bool planar, const zt::Samples &s, int64_t first, int64_t count,
                          int rate)
{
    std::vector<uint8_t> bytes;
    const int channels = s.channels;
    for (int64_t j = 0; j < count * channels; ++j) {
        // The samples in s are interleaved either way; only the order of writing differs. With
        // 1000 frames of 3 channels, j = 1001 is frame 1 of channel 1 when planar, and frame 333
        // of channel 2 when interleaved.
        const int64_t frame = planar ? j % count : j / channels;
        const int64_t channel = planar ? j / count : j % channels;
        f.put(bytes, s.at(static_cast<size_t>((first + frame) * channels + channel)));
    }
    const GstClockTime t0 = gst_util_uint64_scale_int_round(static_cast<guint64>(first), GST_SECOND, rate);
    // Both ends are rounded from the absolute frame count, so each buffer ends exactly where the
    // next begins and no rounding error builds up.
    const GstClockTime t1 = gst_util_uint64_scale_int_round(static_cast<guint64>(first + count), GST_SECOND, rate);
    GstBuffer *b = make_buffer(bytes.data(), bytes.size(), t0, t1 - t0, first == 0);
    if (planar) {
        GstAudioInfo info;
        gst_audio_info_set_format(&info, audio_format(f.name), rate, channels, nullptr);
        // Set after gst_audio_info_set_format, which leaves the layout interleaved. With null
        // offsets the meta then places the channel planes back to back, as the loop above wrote
        // them.
        info.layout = GST_AUDIO_LAYOUT_NON_INTERLEAVED;
        gst_buffer_add_audio_meta(b, &info, static_cast<gsize>(count), nullptr);
    }
    return b;
}

// Every output buffer back as the stream's interleaved samples.
std::vector<int32_t> pull_all(GstHarness *h, const ElementFormat &f, int channels, bool planar)
{
    std::vector<int32_t> out;
    // Takes only what is already queued, without waiting, so it belongs after the last push and
    // the end of stream.
    while (GstBuffer *b = gst_harness_try_pull(h)) {
        GstMapInfo map;
        EXPECT_TRUE(gst_buffer_map(b, &map, GST_MAP_READ));
        const size_t frames = map.size / static_cast<size_t>(f.bytes * channels);
        const GstAudioMeta *meta = gst_buffer_get_audio_meta(b);
        EXPECT_EQ(meta != nullptr, planar);
        if (meta != nullptr) {
            EXPECT_EQ(meta->samples, frames);
        }
        for (size_t i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                // Plane offsets are in bytes. A planar channel advances by one sample per frame,
                // an interleaved one by a whole frame: with 3-byte samples and 3 channels, frame 2
                // of channel 1 is at byte 21.
                const size_t at = planar ? meta->offsets[c] + i * static_cast<size_t>(f.bytes)
                                         : (i * static_cast<size_t>(channels) + static_cast<size_t>(c)) *
                                               static_cast<size_t>(f.bytes);
                out.push_back(f.get(map.data + at));
            }
        }
        gst_buffer_unmap(b, &map);
        gst_buffer_unref(b);
    }
    return out;
}

std::string format_caps(const ElementFormat &f, int rate, int channels, bool planar)
{
    return std::string("audio/x-raw,format=") + f.name + ",rate=" + std::to_string(rate) +
           ",channels=" + std::to_string(channels) + ",layout=" + (planar ? "non-interleaved" : "interleaved") +
           (channels > 2 ? ",channel-mask=(bitmask)0x0" : "");
}

// Adds nothing to GstTest, whose suite setup points GStreamer at the build's plugin and
// initialises it.
class Formats : public GstTest {};

TEST_F(Formats, EveryFormatAndLayoutGivesTheStreamsOwnOutput)
{
    const int channels = 3;
    // 4410 frames would convert to exactly 4800; the 17 more make it about 4818.5, so the rounding
    // of the length to 4819 is tested as well.
    const int64_t n = 4410 + 17;
    for (int32_t quality : {ZU_STREAM_QUALITY_EXACT, ZU_STREAM_QUALITY_HIGH}) {
        for (const ElementFormat &f : kFormats) {
            const zu_stream_config config = element_config(44100, 48000, channels, f.stream, quality);
            // Not every build need serve each quality and sample type, so an unserved pair is
            // skipped.
            if (!stream_serves(config)) {
                continue;
            }
            const zt::Samples in = input_for(f, channels, n);
            const zt::Samples expected = zt::convert(config, in);
            for (bool planar : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << f.name << (planar ? " planar" : " interleaved") << ", " << quality_nick(quality));
                // The output caps fix only the rate; pull_all expects the format, channels and
                // layout of the input.
                Harness t(format_caps(f, 44100, channels, planar), out_caps(48000), quality);
                // The step uses k before it is incremented, so the blocks start at 0, 1000, 2037,
                // 3111 and 4222, and the last is cut to 205 frames. Uneven sizes show that the
                // output does not depend on the blocking.
                for (int64_t at = 0, k = 0; at < n; at += 1000 + 37 * k, ++k) {
                    const int64_t count = std::min<int64_t>(1000 + 37 * k, n - at);
                    ASSERT_EQ(gst_harness_push(t.h, element_buffer(f, planar, in, at, count, 44100)), GST_FLOW_OK);
                }
                push_eos(t.h);
                const std::vector<int32_t> got = pull_all(t.h, f, channels, planar);
                ASSERT_EQ(static_cast<int64_t>(got.size()), expected.frames() * channels);
                ASSERT_EQ(expected.frames(), rounded_length(static_cast<uint64_t>(n), 44100, 48000));
                size_t differ = 0;
                // Differences are counted, so a broken format reports one total instead of
                // thousands of failures.
                for (size_t i = 0; i < got.size(); ++i) {
                    differ += got[i] != f.held(expected.at(i)) ? 1 : 0;
                }
                EXPECT_EQ(differ, 0u) << "of " << got.size() << " samples";
            }
        }
    }
}

// The caps follow the quality: the sink pad offers what the quality serves
// (so that 12 channels at exact fail at negotiation, with caps that show the
// limit), and a rate below the band-limited range runs at exact.
TEST_F(Formats, CapsFollowTheQuality)
{
    struct Case {
        int32_t quality;
        int min_rate, max_rate, max_channels;
    };
    for (const Case c : {Case{ZU_STREAM_QUALITY_EXACT, 1, ZU_LINEAR_MAX_RATE, ZU_LINEAR_MAX_CHANNELS},
                         Case{ZU_STREAM_QUALITY_HIGH, ZU_BANDLIMITED_MIN_RATE, ZU_BANDLIMITED_MAX_RATE,
                              ZU_BANDLIMITED_MAX_CHANNELS}}) {
        SCOPED_TRACE(quality_nick(c.quality));
        Harness t(c.quality);
        // Leaves downstream unrestricted, so the limits read below come from the element.
        gst_harness_set_sink_caps_str(t.h, "audio/x-raw");
        GstPad *sink = gst_element_get_static_pad(t.h->element, "sink");
        GstCaps *offered = gst_pad_query_caps(sink, nullptr);
        // Without this, empty caps would skip the loop and pass.
        ASSERT_FALSE(gst_caps_is_empty(offered));
        for (guint i = 0; i < gst_caps_get_size(offered); ++i) {
            const GstStructure *s = gst_caps_get_structure(offered, i);
            const GValue *rate = gst_structure_get_value(s, "rate");
            const GValue *ch = gst_structure_get_value(s, "channels");
            // Checked first because the range getters below accept only a value of the range type.
            ASSERT_TRUE(GST_VALUE_HOLDS_INT_RANGE(rate) && GST_VALUE_HOLDS_INT_RANGE(ch))
                << gst_caps_to_string(offered);
            EXPECT_EQ(gst_value_get_int_range_min(rate), c.min_rate);
            EXPECT_EQ(gst_value_get_int_range_max(rate), c.max_rate);
            EXPECT_EQ(gst_value_get_int_range_max(ch), c.max_channels);
        }
        gst_caps_unref(offered);
        gst_object_unref(sink);
    }
    // 101 -> 99 Hz, below the band-limited range: served at exact.
    Harness t(caps(kS16, 101, 1), out_caps(99), ZU_STREAM_QUALITY_EXACT);
    const std::vector<uint8_t> data = noise(kS16, 1, 1010, 4);
    // Ten buffers of 101 frames, one second each; 1010 x 99 / 101 is exactly 990 frames out.
    push_run(t.h, data, 2, 101, 0, {101});
    push_eos(t.h);
    Output out;
    collect(t.h, 2, out);
    EXPECT_EQ(out.frames(), rounded_length(1010, 101, 99));
}

}  // namespace
