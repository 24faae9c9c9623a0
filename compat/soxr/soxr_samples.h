// soxr's four sample types, interleaved or split, to and from the stream's
// interleaved format, with the io spec's gain.  Integers are full-scale
// fractions (int16 / 2^15, int32 / 2^31); conversions to integers round to
// nearest and saturate, counting each saturated sample as a clip; NaN gives
// 0.  Values pass through double, which holds every one of them exactly.
#ifndef ZU_COMPAT_SOXR_SAMPLES_H
#define ZU_COMPAT_SOXR_SAMPLES_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "soxr.h"
#include "zu_stream.h"

namespace zu::compat {

// The stream format of a pair of soxr types: float when both sides are
// floating point, 16-bit when both are int16, else 24 bits in 32.
inline int32_t stream_format_for(soxr_datatype_t in, soxr_datatype_t out)
{
    const int a = in & 3;
    const int b = out & 3;
    if (a <= SOXR_FLOAT64 && b <= SOXR_FLOAT64) {
        return ZU_STREAM_F32;
    }
    if (a == SOXR_INT16 && b == SOXR_INT16) {
        return ZU_STREAM_S16;
    }
    return ZU_STREAM_S32;
}

// Whether the caller's buffers are already in the stream's form.
inline bool is_native(soxr_datatype_t type, int32_t format)
{
    return (format == ZU_STREAM_F32 && type == SOXR_FLOAT32_I) ||
           (format == ZU_STREAM_S16 && type == SOXR_INT16_I) || (format == ZU_STREAM_S32 && type == SOXR_INT32_I);
}

inline double load_sample(const void *buf, soxr_datatype_t type, size_t index)
{
    switch (type & 3) {
    case SOXR_FLOAT32: return static_cast<const float *>(buf)[index];
    case SOXR_FLOAT64: return static_cast<const double *>(buf)[index];
    case SOXR_INT32: return static_cast<const int32_t *>(buf)[index] / 2147483648.0;
    default: return static_cast<const int16_t *>(buf)[index] / 32768.0;
    }
}

// Rounds x * full to nearest, saturated to [-full, full - 1].
inline int64_t to_int(double x, double full, size_t *clips)
{
    if (std::isnan(x)) {
        return 0;
    }
    const double v = std::nearbyint(x * full);
    if (v > full - 1.0) {
        ++*clips;
        return static_cast<int64_t>(full - 1.0);
    }
    if (v < -full) {
        ++*clips;
        return static_cast<int64_t>(-full);
    }
    return static_cast<int64_t>(v);
}

inline void store_sample(void *buf, soxr_datatype_t type, size_t index, double x, size_t *clips)
{
    switch (type & 3) {
    case SOXR_FLOAT32: static_cast<float *>(buf)[index] = static_cast<float>(x); break;
    case SOXR_FLOAT64: static_cast<double *>(buf)[index] = x; break;
    case SOXR_INT32:
        static_cast<int32_t *>(buf)[index] = static_cast<int32_t>(to_int(x, 2147483648.0, clips));
        break;
    default: static_cast<int16_t *>(buf)[index] = static_cast<int16_t>(to_int(x, 32768.0, clips)); break;
    }
}

// Sample c of frame f of a caller's buffer (or buffers, when split).
inline size_t place(soxr_datatype_t type, unsigned channels, size_t f, unsigned c)
{
    return type & SOXR_SPLIT ? f : f * channels + c;
}

inline const void *plane(const void *buf, soxr_datatype_t type, unsigned c)
{
    return type & SOXR_SPLIT ? static_cast<const void *const *>(buf)[c] : buf;
}

inline void *plane(void *buf, soxr_datatype_t type, unsigned c)
{
    return type & SOXR_SPLIT ? static_cast<void *const *>(buf)[c] : buf;
}

// The stream format's own sample type, interleaved.
inline soxr_datatype_t native_type(int32_t format)
{
    return format == ZU_STREAM_F32 ? SOXR_FLOAT32_I : format == ZU_STREAM_S16 ? SOXR_INT16_I : SOXR_INT32_I;
}

// frames frames from the caller's buffer, from frame first on, into the
// stream's interleaved form, times scale.
inline void load_frames(const void *in, soxr_datatype_t type, unsigned channels, size_t first, size_t frames,
                        double scale, void *stage, int32_t format, size_t *clips)
{
    const soxr_datatype_t to = native_type(format);
    for (unsigned c = 0; c < channels; ++c) {
        const void *src = plane(in, type, c);
        for (size_t f = 0; f < frames; ++f) {
            const double x = load_sample(src, type, place(type, channels, first + f, c)) * scale;
            const size_t i = f * channels + c;
            if (format == ZU_STREAM_S32) {
                // The stream reads 24 bits of the word: round to them here.
                static_cast<int32_t *>(stage)[i] = static_cast<int32_t>(to_int(x, 8388608.0, clips) * 256);
            } else {
                store_sample(stage, to, i, x, clips);
            }
        }
    }
}

// frames frames of the stream's form into the caller's buffer from frame first on.
inline void store_frames(const void *stage, int32_t format, unsigned channels, size_t frames, void *out,
                         soxr_datatype_t type, size_t first, size_t *clips)
{
    const soxr_datatype_t from = native_type(format);
    for (unsigned c = 0; c < channels; ++c) {
        void *dst = plane(out, type, c);
        for (size_t f = 0; f < frames; ++f) {
            store_sample(dst, type, place(type, channels, first + f, c),
                         load_sample(stage, from, f * channels + c), clips);
        }
    }
}

}  // namespace zu::compat

#endif  // ZU_COMPAT_SOXR_SAMPLES_H
