// The stream's float rule written out independently for the drop-in layers'
// tests, and floats that decide it: a layer that applies the rule gives the
// same output for x as for the rule's value of x, which it leaves unchanged.
#ifndef ZU_COMPAT_FLOAT_RULE_H
#define ZU_COMPAT_FLOAT_RULE_H

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace zt {

// x * 2^23 to nearest (ties to even), saturated to [-2^23, 2^23 - 1], NaN as
// 0, over 2^23.
inline float rounded_to_24_bits(float x)
{
    if (std::isnan(x)) {
        return 0.0f;
    }
    const double v = std::nearbyint(static_cast<double>(x) * 8388608.0);
    const double c = v > 8388607.0 ? 8388607.0 : v < -8388608.0 ? -8388608.0 : v;
    return static_cast<float>(c / 8388608.0);
}

inline std::vector<float> rounded_to_24_bits(const std::vector<float> &x)
{
    std::vector<float> r(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        r[i] = rounded_to_24_bits(x[i]);
    }
    return r;
}

// n floats: the range ends, specials and the halves either side of zero
// first, then random halves of the 24-bit step ((2k + 1) / 2^24, where only
// ties to even decides) between values off the grid and beyond full scale.
inline std::vector<float> deciding_floats(size_t n)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float h = 1.0f / 16777216.0f;  // 2^-24
    std::vector<float> v = {0.0f,   1.0f,  -1.0f,  1.0f - h,      -1.0f + h, 1.0f - 3 * h, 2.0f,
                            -2.0f,  inf,   -inf,   std::nanf(""), h,         -h,           3 * h,
                            -3 * h, 5 * h, 1e-40f, -1e-40f,       0.1f,      1e30f,        -1e30f};
    std::mt19937 g(5);
    std::uniform_int_distribution<int32_t> half(-(1 << 23), (1 << 23) - 1);
    std::uniform_real_distribution<float> any(-1.25f, 1.25f);
    while (v.size() < n) {
        v.push_back(v.size() % 4 == 3 ? any(g) : static_cast<float>(2 * half(g) + 1) * h);
    }
    v.resize(n);
    return v;
}

// x (on the 24-bit grid) with every eighth sample moved one 24-bit step
// towards zero: a layer that keeps 24 bits gives another output.
inline std::vector<float> nudged(std::vector<float> x)
{
    for (size_t i = 0; i < x.size(); i += 8) {
        x[i] -= x[i] > 0.0f ? 1.0f / 8388608.0f : x[i] < 0.0f ? -1.0f / 8388608.0f : 0.0f;
    }
    return x;
}

}  // namespace zt

#endif  // ZU_COMPAT_FLOAT_RULE_H
