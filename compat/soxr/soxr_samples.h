// soxr's four sample types, interleaved or split, to and from the stream's
// interleaved format, with the io settings' gain.  Integers are full-scale
// fractions (int16 / 2^15, int32 / 2^31); conversions to integers round to
// nearest and saturate, counting each saturated sample as a clip; NaN gives
// 0.  Values pass through double, which holds every one of them exactly;
// the type switches sit outside the loops.
#ifndef ZU_COMPAT_SOXR_SAMPLES_H
#define ZU_COMPAT_SOXR_SAMPLES_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "soxr.h"
#include "zu_stream.h"

namespace zu::compat {

// The stream format of a pair of soxr types and the input gain: 16-bit when
// both are int16; the stream's float format for float32 input at unit gain
// (the stream rounds it to 24 bits by its own rule); else 24 bits in 32,
// rounded here once from the double (the gain applied, or the integer
// scaled) rather than twice through a float.
inline int32_t stream_format_for(soxr_datatype_t in, soxr_datatype_t out, double scale)
{
    if ((in & 3) == SOXR_INT16 && (out & 3) == SOXR_INT16) {
        return ZU_STREAM_S16;
    }
    return (in & 3) == SOXR_FLOAT32 && scale == 1.0 ? ZU_STREAM_F32 : ZU_STREAM_S32;
}

// Whether the caller's buffers are already in the stream's form.
inline bool is_native(soxr_datatype_t type, int32_t format)
{
    return (format == ZU_STREAM_S16 && type == SOXR_INT16_I) ||
           (format == ZU_STREAM_S32 && type == SOXR_INT32_I) ||
           (format == ZU_STREAM_F32 && type == SOXR_FLOAT32_I);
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

inline double fraction(float x) { return x; }
inline double fraction(double x) { return x; }
inline double fraction(int32_t x) { return x / 2147483648.0; }
inline double fraction(int16_t x) { return x / 32768.0; }

inline void put(float *p, double x, size_t *) { *p = static_cast<float>(x); }
inline void put(double *p, double x, size_t *) { *p = x; }
inline void put(int32_t *p, double x, size_t *clips) { *p = static_cast<int32_t>(to_int(x, 2147483648.0, clips)); }
inline void put(int16_t *p, double x, size_t *clips) { *p = static_cast<int16_t>(to_int(x, 32768.0, clips)); }

// A word of the stream's S32 form, which carries 24 bits: rounded to them.
struct Word24 {
    int32_t w;
};
inline void put(Word24 *p, double x, size_t *clips)
{
    p->w = static_cast<int32_t>(to_int(x, 8388608.0, clips) * 256);
}

// frames samples of one channel from steps of from_step to steps of to_step,
// times scale (skipped at 1, so that floats and words pass unchanged).
template <typename From, typename To>
void copy_channel(const From *src, size_t from_step, To *dst, size_t to_step, size_t frames, double scale,
                  size_t *clips)
{
    if (scale == 1.0) {
        for (size_t f = 0; f < frames; ++f) {
            put(dst + f * to_step, fraction(src[f * from_step]), clips);
        }
    } else {
        for (size_t f = 0; f < frames; ++f) {
            put(dst + f * to_step, fraction(src[f * from_step]) * scale, clips);
        }
    }
}

// Channel c of a caller's buffer (split: its own plane) from frame first on.
template <typename T>
const T *in_plane(const void *buf, soxr_datatype_t type, unsigned channels, unsigned c, size_t first)
{
    if (type & SOXR_SPLIT) {
        return static_cast<const T *>(static_cast<const void *const *>(buf)[c]) + first;
    }
    return static_cast<const T *>(buf) + first * channels + c;
}

template <typename T>
T *out_plane(void *buf, soxr_datatype_t type, unsigned channels, unsigned c, size_t first)
{
    if (type & SOXR_SPLIT) {
        return static_cast<T *>(static_cast<void *const *>(buf)[c]) + first;
    }
    return static_cast<T *>(buf) + first * channels + c;
}

template <typename From, typename To>
void load_typed(const void *in, soxr_datatype_t type, unsigned channels, size_t first, size_t frames, double scale,
                void *stage, size_t *clips)
{
    const size_t step = type & SOXR_SPLIT ? 1 : channels;
    for (unsigned c = 0; c < channels; ++c) {
        copy_channel(in_plane<From>(in, type, channels, c, first), step, static_cast<To *>(stage) + c, channels,
                     frames, scale, clips);
    }
}

template <typename From, typename To>
void store_typed(const void *stage, unsigned channels, size_t frames, void *out, soxr_datatype_t type,
                 size_t first, size_t *clips)
{
    const size_t step = type & SOXR_SPLIT ? 1 : channels;
    for (unsigned c = 0; c < channels; ++c) {
        copy_channel(static_cast<const From *>(stage) + c, channels, out_plane<To>(out, type, channels, c, first),
                     step, frames, 1.0, clips);
    }
}

template <typename To>
void load_into(const void *in, soxr_datatype_t type, unsigned channels, size_t first, size_t frames, double scale,
               void *stage, size_t *clips)
{
    switch (type & 3) {
    case SOXR_FLOAT32: load_typed<float, To>(in, type, channels, first, frames, scale, stage, clips); break;
    case SOXR_FLOAT64: load_typed<double, To>(in, type, channels, first, frames, scale, stage, clips); break;
    case SOXR_INT32: load_typed<int32_t, To>(in, type, channels, first, frames, scale, stage, clips); break;
    default: load_typed<int16_t, To>(in, type, channels, first, frames, scale, stage, clips); break;
    }
}

template <typename From>
void store_from(const void *stage, unsigned channels, size_t frames, void *out, soxr_datatype_t type, size_t first,
                size_t *clips)
{
    switch (type & 3) {
    case SOXR_FLOAT32: store_typed<From, float>(stage, channels, frames, out, type, first, clips); break;
    case SOXR_FLOAT64: store_typed<From, double>(stage, channels, frames, out, type, first, clips); break;
    case SOXR_INT32: store_typed<From, int32_t>(stage, channels, frames, out, type, first, clips); break;
    default: store_typed<From, int16_t>(stage, channels, frames, out, type, first, clips); break;
    }
}

// frames frames from the caller's buffer, from frame first on, into the
// stream's interleaved form, times scale.
inline void load_frames(const void *in, soxr_datatype_t type, unsigned channels, size_t first, size_t frames,
                        double scale, void *stage, int32_t format, size_t *clips)
{
    switch (format) {
    case ZU_STREAM_S16: load_into<int16_t>(in, type, channels, first, frames, scale, stage, clips); break;
    case ZU_STREAM_F32: load_into<float>(in, type, channels, first, frames, scale, stage, clips); break;
    default: load_into<Word24>(in, type, channels, first, frames, scale, stage, clips); break;
    }
}

// frames frames of the stream's form into the caller's buffer from frame first on.
inline void store_frames(const void *stage, int32_t format, unsigned channels, size_t frames, void *out,
                         soxr_datatype_t type, size_t first, size_t *clips)
{
    switch (format) {
    case ZU_STREAM_S16: store_from<int16_t>(stage, channels, frames, out, type, first, clips); break;
    case ZU_STREAM_F32: store_from<float>(stage, channels, frames, out, type, first, clips); break;
    default: store_from<int32_t>(stage, channels, frames, out, type, first, clips); break;
    }
}

}  // namespace zu::compat

#endif  // ZU_COMPAT_SOXR_SAMPLES_H
