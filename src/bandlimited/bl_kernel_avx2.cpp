// AVX2 twin of the inner loop: vpmuldq takes the signed low words of four
// 64-bit lanes, so even and odd taps (mono) or the left and right samples of
// four taps (stereo) multiply without any shuffle.  Other channel counts use
// the reference.
#include <immintrin.h>

#include "bl_kernel.h"

namespace zu::bl {

namespace {

int64_t sum_lanes(__m256i v)
{
    const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_cvtsi128_si64(s) + _mm_extract_epi64(s, 1);
}

void mono(const int32_t *x, const int32_t *row, int32_t taps, int64_t *acc)
{
    __m256i even = _mm256_setzero_si256();
    __m256i odd = _mm256_setzero_si256();
    int32_t j = 0;
    for (; j + 8 <= taps; j += 8) {
        const __m256i xv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + j));
        const __m256i cv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + j));
        even = _mm256_add_epi64(even, _mm256_mul_epi32(xv, cv));
        odd = _mm256_add_epi64(odd, _mm256_mul_epi32(_mm256_srli_epi64(xv, 32), _mm256_srli_epi64(cv, 32)));
    }
    int64_t s = sum_lanes(_mm256_add_epi64(even, odd));
    for (; j < taps; ++j) {
        s += int64_t{x[j]} * row[j];
    }
    acc[0] = s;
}

void stereo(const int32_t *x, const int32_t *row, int32_t taps, int64_t *acc)
{
    __m256i left = _mm256_setzero_si256();
    __m256i right = _mm256_setzero_si256();
    int32_t j = 0;
    for (; j + 4 <= taps; j += 4) {
        const __m256i xv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 2 * j));
        const __m256i cv = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + j)));
        left = _mm256_add_epi64(left, _mm256_mul_epi32(xv, cv));
        right = _mm256_add_epi64(right, _mm256_mul_epi32(_mm256_srli_epi64(xv, 32), cv));
    }
    int64_t l = sum_lanes(left);
    int64_t r = sum_lanes(right);
    for (; j < taps; ++j) {
        l += int64_t{x[2 * j]} * row[j];
        r += int64_t{x[2 * j + 1]} * row[j];
    }
    acc[0] = l;
    acc[1] = r;
}

}  // namespace

void dot_avx2(const Batch &b, int64_t *acc)
{
    for (int32_t i = 0; i < b.count; ++i) {
        int64_t *a = acc + i * b.channels;
        switch (b.channels) {
        case 1: mono(b.frames[i], b.rows[i], b.taps, a); break;
        case 2: stereo(b.frames[i], b.rows[i], b.taps, a); break;
        default: dot_one_scalar(b.frames[i], b.rows[i], b.taps, b.channels, a); break;
        }
    }
}

}  // namespace zu::bl
