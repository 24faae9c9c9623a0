// int16 samples to and from the stream's float format, both ways exact: an
// int16 is a fraction of 2^15, which a float holds and the stream's 24-bit
// rounding leaves alone; the stream's floats are 24-bit words over 2^31,
// which a float times 2^31 gives back without rounding.
#ifndef ZU_COMPAT_SAMPLES_H
#define ZU_COMPAT_SAMPLES_H

#include <cstdint>

namespace zu::compat {

inline float float_from_int16(int16_t x) { return static_cast<float>(x) * (1.0f / 32768.0f); }

// The stream's float (24 bits, in [-1, 1)) to 16 bits: halves up, saturated.
inline int16_t int16_from_float(float x)
{
    const auto w = static_cast<int32_t>(x * 2147483648.0f);
    const int32_t r = (w / 256 + 128) >> 8;
    return static_cast<int16_t>(r > 32767 ? 32767 : r);
}

}  // namespace zu::compat

#endif  // ZU_COMPAT_SAMPLES_H
