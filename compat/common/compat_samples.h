// The stream's 24-bit words (ZU_STREAM_S32: the sample in the top 24 bits)
// to and from the sample forms the peer APIs take.  Floats are full-scale
// fractions and follow the stream's own float rule: x * 2^23 rounded to
// nearest (ties to even), saturated to [-2^23, 2^23 - 1], NaN as 0, so a
// layer that converts here gives the bits the stream's float format would,
// in a loop the compiler keeps tight (the compat libraries build with
// -fno-math-errno, so the rounding is one instruction).
#ifndef ZU_COMPAT_SAMPLES_H
#define ZU_COMPAT_SAMPLES_H

#include <cmath>
#include <cstdint>

namespace zu::compat {

inline constexpr float kWordFull = 8388608.0f;  // 2^23

inline int32_t word_from_float(float x)
{
    float v = x * kWordFull;
    v = v == v ? v : 0.0f;  // NaN
    v = v > kWordFull - 1.0f ? kWordFull - 1.0f : v;
    v = v < -kWordFull ? -kWordFull : v;
    return static_cast<int32_t>(std::lrint(v)) * 256;
}

inline float float_from_word(int32_t w) { return static_cast<float>(w) * (1.0f / 2147483648.0f); }

inline int32_t word_from_int16(int16_t x) { return static_cast<int32_t>(x) * 65536; }

// 24 to 16 bits, halves up, saturated.
inline int16_t int16_from_word(int32_t w)
{
    const int32_t r = (w / 256 + 128) >> 8;
    return static_cast<int16_t>(r > 32767 ? 32767 : r);
}

}  // namespace zu::compat

#endif  // ZU_COMPAT_SAMPLES_H
