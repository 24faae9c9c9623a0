// An independent model of a polyphase stream, computed from the ratio, the
// coefficient table and the whole input: output j sits at phase (j*D) mod U
// with its read position floor(j*D/U) - (T - 1) frames from the stream start,
// the left wing on row phase, the right wing on row U - 1 - phase, and the
// input silent before the stream.
#ifndef ZU_TEST_POLY_MODEL_H
#define ZU_TEST_POLY_MODEL_H

#include <cstdint>
#include <vector>

#include "zu_fixed.h"

namespace zt {

struct PolyShape {
    int32_t up, down, taps, channels;
    const int16_t *coef;
};

// Exact sums of the whole stream, one per output sample, interleaved.
// Product(c, x) is the tap product: x * c for 16-bit, floor(x * c / 2^16) wide.
template <class Sample, class Product>
std::vector<int64_t> poly_model_sums(const PolyShape &s, const std::vector<Sample> &x, Product product)
{
    const int64_t frames = static_cast<int64_t>(x.size()) / s.channels;
    auto at = [&](int64_t i, int c) -> Sample {
        return i < 0 ? Sample{0} : x[static_cast<size_t>(i * s.channels + c)];
    };
    std::vector<int64_t> sums;
    for (int64_t j = 0;; ++j) {
        const int64_t phase = (j * s.down) % s.up;
        const int64_t r = (j * s.down) / s.up - (s.taps - 1);
        if (r >= frames - (s.taps - 1)) {
            break;
        }
        const int16_t *left = s.coef + phase * s.taps;
        const int16_t *right = s.coef + (s.up - 1 - phase) * s.taps;
        for (int c = 0; c < s.channels; ++c) {
            int64_t acc = 0;
            for (int k = 0; k < s.taps; ++k) {
                acc += product(left[k], at(r - 1 - k, c)) + product(right[k], at(r + k, c));
            }
            sums.push_back(acc);
        }
    }
    return sums;
}

inline std::vector<int64_t> poly_model16(const PolyShape &s, const std::vector<int16_t> &x)
{
    return poly_model_sums(s, x, [](int16_t c, int16_t v) { return int64_t{c} * v; });
}

inline std::vector<int64_t> poly_model_wide(const PolyShape &s, const std::vector<int32_t> &x)
{
    return poly_model_sums(s, x, [](int16_t c, int32_t v) { return int64_t{zu::mul_hi_32x16(v, c)}; });
}

}  // namespace zt

#endif  // ZU_TEST_POLY_MODEL_H
