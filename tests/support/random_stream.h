// Seeded random test signals that are the same on every platform: raw
// mt19937 words (fully specified by the standard), never a distribution.
#ifndef ZU_TEST_RANDOM_STREAM_H
#define ZU_TEST_RANDOM_STREAM_H

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace zt {

// Full-scale 16-bit samples with the extremes -32768 and 32767 sprinkled in.
inline std::vector<int16_t> random_s16(size_t n, uint32_t seed)
{
    std::mt19937 g(seed);
    std::vector<int16_t> v(n);
    for (auto &s : v) {
        const uint32_t r = g();
        switch (r & 31u) {
        case 0: s = -32768; break;
        case 1: s = 32767; break;
        default: s = static_cast<int16_t>(r >> 16); break;
        }
    }
    return v;
}

// Full-scale 32-bit words, extremes included.
inline std::vector<int32_t> random_s32(size_t n, uint32_t seed)
{
    std::mt19937 g(seed);
    std::vector<int32_t> v(n);
    for (auto &s : v) {
        const uint32_t r = g();
        switch (r & 31u) {
        case 0: s = INT32_MIN; break;
        case 1: s = INT32_MAX; break;
        default: s = static_cast<int32_t>(g()); break;
        }
    }
    return v;
}

// Full-scale samples (random_s16 / random_s32) with runs of the two extremes:
// samples i with (i / run) % 5 == 1 are the minimum, == 2 the maximum.
template <typename Sample>
std::vector<Sample> random_with_extreme_runs(size_t n, uint32_t seed, size_t run)
{
    std::vector<Sample> v;
    if constexpr (sizeof(Sample) == 2) {
        v = random_s16(n, seed);
    } else {
        v = random_s32(n, seed);
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t k = (i / run) % 5;
        v[i] = k == 1 ? std::numeric_limits<Sample>::min() : k == 2 ? std::numeric_limits<Sample>::max() : v[i];
    }
    return v;
}

// Block sizes for cutting a stream: random in [lo, hi], with some zeros and
// single frames when lo allows them.
inline std::vector<int32_t> random_blocks(size_t total, int32_t lo, int32_t hi, uint32_t seed)
{
    std::mt19937 g(seed);
    std::vector<int32_t> b;
    size_t done = 0;
    while (done < total) {
        int32_t n = lo + static_cast<int32_t>(g() % static_cast<uint32_t>(hi - lo + 1));
        if ((g() & 7u) == 0) {
            n = lo <= 1 ? (lo == 0 && (g() & 1u) ? 0 : 1) : lo;
        }
        if (done + static_cast<size_t>(n) > total) {
            n = static_cast<int32_t>(total - done);
        }
        b.push_back(n);
        done += static_cast<size_t>(n);
    }
    return b;
}

}  // namespace zt

#endif  // ZU_TEST_RANDOM_STREAM_H
