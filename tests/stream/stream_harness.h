// Streams for the tests: seeded input in each format, a stream run with
// chosen block and capacity sizes, and the engine's own output for the same
// input, made with the engine's own calls.
#ifndef ZU_TEST_STREAM_HARNESS_H
#define ZU_TEST_STREAM_HARNESS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "random_stream.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"
#include "zu_stream.h"

namespace zt {

// Interleaved samples of one format as raw bytes (2 or 4 per sample).
struct Samples {
    int32_t format = ZU_STREAM_S16;
    int32_t channels = 1;
    std::vector<unsigned char> bytes;

    size_t width() const { return format == ZU_STREAM_S16 ? 2 : 4; }
    size_t frame_bytes() const { return width() * static_cast<size_t>(channels); }
    int64_t frames() const { return static_cast<int64_t>(bytes.size() / frame_bytes()); }
    // Sample i as a number: 16-bit value, word, or a float's bit pattern.
    int32_t at(size_t i) const
    {
        if (width() == 2) {
            int16_t v;
            std::memcpy(&v, &bytes[2 * i], 2);
            return v;
        }
        int32_t v;
        std::memcpy(&v, &bytes[4 * i], 4);
        return v;
    }
    void push(int32_t v)
    {
        const size_t k = bytes.size();
        bytes.resize(k + width());
        if (width() == 2) {
            const int16_t s = static_cast<int16_t>(v);
            std::memcpy(&bytes[k], &s, 2);
        } else {
            std::memcpy(&bytes[k], &v, 4);
        }
    }
    Samples slice(int64_t first, int64_t count) const
    {
        Samples r{format, channels, {}};
        const size_t fb = frame_bytes();
        const size_t from = static_cast<size_t>(std::min(first, frames())) * fb;
        const size_t to = static_cast<size_t>(std::min(first + count, frames())) * fb;
        r.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                       bytes.begin() + static_cast<std::ptrdiff_t>(to));
        return r;
    }
};

inline const char *format_name(int32_t f)
{
    return f == ZU_STREAM_S16 ? "s16" : (f == ZU_STREAM_S32 ? "s32" : "f32");
}

// Seeded full-scale input: 16-bit samples, words with their low bits set
// (the stream ignores them), floats over [-1.25, 1.25) with the odd NaN and
// infinity.
inline Samples random_input(int32_t format, int32_t channels, int64_t frames, uint32_t seed)
{
    Samples s{format, channels, {}};
    const size_t n = static_cast<size_t>(frames * channels);
    if (format == ZU_STREAM_S16) {
        for (int16_t v : random_s16(n, seed)) {
            s.push(v);
        }
    } else if (format == ZU_STREAM_S32) {
        for (int32_t v : random_s32(n, seed)) {
            s.push(v);
        }
    } else {
        std::mt19937 g(seed);
        for (size_t i = 0; i < n; ++i) {
            const uint32_t r = g();
            float f = static_cast<float>(static_cast<int32_t>(r)) * (1.25f / 2147483648.0f);
            if ((r & 255u) == 0) {
                f = (r & 256u) ? NAN : ((r & 512u) ? INFINITY : -INFINITY);
            }
            int32_t w;
            std::memcpy(&w, &f, 4);
            s.push(w);
        }
    }
    return s;
}

inline zu_stream_config make_config(int32_t in, int32_t out, int32_t channels, int32_t format, int32_t mode)
{
    zu_stream_config c;
    zu_stream_config_init(&c);
    c.in_rate = in;
    c.out_rate = out;
    c.channels = channels;
    c.format = format;
    c.mode = mode;
    return c;
}

// Feeds the whole input and drains, cutting input and capacity by the given
// size lists (used cyclically; empty lists mean one call of everything).
// Checks on the way that no call writes past its capacity or fails.
inline Samples run_stream(zu_stream *st, const Samples &in, const std::vector<int32_t> &blocks,
                          const std::vector<int32_t> &caps)
{
    Samples out{in.format, in.channels, {}};
    const size_t fb = in.frame_bytes();
    const int32_t guard = 0x5A5A5A5A;
    std::vector<unsigned char> buf;
    size_t bi = 0;
    size_t ci = 0;
    auto next_cap = [&](int32_t fallback) { return caps.empty() ? fallback : caps[ci++ % caps.size()]; };
    auto write = [&](int32_t cap, auto &&call) {
        buf.assign(static_cast<size_t>(cap) * fb + 4, 0);
        std::memcpy(&buf[static_cast<size_t>(cap) * fb], &guard, 4);
        int32_t written = -1;
        EXPECT_EQ(call(cap == 0 ? nullptr : buf.data(), &written), ZU_STREAM_OK);
        EXPECT_TRUE(written >= 0 && written <= cap);
        EXPECT_EQ(std::memcmp(&buf[static_cast<size_t>(cap) * fb], &guard, 4), 0) << "wrote past the capacity";
        out.bytes.insert(out.bytes.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(written * fb));
        return written;
    };
    int64_t pos = 0;
    const int64_t total = in.frames();
    int stalls = 0;
    while (pos < total && stalls < 1000) {
        const int32_t want = blocks.empty() ? static_cast<int32_t>(total - pos)
                                            : static_cast<int32_t>(
                                                  std::min<int64_t>(blocks[bi++ % blocks.size()], total - pos));
        int32_t rest = want;
        while (rest > 0 || want == 0) {
            const int32_t cap = next_cap(zu_stream_max_output(st, rest));
            int32_t used = -1;
            const unsigned char *src = in.bytes.data() + static_cast<size_t>(pos) * fb;
            const int32_t w = write(cap, [&](void *o, int32_t *wr) {
                return zu_stream_process(st, rest == 0 ? nullptr : src, rest, &used, o, cap, wr);
            });
            EXPECT_TRUE(used >= 0 && used <= rest);
            pos += used;
            rest -= used;
            stalls = used == 0 && w == 0 ? stalls + 1 : 0;
            if (want == 0 || stalls >= 1000) {
                break;
            }
        }
    }
    EXPECT_EQ(pos, total) << "input not taken";
    for (int i = 0; i < 100000; ++i) {
        const int32_t cap = next_cap(4096);
        if (write(cap, [&](void *o, int32_t *wr) { return zu_stream_drain(st, o, cap, wr); }) < cap) {
            break;
        }
    }
    return out;
}

// One stream from create to free.
inline Samples convert(const zu_stream_config &c, const Samples &in, const std::vector<int32_t> &blocks = {},
                       const std::vector<int32_t> &caps = {})
{
    int32_t err = 1;
    zu_stream *st = zu_stream_create(&c, &err);
    EXPECT_NE(st, nullptr) << zu_stream_strerror(err);
    if (st == nullptr) {
        return {};
    }
    Samples out = run_stream(st, in, blocks, caps);
    zu_stream_free(st);
    return out;
}

// round(n * out / in), halves up.
inline int64_t expected_frames(int64_t n, int32_t in, int32_t out)
{
    return (2 * n * out + in) / (2 * int64_t{in});
}

// The engine's own output for the input followed by silence, at least
// `frames` frames, through the engine's own calls in blocks of 2048 frames.
// Words leave the engine in its forms and are turned into left-justified
// 24-bit words here as the stream documents: the wide mono field shifted to
// the top, the linear engine's words rounded to 24 bits.
inline Samples engine_output(const zu_stream_config &c, int32_t kind, const Samples &in, int64_t frames)
{
    const bool s16 = c.format == ZU_STREAM_S16;
    RES_ResamplerState *h = nullptr;
    RES_LinearSRC_State *lin = nullptr;
    if (kind == ZU_STREAM_ENGINE_LINEAR) {
        RES_LinearSRC_Create(&lin, c.in_rate, c.out_rate, s16 ? 16 : 32, c.channels);
    } else if (s16) {
        h = ZU_Resampler_Create(c.in_rate, c.out_rate, c.channels);
        if (h == nullptr) {
            h = RES_NEW_ResamplerCreate(c.in_rate, c.out_rate, c.channels, 16, 0);
        }
    } else {
        h = RES_NEW_ResamplerCreate(c.in_rate, c.out_rate, c.channels, 24, 0);
    }
    EXPECT_TRUE(h != nullptr || lin != nullptr);
    Samples out{s16 ? ZU_STREAM_S16 : ZU_STREAM_S32, c.channels, {}};
    if (h == nullptr && lin == nullptr) {
        return out;
    }
    const size_t ch = static_cast<size_t>(c.channels);
    const size_t room = (2048 * static_cast<size_t>(c.out_rate) / static_cast<size_t>(c.in_rate) + 64) * ch;
    std::vector<int16_t> i16(2048 * ch), o16(room);
    std::vector<int32_t> i32(2048 * ch), o32(room);
    int64_t pos = 0;
    while (out.frames() < frames) {
        const int32_t n = 2048;
        for (size_t k = 0; k < n * ch; ++k) {
            const size_t i = static_cast<size_t>(pos) * ch + k;
            const int32_t v = i < static_cast<size_t>(in.frames()) * ch ? in.at(i) : 0;
            i16[k] = static_cast<int16_t>(v);
            i32[k] = static_cast<int32_t>(static_cast<uint32_t>(v) & ~0xFFu);
        }
        pos += n;
        void *ip = s16 ? static_cast<void *>(i16.data()) : static_cast<void *>(i32.data());
        void *op = s16 ? static_cast<void *>(o16.data()) : static_cast<void *>(o32.data());
        int32_t got = 0;
        if (lin != nullptr) {
            got = RES_LinearSRC_ProcessFrame(lin, ip, op, n);
        } else if (h->bIntRatio == 1 || h->bLinear != 0) {
            got = ZU_Resampler_Process(h, i16.data(), n, o16.data());
        } else {
            got = RES_NEW_ResamplerProcessFrame(h, ip, op, n, h->s32InRate, h->s32OutRate, 1);
        }
        EXPECT_GT(got, 0);
        if (got <= 0) {
            break;
        }
        for (size_t k = 0; k < static_cast<size_t>(got) * ch; ++k) {
            if (s16) {
                out.push(o16[k]);
            } else if (lin != nullptr) {
                const int64_t r = (int64_t{o32[k]} + 0x80) >> 8;
                out.push(static_cast<int32_t>(static_cast<uint32_t>(r > 0x7FFFFF ? 0x7FFFFF : r) << 8));
            } else if (c.channels == 1) {
                out.push(static_cast<int32_t>(static_cast<uint32_t>(o32[k]) << 8));
            } else {
                out.push(o32[k]);
            }
        }
    }
    if (lin != nullptr) {
        RES_LinearSRC_Destroy(lin);
    } else if (h->bIntRatio == 1 || h->bLinear != 0) {
        ZU_Resampler_Free(h);
    } else {
        RES_NEW_ResamplerFree(h);
    }
    return out;
}

// The stream's delay rounded to the nearest output frame, halves up.
inline int64_t delay_frames(const zu_stream_config &c)
{
    zu_stream *st = zu_stream_create(&c, nullptr);
    int64_t num = 0;
    int64_t den = 1;
    zu_stream_delay(st, &num, &den, nullptr);
    zu_stream_free(st);
    return (2 * num + den) / (2 * den);
}

inline int32_t engine_kind(const zu_stream_config &c)
{
    zu_stream *st = zu_stream_create(&c, nullptr);
    const int32_t k = zu_stream_engine(st);
    zu_stream_free(st);
    return k;
}

}  // namespace zt

#endif  // ZU_TEST_STREAM_HARNESS_H
