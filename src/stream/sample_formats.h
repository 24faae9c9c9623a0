// The stream's sample formats and the engines' own forms: what the layer
// converts on the way in (24-bit words, floats) and on the way out (the
// polyphase engine's wide forms, the linear engine's full 32-bit words).
// Every step is integer arithmetic or exact float scaling, so the bits are
// the same on every ISA and under every rounding mode.
#ifndef ZU_STREAM_SAMPLE_FORMATS_H
#define ZU_STREAM_SAMPLE_FORMATS_H

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zu::stream {

constexpr int32_t kS24Max = (1 << 23) - 1;
constexpr int32_t kS24Min = -(1 << 23);
constexpr uint32_t kLowByte = 0xFFu;

// A 24-bit value as a left-justified word.
constexpr int32_t s24_to_word(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 8); }

// The 24-bit sample of a word: its low 8 bits are ignored.
constexpr int32_t word_clear_low(int32_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w) & ~kLowByte); }

// A wide mono output word of the 24-bit polyphase path: the result as a
// 24-bit field in the low bits (or, saturated negative, the full 32-bit
// -2^23).  Shifting the field to the top reads both.
constexpr int32_t wide_mono_to_word(int32_t w) { return s24_to_word(w); }

// A full 32-bit word of the linear engine rounded to the nearest 24-bit
// sample (halves up), saturated at the top.
constexpr int32_t word_round24(int32_t w)
{
    const int64_t v = (int64_t{w} + 0x80) >> 8;
    return s24_to_word(static_cast<int32_t>(v > kS24Max ? kS24Max : v));
}

// x * 2^23 to nearest, ties to even, saturated to 24 bits; NaN gives 0.
// Scaling by a power of two is exact in double, floor is exact, and the
// tie test is an exact comparison.
inline int32_t float_to_s24(float x)
{
    if (std::isnan(x)) {
        return 0;
    }
    double d = static_cast<double>(x) * 8388608.0;
    if (d >= static_cast<double>(kS24Max)) {
        return kS24Max;
    }
    if (d <= static_cast<double>(kS24Min)) {
        return kS24Min;
    }
    const double f = std::floor(d);
    int32_t i = static_cast<int32_t>(f);
    const double frac = d - f;
    if (frac > 0.5 || (frac == 0.5 && (i & 1) != 0)) {
        ++i;
    }
    return i;
}

// A left-justified word as a float in [-1, 1): exact, 24 bits fit a float.
inline float word_to_float(int32_t w) { return static_cast<float>(w >> 8) * (1.0f / 8388608.0f); }

// Elements of a caller's buffer, read and written by bytes so that a buffer
// of floats may carry 32-bit words on the way (same size, no aliasing).
inline int32_t load_word(const void *p, size_t i)
{
    int32_t w;
    std::memcpy(&w, static_cast<const unsigned char *>(p) + 4 * i, 4);
    return w;
}

inline void store_word(void *p, size_t i, int32_t w)
{
    std::memcpy(static_cast<unsigned char *>(p) + 4 * i, &w, 4);
}

inline void store_float(void *p, size_t i, float f)
{
    std::memcpy(static_cast<unsigned char *>(p) + 4 * i, &f, 4);
}

}  // namespace zu::stream

#endif  // ZU_STREAM_SAMPLE_FORMATS_H
