// Conversions between the tool's common sample form, full-scale signed 32-bit
// words (what libsndfile reads and writes as int), and the forms the engines
// take and give.
#ifndef ZR_SAMPLE_FORMS_H
#define ZR_SAMPLE_FORMS_H

#include <cmath>
#include <cstdint>
#include <optional>

namespace zr {

// The 16-bit sample nearest to a full-scale word, saturated.
constexpr int16_t word_to_s16(int32_t w)
{
    const int64_t v = (int64_t{w} + 0x8000) >> 16;
    return static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : v);
}

constexpr int32_t s16_to_word(int16_t s)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(s)) << 16);
}

// A wide mono output word of an N-bit polyphase object: the result as an
// N-bit two's-complement field in the low bits, or, saturated at the negative
// limit, the full 32-bit -2^(N-1).  Sign-extending the low N bits reads both.
// Returned as a full-scale word (the N-bit result in the top N bits).
constexpr int32_t wide_mono_to_word(int32_t w, int bits)
{
    const uint32_t field = static_cast<uint32_t>(w) << (32 - bits);  // the N-bit result, top-aligned
    return static_cast<int32_t>(field);
}

// A wide stereo output word carries the 24-bit result in its top 24 bits:
// already a full-scale word.
constexpr int32_t wide_stereo_to_word(int32_t w)
{
    return w;
}

// A float sample (full scale 1.0) as a full-scale word, rounded to nearest
// and saturated; `clipped` says whether it was beyond full scale.  NaN gives 0.
inline int32_t float_to_word(double x, bool &clipped)
{
    constexpr double kFullScale = 2147483648.0;
    const double v = std::nearbyint(x * kFullScale);
    clipped = v > INT32_MAX || v < INT32_MIN;
    if (!(v >= INT32_MIN)) {
        return x != x ? 0 : INT32_MIN;
    }
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

constexpr double word_to_float(int32_t w)
{
    return w / 2147483648.0;
}

// The Q15 gain of a level in dB for the volume routine, which scales by
// 2 * floor(sample * gain / 65536): 0 dB and above saturate at 32767 (just
// below unity).  Empty for a level above 0 dB or not a number.
inline std::optional<int16_t> gain_q15(double db)
{
    if (!(db <= 0.0)) {
        return std::nullopt;
    }
    const double g = std::round(32768.0 * std::pow(10.0, db / 20.0));
    return static_cast<int16_t>(g > 32767.0 ? 32767.0 : g);
}

}  // namespace zr

#endif  // ZR_SAMPLE_FORMS_H
