// A stream driven step by step, as a host would: feed in blocks into a
// chosen room, change rates or trims between, drain; every output frame
// kept, the calls that made no progress counted.
#ifndef ZU_TEST_STREAM_DRIVER_H
#define ZU_TEST_STREAM_DRIVER_H

#include <cmath>

#include "stream_harness.h"

namespace zt {

// A sine of the given amplitude (1 = full scale) in any format, its phase
// going on across calls and rate changes; at a new rate the first frame
// follows the last by one period of the new rate.
struct Tone {
    double freq = 1000;
    double amp = 0.5;
    double t = 0;
    int32_t last_rate = 0;
    Samples frames(int32_t rate, int32_t channels, int32_t format, int64_t n)
    {
        Samples s{format, channels, {}};
        if (last_rate != 0 && rate != last_rate) {
            t += 1.0 / rate - 1.0 / last_rate;
        }
        last_rate = n > 0 ? rate : last_rate;
        for (int64_t i = 0; i < n; ++i) {
            const double v = amp * std::sin(2 * M_PI * freq * t);
            for (int32_t c = 0; c < channels; ++c) {
                if (format == ZU_STREAM_S16) {
                    s.push(static_cast<int32_t>(std::lround(v * 32767)));
                } else if (format == ZU_STREAM_S32) {
                    s.push(static_cast<int32_t>(std::lround(v * 8388607)) * 256);
                } else {
                    const float f = static_cast<float>(v);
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

// Sample i as a number in [-1, 1).
inline double unit_value(const Samples &s, size_t i)
{
    const int32_t v = s.at(i);
    if (s.format == ZU_STREAM_S16) {
        return v / 32768.0;
    }
    if (s.format == ZU_STREAM_S32) {
        return v / 2147483648.0;
    }
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

struct Driver {
    zu_stream *st = nullptr;
    int32_t error = 0;
    Samples out;
    int64_t stalls = 0;  // calls with room that took and wrote nothing

    explicit Driver(const zu_stream_config &c) : out{c.format, c.channels, {}}
    {
        st = zu_stream_create(&c, &error);
    }
    ~Driver() { zu_stream_free(st); }
    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;

    // Feeds all of `in` in blocks of `block` frames into `room` frames of
    // output (0: zu_stream_max_output's figure); gives up after `patience`
    // calls in a row without progress.  Returns the frames taken.
    int64_t feed(const Samples &in, int32_t block, int32_t room = 0, int patience = 50)
    {
        const size_t fb = in.frame_bytes();
        int64_t pos = 0;
        int idle = 0;
        std::vector<unsigned char> buf;
        while (pos < in.frames() && idle < patience) {
            const auto n = static_cast<int32_t>(std::min<int64_t>(block, in.frames() - pos));
            const int32_t cap = room > 0 ? room : std::max(zu_stream_max_output(st, n), 1);
            buf.assign(static_cast<size_t>(cap) * fb, 0);
            int32_t used = 0;
            int32_t written = 0;
            EXPECT_EQ(zu_stream_process(st, in.bytes.data() + static_cast<size_t>(pos) * fb, n, &used, buf.data(),
                                        cap, &written),
                      ZU_STREAM_OK);
            out.bytes.insert(out.bytes.end(), buf.begin(),
                             buf.begin() + static_cast<std::ptrdiff_t>(written * fb));
            pos += used;
            const bool progress = used > 0 || written > 0;
            idle = progress ? 0 : idle + 1;
            stalls += progress ? 0 : 1;
        }
        return pos;
    }

    void drain(int32_t room = 4096)
    {
        const size_t fb = out.frame_bytes();
        std::vector<unsigned char> buf(static_cast<size_t>(room) * fb);
        for (int i = 0; i < 1000000; ++i) {
            int32_t written = 0;
            EXPECT_EQ(zu_stream_drain(st, buf.data(), room, &written), ZU_STREAM_OK);
            out.bytes.insert(out.bytes.end(), buf.begin(),
                             buf.begin() + static_cast<std::ptrdiff_t>(written * fb));
            if (written < room) {
                break;
            }
        }
    }

    int64_t frames() const { return out.frames(); }
};

inline zu_stream_config quality_config(int32_t in, int32_t out, int32_t channels, int32_t format, int32_t mode,
                                       int32_t quality)
{
    zu_stream_config c = make_config(in, out, channels, format, mode);
    c.quality = quality;
    return c;
}

}  // namespace zt

#endif  // ZU_TEST_STREAM_DRIVER_H
