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

// The 24-bit sample nearest to a full-scale word, saturated, as a word.
constexpr int32_t word_to_s24(int32_t w)
{
    const int64_t v = (int64_t{w} + 0x80) >> 8;
    return static_cast<int32_t>(static_cast<uint32_t>(v > 0x7FFFFF ? 0x7FFFFF : v) << 8);
}

constexpr int32_t s16_to_word(int16_t s)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(s)) << 16);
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

constexpr double word_to_float(int32_t w) { return w / 2147483648.0; }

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
