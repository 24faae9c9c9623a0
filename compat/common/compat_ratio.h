// Rates for the band-limited presets from a ratio given as a real number,
// as the peer APIs give it (libsamplerate's src_ratio, soxr's rates and io
// ratio).  The presets take integer rates within ZU_BANDLIMITED_MIN_RATE ..
// ZU_BANDLIMITED_MAX_RATE, so a ratio becomes the pair in that range whose
// quotient is nearest to it: exact for every ratio of two such rates (a
// double of 48000 / 44100 comes back as 160 : 147, scaled into range), and
// within about 10^-11 for any other ratio the peers accept.
#ifndef ZU_COMPAT_RATIO_H
#define ZU_COMPAT_RATIO_H

#include <cmath>
#include <cstdint>
#include <numeric>

#include "zu_limits.h"

namespace zu::compat {

struct RatePair {
    int32_t in;
    int32_t out;
};

namespace detail {

// The best approximation num / den of x > 0 with num, den <= bound, from the
// continued fraction's convergents and the last semiconvergent.
inline RatePair best_fraction(double x, int64_t bound)
{
    int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    double rest = x;
    for (int i = 0; i < 64; ++i) {
        const double a_real = std::floor(rest);
        if (a_real > static_cast<double>(bound)) {
            break;
        }
        const auto a = static_cast<int64_t>(a_real);
        const int64_t h2 = a * h1 + h0;
        const int64_t k2 = a * k1 + k0;
        if (h2 > bound || k2 > bound) {
            // The largest t with t * h1 + h0 and t * k1 + k0 in bound.
            int64_t t = a;
            if (h1 > 0) {
                t = (bound - h0) / h1 < t ? (bound - h0) / h1 : t;
            }
            if (k1 > 0) {
                t = (bound - k0) / k1 < t ? (bound - k0) / k1 : t;
            }
            const int64_t hs = t * h1 + h0;
            const int64_t ks = t * k1 + k0;
            if (ks > 0 && hs > 0 && k1 > 0 &&
                std::fabs(static_cast<double>(hs) / static_cast<double>(ks) - x) <
                    std::fabs(static_cast<double>(h1) / static_cast<double>(k1) - x)) {
                h1 = hs;
                k1 = ks;
            }
            break;
        }
        h0 = h1;
        h1 = h2;
        k0 = k1;
        k1 = k2;
        const double frac = rest - a_real;
        if (frac < 1e-15) {
            break;
        }
        rest = 1.0 / frac;
    }
    if (k1 == 0) {
        k1 = 1;
    }
    return {static_cast<int32_t>(k1), static_cast<int32_t>(h1)};
}

}  // namespace detail

// out / in nearest to ratio (output frames per input frame) with both rates
// in the presets' range; false for a ratio that is not finite and positive
// or whose pair cannot lie in the range.
inline bool rates_for_ratio(double ratio, RatePair *pair)
{
    constexpr int64_t kMin = ZU_BANDLIMITED_MIN_RATE;
    constexpr int64_t kMax = ZU_BANDLIMITED_MAX_RATE;
    if (!(ratio > 0.0) || !std::isfinite(ratio) || ratio > double(kMax) / double(kMin) ||
        ratio < double(kMin) / double(kMax)) {
        return false;
    }
    // A smaller bound leaves room to scale the pair up into the range.
    for (int64_t bound = kMax; bound >= 1; bound /= 2) {
        const RatePair f = detail::best_fraction(ratio, bound);
        if (f.in <= 0 || f.out <= 0) {
            continue;
        }
        const int64_t lo = f.in < f.out ? f.in : f.out;
        const int64_t hi = f.in < f.out ? f.out : f.in;
        const int64_t scale = (kMin + lo - 1) / lo;
        if (hi * scale <= kMax) {
            *pair = {static_cast<int32_t>(f.in * scale), static_cast<int32_t>(f.out * scale)};
            return true;
        }
    }
    return false;
}

// The pair for a ratio given as in_units : out_units (input frames to
// output frames): exact where the reduced fraction scales into the range,
// else the nearest pair as above.
inline bool rates_for_fraction(uint64_t in_units, uint64_t out_units, RatePair *pair)
{
    constexpr uint64_t kMin = ZU_BANDLIMITED_MIN_RATE;
    constexpr uint64_t kMax = ZU_BANDLIMITED_MAX_RATE;
    if (in_units == 0 || out_units == 0) {
        return false;
    }
    const uint64_t g = std::gcd(in_units, out_units);
    const uint64_t in = in_units / g;
    const uint64_t out = out_units / g;
    const uint64_t lo = in < out ? in : out;
    const uint64_t hi = in < out ? out : in;
    if (hi <= kMax) {
        const uint64_t scale = (kMin + lo - 1) / lo;
        if (hi * scale <= kMax) {
            *pair = {static_cast<int32_t>(in * scale), static_cast<int32_t>(out * scale)};
            return true;
        }
    }
    return rates_for_ratio(static_cast<double>(out) / static_cast<double>(in), pair);
}

}  // namespace zu::compat

#endif  // ZU_COMPAT_RATIO_H
